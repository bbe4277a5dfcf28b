/*
 * Draws the run's current glance into an image and stores it in the output variable. The drawing
 * works on a copy of the glance and has to happen on the main thread: a run already there draws
 * directly, while any other run posts the work to the main loop and waits with a time limit. Both
 * sides share a small locked record that tells whether the drawing finished or the wait was given
 * up. A missing glance or a failed drawing counts as a failure only for a mandatory task, but a
 * wait that ends without a finished drawing never counts as a success.
 */
#include "glance/KPTask_RenderGlanceAsImage.h"

#include "engine/KPRuntimeActionContext.h"
#include "glance/KPGlance.h"
#include "glance/KPGlanceRunVariables.h"
#include "image/Image.h"
#include "launcher/KPActionCellViewV2.h"
#include "loop/ConditionWait.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPSerializer.h"
#include "model/KPVariableClass.h"
#include "runtime/Exception.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "utilities/UIColorExtended.h"
#include <cmath>
#include <memory>
#include <mutex>

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPTask_RenderGlanceAsImage,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Render Glance as Image", .taskFunctionName = "renderGlanceAsImage" });
    table.field<&KPTask_RenderGlanceAsImage::m_actionIconSize>("actionIconSize");
    table.field<&KPTask_RenderGlanceAsImage::m_backgroundColor>("backgroundColor").storedAs<&KPTask_RenderGlanceAsImage::storedBackgroundColor>();
    using Row = KPPropertyRecipe;
    table.group();
    table.describe(Row("actionIconSize", "Icon Size", KPEditors::options<&KPTask_RenderGlanceAsImage::actionIconSizeTable>(0))
        .ofClass("NSNumber"));
    table.describe(Row("backgroundColor", "Background", KPEditors::options<&KPTask_RenderGlanceAsImage::backgroundColorTable>(0), Row::Mandatory)
        .withDefault(Value(UIColorExtended::colorWithRGBHex(0x000000))));
    table.hide(KPTaskRows::input | KPTaskRows::defaultValue | KPTaskRows::alwaysPrompt);
    table.redescribe(Row("mandatory", "Mandatory", KPEditors::boolean(), Row::Advanced).withDefault(true)))
// clang-format on

const KPOptionTable& KPTask_RenderGlanceAsImage::actionIconSizeTable()
{
    static const KPOptionTable table {
        { int64_t(1), "Small" },
        { int64_t(2), "Big" },
        { int64_t(4), "Wide" },
        { int64_t(8), "Custom" },
    };
    return table;
}

const KPOptionTable& KPTask_RenderGlanceAsImage::backgroundColorTable()
{
    // Each colour here has a partner in the table inside textColor. A colour added only here would
    // get its inverse as text colour, which may be hard to read.
    static const KPOptionTable table {
        { Value(UIColorExtended::colorWithHexString("0x000000")), "Black" },
        { Value(UIColorExtended::colorWithHexString("0xFFFFFF")), "White" },
        { Value(UIColorExtended::colorWithHexString("0x0000FF")), "Blue" },
        { Value(UIColorExtended::colorWithHexString("0xD3D3D3")), "Gray" },
        { Value(UIColorExtended::colorWithHexString("0xFAFAFA")), "Light Gray" },
    };
    return table;
}

KPTask_RenderGlanceAsImage::KPTask_RenderGlanceAsImage() = default;
KPTask_RenderGlanceAsImage::~KPTask_RenderGlanceAsImage() = default;

void KPTask_RenderGlanceAsImage::initializeNewTask(int64_t tasksType)
{
    // The base runs first so that the settings below are not overwritten by its defaults.
    KPTask::initializeNewTask(tasksType);
    setActionIconSize(KPActionCellViewV2::Big);
    setBackgroundColor(UIColorExtended::colorWithHexString("0x000000"));
    setMandatory(true);
}

Value KPTask_RenderGlanceAsImage::storedBackgroundColor() const
{
    // Colours are saved in the serializer's form, and an unset colour is saved as an empty value.
    return m_backgroundColor ? KPSerializer::objectForColorValue(m_backgroundColor.get()) : Value();
}

RefPtr<Color> KPTask_RenderGlanceAsImage::textColor(const Color& background)
{
    struct Pair {
        uint32_t background;
        uint32_t text;
    };
    // Fixed pairs give full contrast where an inverse would not: on 0xD3D3D3 the text is black,
    // while the inverse would be the dark gray 0x2C2C2C.
    static constexpr Pair table[] = {
        { 0x000000, 0xFFFFFF },
        { 0xFFFFFF, 0x000000 },
        { 0x0000FF, 0xFFFFFF },
        { 0xD3D3D3, 0x000000 },
        { 0xFAFAFA, 0x000000 },
    };
    // Alpha is a floating point number, so it is compared with a tolerance. The pairs hold only
    // for opaque backgrounds; half transparent black skips them and gets the inverse colour.
    bool opaque = std::abs(background.alpha() - 1) < 1e-6;
    for (const Pair& pair : table) {
        if (opaque && UIColorExtended::rgbHex(background) == pair.background)
            return UIColorExtended::colorWithRGBHex(pair.text);
    }
    return UIColorExtended::inverseColor(background);
}

RefPtr<Image> KPTask_RenderGlanceAsImage::renderGlance(const KPGlance& glance) const
{
    // A copy is drawn: the glance itself keeps its own decorations flag and never hides its buttons.
    RefPtr<Object> copy = glance.clone();
    // The clone comes back as a plain Object; the cast relies on a glance cloning to a glance.
    RefPtr<KPGlance> drawn(static_cast<KPGlance*>(copy.get()));
    drawn->setShowStandardDecorations(false);
    drawn->setHideWorkflowButtons(true);
    // Black stands in for a missing background only when choosing the text colour, which gives
    // white text. The renderer still receives the null background itself.
    RefPtr<Color> text = textColor(m_backgroundColor ? *m_backgroundColor : *Color::create(0, 0, 0, 1));
    RefPtr<KPAction> owner(Value(action()).as<KPAction>());
    return KPActionCellViewV2::renderActionAsImage(owner, drawn, m_actionIconSize, cellDimension, text, m_backgroundColor);
}

KPTaskResult KPTask_RenderGlanceAsImage::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return mandatory() ? KPTaskResult::Failed : KPTaskResult::Success;
    // Looks for an existing glance and does not create one, so a run that built no glance ends
    // here instead of yielding an empty picture.
    RefPtr<KPGlance> glance = KPGlanceRunVariables::currentGlance(*run);
    if (!glance)
        return mandatory() ? KPTaskResult::Failed : KPTaskResult::Success;

    RefPtr<Image> image;
    // On the main thread the drawing must be direct: posting it and then waiting would block the
    // very loop that has to carry it out.
    if (RunLoop::isMainThread()) {
        image = renderGlance(*glance);
    } else {
        // The views are drawn on the main loop while the run waits; the drawing resumes the run whatever
        // happens to it, and a run that stopped waiting is not resumed afterwards.
        struct Rendering {
            // Guards the three fields below, which the run's thread and the main loop both touch.
            std::mutex lock;
            bool finished { false };
            bool abandoned { false };
            RefPtr<Image> image;
        };
        // Shared ownership, because after a timeout the posted block may still run when perform
        // has long returned.
        auto rendering = std::make_shared<Rendering>();
        // These references keep the task and the run context alive for the posted block.
        RefPtr<KPTask_RenderGlanceAsImage> self(this);
        RefPtr<KPRuntimeActionContext> waiting(run);
        RunLoop::main().post([self, glance, rendering, waiting] {
            RefPtr<Image> drawn;
            // An exception must not escape into the main loop or skip the resume. It leaves the
            // image null, yet the drawing still counts as finished, so the run wakes at once and
            // handles the missing image below.
            try {
                drawn = self->renderGlance(*glance);
            } catch (const Exception& exception) {
                Log::exception(exception);
            } catch (const std::exception& exception) {
                Log::exception(exception);
            }
            // Taken only after the drawing, so a run whose wait has ended is not held up by a slow
            // one.
            std::lock_guard lock(rendering->lock);
            // No resume for a run that has moved on, as it would wake some later wait of that run
            // too early.
            if (rendering->abandoned)
                return;
            rendering->image = std::move(drawn);
            rendering->finished = true;
            // Sent while the lock is held, so whoever sees the finished flag can rely on the
            // resume having been sent as well.
            waiting->resume();
        });
        auto outcome = run->condition().wait(ConditionWait::Seconds(renderTimeoutSeconds));
        std::lock_guard lock(rendering->lock);
        // The flag decides, not the outcome of the wait, so a drawing that finishes just after the
        // time limit is still used. Without it, setting abandoned under the same lock makes sure
        // that no resume follows.
        if (!rendering->finished) {
            rendering->abandoned = true;
            Log::write("Render Glance as Image: the glance could not be drawn");
            // A cancelled wait is passed on as cancelled; any other outcome is a failure, even if
            // the task is not mandatory.
            return outcome == ConditionWait::Result::Cancelled ? KPTaskResult::Cancelled : KPTaskResult::Failed;
        }
        image = rendering->image;
        // Drawn just as the wait gave up: its resume is taken here, not by the run's next wait.
        if (outcome != ConditionWait::Result::Resumed)
            run->condition().wait(ConditionWait::Seconds(0));
    }
    // Both paths meet here. A null image means the drawing ran but gave nothing, and the mandatory
    // setting decides how that counts.
    if (!image) {
        Log::write("Render Glance as Image: the glance could not be drawn");
        return mandatory() ? KPTaskResult::Failed : KPTaskResult::Success;
    }
    // Set only on success; every earlier exit leaves the output variable as it was.
    setValueForOutVariable(Value(image));
    return KPTaskResult::Success;
}

String KPTask_RenderGlanceAsImage::descriptionMarkup() const
{
    return format("Render glance as image and assign it to %@", { taggedVariable(Value(outVariableTitle())) });
}

RefPtr<KPVariableClass> KPTask_RenderGlanceAsImage::primaryVariableType() const
{
    // Declares the class of the value that perform stores in the output variable, so the two must
    // change together.
    return KPVariableClass::variableClass(&Image::staticClass());
}
