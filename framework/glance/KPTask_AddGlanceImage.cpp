/*
 * Puts each image of the input into the current glance container as a leaf that refers to its
 * image by variable name. The run walks the input values, stores each image in the action's
 * context under a new name, builds the leaf from the task's fields and hands it to the base class
 * for background and position. Trimming follows when all images are in. The context must be kept
 * before the glance is looked up, and the image stored before its leaf is placed. The icon task
 * inherits the size, alignment and inset fields from here.
 */
#include "glance/KPTask_AddGlanceImage.h"

#include "engine/KPRuntimeActionContext.h"
#include "forms/KPPropertyEditor_Stepper.h"
#include "glance/KPGlance.h"
#include "glance/KPGlanceImage.h"
#include "image/Image.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Format.h"
#include "utilities/KPImageValueHolder.h"
#include "utilities/KPValueHolder.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPTask_AddGlanceImage,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Add Glance Photo", .taskFunctionName = "addGlancePhoto" });
    table.field<&KPTask_AddGlanceImage::m_align>("align");
    table.field<&KPTask_AddGlanceImage::m_inset>("inset");
    table.field<&KPTask_AddGlanceImage::m_dimension>("dimension");
    table.field<&KPTask_AddGlanceImage::m_roundShape>("roundShape");
    table.field<&KPTask_AddGlanceImage::m_customWidth>("customWidth");
    table.field<&KPTask_AddGlanceImage::m_customHeight>("customHeight");
    using Row = KPPropertyRecipe;
    table.redescribe(Row("localInVariable", "Photo", KPEditors::variable("variable", 7), Row::Advanced));
    table.show({ "localInVariable" });
    table.insertGroup(2);
    table.describe(Row("dimension", "Size", KPEditors::options<&KPTask_AddGlanceImage::dimensionTable>(0)).ofClass("NSNumber"));
    table.describe(Row("roundShape", "Round Shape", KPEditors::boolean()));
    table.describe(Row("align", "Align", KPEditors::options<&KPTask_AddGlanceObject::glanceAlignTable>(1)).ofClass("NSNumber"));
    table.describe(Row("inset", "Inset", KPEditors::custom([](Object&) { return make<KPPropertyEditor_Stepper>(); }), Row::Advanced)
        .ofClass("NSNumber").withDefault(Value(0)));
    table.insertGroup(3, "Custom Size");
    table.describe(Row("customWidth", "Width", KPEditors::text(nullptr, 0), Row::Advanced).ofClass("NSNumber").withDefault(Value(0)));
    table.describe(Row("customHeight", "Height", KPEditors::text(nullptr, 0), Row::Advanced).ofClass("NSNumber").withDefault(Value(0))))
// clang-format on

const KPOptionTable& KPTask_AddGlanceImage::dimensionTable()
{
    // Positive codes are sizes, while 0 and the negative codes are modes. The "Custom" code has to
    // equal KPGlanceImage::CustomSize, or the custom width and height would never reach the leaf.
    static const KPOptionTable table {
        { int64_t(0), "Original" },
        { int64_t(30), "Small" },
        { int64_t(60), "Medium" },
        { int64_t(120), "Large" },
        { int64_t(-1), "Stripe" },
        { int64_t(-2), "Custom" },
    };
    return table;
}

KPTask_AddGlanceImage::KPTask_AddGlanceImage() = default;
KPTask_AddGlanceImage::~KPTask_AddGlanceImage() = default;

KPTaskResult KPTask_AddGlanceImage::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    // Without a run context there is no glance to add to, and the task ends as a success with
    // nothing done.
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Success;
    RefPtr<KPGlance> root = getGlance();
    RefPtr<KPGlanceGroup> container = glanceGroup(*root);
    // Values that are not images are passed over, and the callback answers true for them just as
    // for images.
    iterateValues(
        [&](const Value& value, const String&) {
            if (auto* image = value.as<Image>())
                addGlanceImage(RefPtr<Image>(image), *container);
            return true;
        },
        inVariable(), true, nullptr, false);
    // Waits until the iteration is over: with Max Count 2 and three photos appended, all three are
    // placed first and the container is then cut to the last two.
    trim(*container, *root);
    return KPTaskResult::Success;
}

void KPTask_AddGlanceImage::addGlanceImage(const RefPtr<Image>& image, KPGlanceGroup& container)
{
    // Checked before anything is made, so a missing image or context leaves neither a stray
    // variable nor a leaf without a picture.
    RefPtr<KPActionContext> context = actionContext();
    if (!image || !context)
        return;
    // A new name for each image keeps two photos of one run apart; a fixed name would let the
    // second replace the first, and both leaves would show it.
    String variable = "a:$" + KPValueHolder::newUUID();
    context->setValueForVariable(variable, Value(KPImageValueHolder::holderWithImage(image, 1)));
    auto object = make<KPGlanceImage>();
    object->setAlign(static_cast<int32_t>(m_align));
    object->setInset(static_cast<float>(m_inset));
    object->setImageDimension(static_cast<float>(m_dimension));
    object->setVariable(variable);
    object->setRoundShape(m_roundShape);
    // Custom measures are passed on only in custom mode, and a measure below 1 becomes 30. A width
    // of 0 with a height of 80 therefore gives 30 by 80.
    if (m_dimension == KPGlanceImage::CustomSize) {
        object->setCustomWidth(m_customWidth >= 1 ? m_customWidth : 30);
        object->setCustomHeight(m_customHeight >= 1 ? m_customHeight : 30);
    }
    // Last step, since the leaf is complete by now; the base adds the background options and
    // chooses the end of the container.
    place(*object, container);
}

String KPTask_AddGlanceImage::descriptionMarkup() const
{
    return format("%@ %@ glance photo", { firstWord(), taggedVariable(Value(inVariableTitle())) });
}
