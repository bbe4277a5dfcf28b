/*
 * Supplies what the tasks that add glance objects have in common: finding the root and container,
 * placing a finished object, and limiting how many objects the container keeps. A subclass calls
 * getGlance, passes the root to glanceGroup, builds its leaves and gives each to place, then calls
 * trim once. The lookups depend on the action context, so a subclass keeps its run context before
 * using them. Insert on Top steers both placing and trimming, so that the newest objects are the
 * ones that stay.
 */
#include "glance/KPTask_AddGlanceObject.h"

#include "engine/KPRuntimeActionContext.h"
#include "forms/KPBasicChoiceModel.h"
#include "forms/KPPropertyEditor_Stepper.h"
#include "glance/KPGlance.h"
#include "glance/KPGlanceRelease.h"
#include "glance/KPGlanceRunVariables.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Dictionary.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPTask_AddGlanceObject,
    KPFieldTableBuilder table(b);
    table.answers({ .isVoidTaskFunction = true });
    table.field<&KPTask_AddGlanceObject::m_maxCount>("maxCount");
    table.field<&KPTask_AddGlanceObject::m_insertOnTop>("insertOnTop");
    table.field<&KPTask_AddGlanceObject::m_backgroundColor>("backgroundColor");
    table.field<&KPTask_AddGlanceObject::m_backgroundSemiTransparent>("backgroundSemiTransparent");
    table.field<&KPTask_AddGlanceObject::m_backgroundRoundCorners>("backgroundRoundCorners");
    table.hide(KPTaskRows::inputOutput | KPTaskRows::defaultValue | KPTaskRows::alwaysPrompt);
    table.insertGroup(2, "Background");
    table.describe(KPPropertyRecipe("backgroundColor", "Color",
        KPEditors::choice([] { return KPTask_AddGlanceObject::createGlanceColorcChoiceModel(); }, 0), KPPropertyRecipe::Advanced)
            .ofClass("NSNumber").withDefault(Value(0)));
    table.describe(KPPropertyRecipe("backgroundSemiTransparent", "Semi Transparent", KPEditors::boolean(), KPPropertyRecipe::Advanced)
            .withDefault(false));
    table.describe(KPPropertyRecipe("backgroundRoundCorners", "Round Corners", KPEditors::boolean(), KPPropertyRecipe::Advanced)
            .withDefault(false));
    table.insertGroup(3);
    table.describe(KPPropertyRecipe("insertOnTop", "Insert on Top", KPEditors::boolean(), KPPropertyRecipe::Advanced).withDefault(false));
    table.describe(KPPropertyRecipe("maxCount", "Max Count", KPEditors::custom([](Object&) {
        // The stepper shows 0 as "None", in line with trim, which takes 0 as no limit.
        auto stepper = make<KPPropertyEditor_Stepper>();
        stepper->setStepValueNamesMap(Dictionary::create({ { Value(0), Value(String("None")) } }));
        return stepper;
    }), KPPropertyRecipe::Advanced).ofClass("NSNumber").withDefault(Value(0))))
// clang-format on

const KPOptionTable& KPTask_AddGlanceObject::glanceAlignTable()
{
    static const KPOptionTable table {
        { int64_t(0), "Leading" },
        { int64_t(1), "Center" },
        { int64_t(2), "Trailing" },
    };
    return table;
}

const KPOptionTable& KPTask_AddGlanceObject::glanceColorTable()
{
    // Serves both the background colour of every glance object task and the text colour of the
    // text task. The codes are what the fields store, so renumbering them would change the colours
    // of saved tasks.
    static const KPOptionTable table {
        { int64_t(0), "Auto" },
        { int64_t(1), "Yellow" },
        { int64_t(2), "Red" },
        { int64_t(3), "Green" },
        { int64_t(4), "Blue" },
        { int64_t(5), "White" },
        { int64_t(6), "Black" },
        { int64_t(7), "Gray" },
        { int64_t(8), "Orange" },
    };
    return table;
}

RefPtr<KPPropertyEditor_ChoiceModel> KPTask_AddGlanceObject::createGlanceColorcChoiceModel()
{
    // Values and names both come from glanceColorTable, which keeps each code beside its own name.
    return KPBasicChoiceModel::modelWithValues(glanceColorValues(), glanceColorNames());
}

KPTask_AddGlanceObject::KPTask_AddGlanceObject() = default;
KPTask_AddGlanceObject::~KPTask_AddGlanceObject() = default;

RefPtr<KPGlance> KPTask_AddGlanceObject::getGlance()
{
    // Null without an action context, so callers that dereference the result must have kept a
    // context first.
    RefPtr<KPActionContext> context = actionContext();
    return context ? KPGlanceRunVariables::obtainGlance(*context, nullptr) : nullptr;
}

RefPtr<KPGlanceGroup> KPTask_AddGlanceObject::glanceGroup(KPGlance& root)
{
    // Without a context the root serves as the container, which works because a glance is itself a
    // group.
    RefPtr<KPActionContext> context = actionContext();
    return context ? KPGlanceRunVariables::currentContainer(*context, root) : RefPtr<KPGlanceGroup>(&root);
}

String KPTask_AddGlanceObject::firstWord() const
{
    return m_insertOnTop ? "Insert on top" : "Add";
}

void KPTask_AddGlanceObject::place(KPGlanceObject& object, KPGlanceGroup& container) const
{
    // The background is set before the object joins the container, so it enters complete. It
    // overwrites any background a subclass has set on the leaf.
    object.setBackgroundColor(static_cast<int32_t>(m_backgroundColor));
    object.setBackgroundSemiTransparent(m_backgroundSemiTransparent);
    object.setBackgroundRoundCorners(m_backgroundRoundCorners);
    // Inserting at index 0 each time reverses a batch: A, B and C placed in that order end up as
    // C, B, A.
    if (m_insertOnTop)
        container.insertGlanceObject(RefPtr<KPGlanceObject>(&object), 0);
    else
        container.addGlanceObject(RefPtr<KPGlanceObject>(&object));
}

void KPTask_AddGlanceObject::trim(KPGlanceGroup& container, KPGlance& root)
{
    // Zero and negative counts mean no limit. The check also protects the cast below, where -1
    // would turn into a huge unsigned number.
    if (m_maxCount <= 0)
        return;
    // The flag tells which end to keep. With five objects and a Max Count of 3, appending drops
    // the two at the front and Insert on Top drops the two at the end, the oldest in both cases.
    auto cutOff = container.leaveMaxGlanceObjects(static_cast<size_t>(m_maxCount), m_insertOnTop);
    if (cutOff.empty())
        return;
    // Removal from the container alone is not enough, as a photo leaf also has an image stored in
    // a variable of the action; the release takes care of that.
    if (RefPtr<KPActionContext> context = actionContext())
        KPGlanceRelease::release(cutOff, *context, &root);
}
