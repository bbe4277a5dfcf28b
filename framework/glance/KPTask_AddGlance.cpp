/*
 * Sets up the root glance of a run and makes it the target of the tasks that follow. perform first
 * settles which glance is the root, then writes the decorations setting, layout and background on
 * it, stores it in the run's variables and resets the containers. The layout and background come
 * from the base class's helpers, so a root and a nested group read their options the same way. The
 * other methods adapt the group task's form, defaults, icon and description to a root.
 */
#include "glance/KPTask_AddGlance.h"

#include "engine/KPRuntimeActionContext.h"
#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyEditor_Stepper.h"
#include "glance/KPGlance.h"
#include "glance/KPGlanceRelease.h"
#include "glance/KPGlanceRunVariables.h"
#include "model/KPAction.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "runtime/Format.h"
#include "services/KPBundleImage.h"
#include "tasks/flow/KPFlowSupport.h"
#include "tasks/flow/KPTask_ControlFlowBlockEnd.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPTask_AddGlance,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Add Glance", .isVoidTaskFunction = false });
    table.field<&KPTask_AddGlance::m_updateExisting>("updateExisting");
    table.field<&KPTask_AddGlance::m_showStandardDecorations>("showStandardDecorations");
    using Row = KPPropertyRecipe;
    table.hide({ "width", "workflowUID", "workflowDisplayName", "argumentList" });
    table.redescribe(Row("inset", "Inset", KPEditors::custom([](Object&) { return make<KPPropertyEditor_Stepper>(); }), Row::Advanced)
        .ofClass("NSNumber").withDefault(Value(0)));
    table.group();
    table.describe(Row("updateExisting", "Update Existing Glance", KPEditors::boolean(), Row::Advanced).withDefault(false));
    table.describe(Row("showStandardDecorations", "Preserve Standard Decorations", KPEditors::boolean(), Row::Advanced).withDefault(true)))
// clang-format on

KPTask_AddGlance::KPTask_AddGlance() = default;
KPTask_AddGlance::~KPTask_AddGlance() = default;

void KPTask_AddGlance::initializeNewTask(int64_t tasksType)
{
    KPTask_AddGlanceGroup::initializeNewTask(tasksType);
    // Has to follow the base call, which sets the inset to 2 for nested groups. The form row above
    // has the same default of 0.
    setInset(0);
}

RefPtr<KPTask_ControlFlowBlockEnd> KPTask_AddGlance::createBlockEndTask() const
{
    // The base's initializeNewTask calls this to close the block. perform here pushes no parent
    // container, so the block gets an end from KPFlowSupport in place of the group's
    // KPTask_SetupGlanceGroup_BlockEnd.
    return KPFlowSupport::blockEnd("Add Task to Glance");
}

KPTaskResult KPTask_AddGlance::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Success;
    auto* owner = Value(action()).as<KPAction>();
    RefPtr<KPGlance> root = KPGlanceRunVariables::currentGlance(*run);
    // An existing root survives only with updating on, and then keeps the action it already has.
    // In the other cases a new one is made, after the old one, if there was one, has been
    // released.
    if (!root || !m_updateExisting) {
        if (root)
            KPGlanceRelease::release({ root }, *run, nullptr);
        root = make<KPGlance>();
        if (owner)
            root->setAction(owner);
    }
    root->setShowStandardDecorations(m_showStandardDecorations);
    applyLayout(*root);
    applyBackground(*root);
    run->setValueForVariable(KPGlanceRunVariables::glance, Value(root));
    // The tasks that follow add to this root, whatever group an earlier block left current.
    KPGlanceRunVariables::resetContainers(*run);
    return KPTaskResult::Success;
}

RefPtr<Image> KPTask_AddGlance::icon() const
{
    return KPBundleImage::named(glanceOrientation() == KPGlanceGroup::Horizontal ? "glance-h" : "glance-v");
}

String KPTask_AddGlance::descriptionMarkup() const
{
    // A newly added task reads "Add Vertical glance shown for Big, Wide sizes", tags aside.
    String orientation = glanceOrientationName(Value(glanceOrientation()));
    return format("Add %@%@ glance%@", { String(m_updateExisting ? "or updates " : ""), taggedProp(Value(orientation)), sizesPhrase() });
}

std::vector<String> KPTask_AddGlance::listVariables(KPActionContext*) const
{
    return { KPGlanceRunVariables::glance };
}

RefPtr<KPVariableClass> KPTask_AddGlance::variableType(const String& name) const
{
    if (name == KPGlanceRunVariables::glance)
        return KPVariableClass::variableClass(&KPGlance::staticClass());
    return nullptr;
}

void KPTask_AddGlance::propertyEditorPropertyValueChanged(KPPropertyEditor& editor, KPPropertyDescriptor& descriptor, const Value& value, Object* screen)
{
    // The base answers a change of orientation by clearing the width row, which this task hides,
    // so that change stops here.
    if (descriptor.name() == "glanceOrientation")
        return;
    KPTask_AddGlanceGroup::propertyEditorPropertyValueChanged(editor, descriptor, value, screen);
}
