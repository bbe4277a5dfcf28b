/*
 * Adds a nested group to the glance a run is building, and describes that task to the editor. In a
 * run, perform pushes the current container on the parent stack, builds a group from the task's
 * options and publishes it, so that the tasks in the block fill it. In the editor, the task makes
 * itself a delegate of the orientation and workflow rows: the workflow button opens the chooser,
 * whose pick is written back to three fields, and a switch to vertical clears the width.
 * KPTask_AddGlance reuses the layout, background and size helpers for the root.
 */
#include "glance/KPTask_AddGlanceGroup.h"

#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTasks.h"
#include "forms/KPDynamicFormEditor.h"
#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyEditor.h"
#include "forms/KPPropertyEditor_EmbeddedList.h"
#include "forms/KPPropertyEditor_Stepper.h"
#include "glance/KPGlance.h"
#include "glance/KPGlanceRunVariables.h"
#include "glance/KPTask_AddGlanceObject.h"
#include "glance/KPTask_SetupGlanceGroup_BlockEnd.h"
#include "model/KPAction.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Array.h"
#include "runtime/Format.h"
#include "services/KPBundleImage.h"
#include "tasks/flow/KPFlowSupport.h"
#include "tasks/flow/KPNamedValueListEditing.h"
#include "tasks/flow/KPTask_CallWorkflow.h"
#include "tasks/flow/KPWorkflowChooser.h"
#include "tasks/flow/KPTask_ControlFlowBlock.h"
#include "ui/ViewController.h"
#include "utilities/KPNamedValue.h"
#include "utilities/NSArrayExtended.h"
#include "utilities/NSMutableArrayStack.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPTask_AddGlanceGroup,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Add Glance Group", .taskFunctionName = "addGlance", .isVoidTaskFunction = true,
        .takesInput = false, .shouldRenderInDetails = true });
    table.field<&KPTask_AddGlanceGroup::m_glanceOrientation>("glanceOrientation");
    table.field<&KPTask_AddGlanceGroup::m_horizontalAlign>("horizontalAlign");
    table.field<&KPTask_AddGlanceGroup::m_verticalAlign>("verticalAlign");
    table.field<&KPTask_AddGlanceGroup::m_spacing>("spacing");
    table.field<&KPTask_AddGlanceGroup::m_inset>("inset");
    table.field<&KPTask_AddGlanceGroup::m_showForSmallGlance>("showForSmallGlance");
    table.field<&KPTask_AddGlanceGroup::m_showForBigGlance>("showForBigGlance");
    table.field<&KPTask_AddGlanceGroup::m_showForWideGlance>("showForWideGlance");
    table.field<&KPTask_AddGlanceGroup::m_showForCustomSizeGlance>("showForCustomSizeGlance");
    table.field<&KPTask_AddGlanceGroup::m_showDivider>("showDivider");
    table.field<&KPTask_AddGlanceGroup::m_fill>("fill");
    table.field<&KPTask_AddGlanceGroup::m_width>("width").expanded();
    table.field<&KPTask_AddGlanceGroup::m_argumentList>("argumentList");
    table.field<&KPTask_AddGlanceGroup::m_workflowUID>("workflowUID");
    table.field<&KPTask_AddGlanceGroup::m_workflowDisplayName>("workflowDisplayName");
    table.field<&KPTask_AddGlanceGroup::m_backgroundColor>("backgroundColor");
    table.field<&KPTask_AddGlanceGroup::m_backgroundSemiTransparent>("backgroundSemiTransparent");
    table.field<&KPTask_AddGlanceGroup::m_backgroundRoundCorners>("backgroundRoundCorners");
    using Row = KPPropertyRecipe;
    table.hide(KPTaskRows::inputOutput | KPTaskRows::defaultValue | KPTaskRows::prompting);
    table.group();
    table.describe(Row("glanceOrientation", "Orientation", KPEditors::options<&KPTask_AddGlanceGroup::glanceOrientationTable>(1)).ofClass("NSNumber"));
    table.describe(Row("horizontalAlign", "H. Align", KPEditors::options<&KPTask_AddGlanceObject::glanceAlignTable>(1)).ofClass("NSNumber"));
    table.describe(Row("verticalAlign", "V. Align", KPEditors::options<&KPTask_AddGlanceObject::glanceAlignTable>(1)).ofClass("NSNumber"));
    table.describe(Row("spacing", "Spacing", KPEditors::custom([](Object&) { return make<KPPropertyEditor_Stepper>(); }), Row::Advanced).ofClass("NSNumber").withDefault(Value(0)));
    table.describe(Row("inset", "Inset", KPEditors::custom([](Object&) { return make<KPPropertyEditor_Stepper>(); }), Row::Advanced).ofClass("NSNumber").withDefault(Value(2)));
    table.describe(Row("fill", "Fill", KPEditors::options<&KPTask_AddGlanceGroup::glanceFillTable>(1), Row::Advanced).ofClass("NSNumber").withDefault(Value(0)));
    table.describe(Row("width", "Width", KPEditors::text("in percents", 2), Row::Advanced).withDefault(Value(0)));
    table.describe(Row("showDivider", "Show Divider", KPEditors::boolean(), Row::Advanced).withDefault(false));
    table.group("Show for Icon Size");
    table.describe(Row("showForSmallGlance", "Small", KPEditors::boolean()));
    table.describe(Row("showForBigGlance", "Big", KPEditors::boolean()));
    table.describe(Row("showForWideGlance", "Wide", KPEditors::boolean()));
    table.describe(Row("showForCustomSizeGlance", "Custom", KPEditors::boolean()));
    table.group("Workflow");
    table.describe(Row("workflowUID", "UID", KPEditors::text("uid", 2).showButton(), Row::Advanced));
    table.describe(Row("workflowDisplayName", "Title", KPEditors::text("text", 0), Row::Advanced));
    table.describe(Row("argumentList", "Arguments", KPEditors::custom([](Object& owner) {
        KPNamedValueListEditing::Settings settings { .typeName = "Argument", .nameTitle = "Argument", .requiresName = true };
        return KPNamedValueListEditing::embeddedList(owner, settings, 210);
    }), Row::Advanced).ofClass("NSArray"));
    table.group("Background");
    table.describe(Row("backgroundColor", "Color",
        KPEditors::choice([] { return KPTask_AddGlanceObject::createGlanceColorcChoiceModel(); }, 0), Row::Advanced)
            .ofClass("NSNumber").withDefault(Value(0)));
    table.describe(Row("backgroundSemiTransparent", "Semi Transparent", KPEditors::boolean(), Row::Advanced).withDefault(false));
    table.describe(Row("backgroundRoundCorners", "Round Corners", KPEditors::boolean(), Row::Advanced).withDefault(false));
    b.conforms("KPPropertyEditorDelegate"))
// clang-format on

const KPOptionTable& KPTask_AddGlanceGroup::glanceOrientationTable()
{
    // The number of a row, not its position, is what the task holds and applyLayout passes to the
    // group, so renumbering would change the orientation of existing tasks.
    static const KPOptionTable table {
        { int64_t(0), "Vertical" },
        { int64_t(1), "Horizontal" },
    };
    return table;
}

const KPOptionTable& KPTask_AddGlanceGroup::glanceFillTable()
{
    // As with the orientations, these numbers are what m_fill holds and what reaches the group.
    static const KPOptionTable table {
        { int64_t(0), "None" },
        { int64_t(1), "Fit" },
        { int64_t(2), "Equal" },
    };
    return table;
}

KPTask_AddGlanceGroup::KPTask_AddGlanceGroup() = default;
KPTask_AddGlanceGroup::~KPTask_AddGlanceGroup() = default;

void KPTask_AddGlanceGroup::initializeNewTask(int64_t tasksType)
{
    KPTask_ControlFlow::initializeNewTask(tasksType);
    setGlanceOrientation(KPGlanceGroup::Vertical);
    setHorizontalAlign(KPGlanceGroup::Center);
    setVerticalAlign(KPGlanceGroup::Center);
    setSpacing(0);
    // The same value as the form row's default; the member itself starts at 0, so a task that is
    // only constructed has no inset.
    setInset(2);
    setShowDivider(false);
    setFill(KPGlanceGroup::FillNone);
    // The members start with the four sizes off. A new task gets Big and Wide, so it is shown
    // somewhere without further editing.
    setShowForSmallGlance(false);
    setShowForBigGlance(true);
    setShowForWideGlance(true);
    setShowForCustomSizeGlance(false);
    setBackgroundColor(0);
    auto block = make<KPTask_ControlFlowBlock>();
    // A virtual call: a subclass chooses its own block end here, as KPTask_AddGlance does.
    block->addTask(createBlockEndTask());
    setBlocks(Array::create({ Value(block) }));
    // linkBlocks is handed only the task, so the blocks have to be set before it runs.
    KPFlowSupport::linkBlocks(*this);
}

RefPtr<KPTask_ControlFlowBlockEnd> KPTask_AddGlanceGroup::createBlockEndTask() const
{
    return make<KPTask_SetupGlanceGroup_BlockEnd>();
}

uint32_t KPTask_AddGlanceGroup::updateAvailableForGlanceSizes(uint32_t sizes) const
{
    // A flag that is off clears its bit instead of leaving it alone. This matters when a root is
    // updated: if it had Small set and the task has Small off, the root loses Small.
    auto apply = [&](bool shown, uint32_t bit) { sizes = shown ? (sizes | bit) : (sizes & ~bit); };
    apply(m_showForSmallGlance, KPGlanceGroup::Small);
    apply(m_showForBigGlance, KPGlanceGroup::Big);
    apply(m_showForWideGlance, KPGlanceGroup::Wide);
    apply(m_showForCustomSizeGlance, KPGlanceGroup::Custom);
    return sizes;
}

// Used for new groups and for the root alike, so it covers just the options both share. Width,
// workflow and arguments belong to nested groups and are set in perform.
void KPTask_AddGlanceGroup::applyLayout(KPGlanceGroup& group) const
{
    group.setGlanceOrientation(static_cast<int32_t>(m_glanceOrientation));
    group.setHorizontalAlign(static_cast<int32_t>(m_horizontalAlign));
    group.setVerticalAlign(static_cast<int32_t>(m_verticalAlign));
    group.setSpacing(static_cast<float>(m_spacing));
    group.setShowDivider(m_showDivider);
    group.setFill(static_cast<int32_t>(m_fill));
    group.setInset(static_cast<float>(m_inset));
    // Starts from the sizes the group already has, because bits outside the four flags are to be
    // kept.
    group.setAvailableForGlanceSizes(updateAvailableForGlanceSizes(group.availableForGlanceSizes()));
}

void KPTask_AddGlanceGroup::applyBackground(KPGlanceGroup& group) const
{
    group.setBackgroundColor(static_cast<int32_t>(m_backgroundColor));
    group.setBackgroundSemiTransparent(m_backgroundSemiTransparent);
    group.setBackgroundRoundCorners(m_backgroundRoundCorners);
}

KPTaskResult KPTask_AddGlanceGroup::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    // Without a run context there is no glance to add to; the task does nothing and still reports
    // success.
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Success;
    auto* owner = Value(action()).as<KPAction>();
    RefPtr<KPGlance> root = KPGlanceRunVariables::obtainGlance(*run, owner);
    RefPtr<Array> stack = KPGlanceRunVariables::parentStack(*run);
    // The first nested group of a run finds no stack and starts one, which the run learns of only
    // when the variable is set below.
    if (!stack)
        stack = Array::create();
    // The enclosing container has to be read before the new group is published under glanceGroup,
    // since it is both what goes on the stack and what receives the group. With a root R, a group
    // A in it and a group B in A, the stack holds R once A is made, and R, A once B is made.
    RefPtr<KPGlanceGroup> container = KPGlanceRunVariables::currentContainer(*run, *root);
    NSMutableArrayStack::push(*stack, Value(container));
    run->setValueForVariable(KPGlanceRunVariables::parentGlanceGroup, Value(stack));

    auto group = make<KPGlanceGroup>();
    applyLayout(*group);
    applyBackground(*group);
    // The width is text so that it can hold a macro. It is expanded now, so the group keeps the
    // result of this moment even if the variables change later in the run. A null width skips the
    // expansion.
    group->setWidth(m_width.isNull() ? String() : run->expandMacro(m_width, true));
    group->setWorkflowUID(m_workflowUID);
    // With no arguments the group's list is left as it was made.
    if (m_argumentList && !m_argumentList->isEmpty()) {
        std::vector<Value> entries;
        // New named values are built for the group, so the task's own list keeps its macros
        // unexpanded for the next run.
        for (const auto& entry : KPFlowSupport::namedValues(m_argumentList.get()))
            entries.push_back(Value(KPNamedValue::valueWithName(entry->name(), run->expandMacro(entry->value(), true))));
        group->setArgumentList(Array::create(std::move(entries), false));
    }
    container->addGlanceObject(group);
    // From here on the tasks in the block find this group as their container. It is already filled
    // in and attached to its parent by then.
    run->setValueForVariable(KPGlanceRunVariables::glanceGroup, Value(group));
    return KPTaskResult::Success;
}

RefPtr<Image> KPTask_AddGlanceGroup::icon() const
{
    return KPBundleImage::named(m_glanceOrientation == KPGlanceGroup::Horizontal ? "glance-group-h" : "glance-group-v");
}

String KPTask_AddGlanceGroup::availableForGlanceSizesAsString() const
{
    // "Any" needs Custom as well: Small, Big and Wide without it are listed by name.
    if (m_showForSmallGlance && m_showForBigGlance && m_showForWideGlance && m_showForCustomSizeGlance)
        return taggedProp(Value(String("Any")));
    std::vector<String> names;
    if (m_showForSmallGlance)
        names.push_back(taggedProp(Value(String("Small"))));
    if (m_showForBigGlance)
        names.push_back(taggedProp(Value(String("Big"))));
    if (m_showForWideGlance)
        names.push_back(taggedProp(Value(String("Wide"))));
    if (m_showForCustomSizeGlance)
        names.push_back(taggedProp(Value(String("Custom Size"))));
    // The null result lets sizesPhrase drop the whole phrase when no size is set.
    if (names.empty())
        return {};
    StringBuilder joined;
    for (size_t index = 0; index < names.size(); ++index) {
        // The separator goes before each name but the first, which gives "Big, Wide" with no comma
        // at the end.
        if (index)
            joined.append(", ");
        joined.append(names[index]);
    }
    return joined.toString();
}

String KPTask_AddGlanceGroup::sizesPhrase() const
{
    String sizes = availableForGlanceSizesAsString();
    // The phrase brings its own leading space, so descriptions can append it directly and still
    // read well when it is empty.
    return sizes.isEmpty() ? String::empty() : format(" shown for %@ sizes", { sizes });
}

String KPTask_AddGlanceGroup::descriptionMarkup() const
{
    String orientation = glanceOrientationName(Value(m_glanceOrientation));
    String markup = format("Add %@ group%@", { taggedProp(Value(orientation)), sizesPhrase() });
    if (!m_workflowUID.isEmpty()) {
        // A workflow without a display name is shown by its uid. With one named Refresh, the
        // result reads "Add Vertical group shown for Big, Wide sizes. The Refresh workflow will be
        // launched on tap."
        markup = format("%@. The %@ workflow will be launched on tap.",
            { markup, taggedText(m_workflowDisplayName.isEmpty() ? m_workflowUID : m_workflowDisplayName) });
    }
    return markup;
}

String KPTask_AddGlanceGroup::dslStatementWithIndentLevel(size_t indentLevel) const
{
    // The tasks of the block are written as the statement's last argument, after the task's own
    // arguments. Only the first block counts, and a task without one passes an empty list.
    std::vector<RefPtr<KPTask_ControlFlowBlock>> shown;
    if (auto block = blockAtIndex(0))
        shown.push_back(block);
    std::vector<Value> arguments;
    for (const String& argument : dslStatementArguments())
        arguments.push_back(Value(argument));
    arguments.push_back(Value(dslStatementForBlocks(shown, indentLevel)));
    return dslStatement(arguments);
}

std::vector<RefPtr<KPTasks>> KPTask_AddGlanceGroup::workflowChoices(const KPAction& action)
{
    // Call Workflow's choices, with the background workflow before the widget's.
    std::vector<RefPtr<KPTasks>> choices = KPTask_CallWorkflow::workflowChoices(action);
    if (RefPtr<KPTasks> background = action.backgroundWorkflow()) {
        // Relies on Call Workflow's list ending with the widget's workflow whenever the action has
        // one. For main, menu and widget the size is 3 and the position 2, giving main, menu,
        // background, widget. Without a widget workflow the position is the size, and the
        // background one goes last.
        size_t position = choices.size() - (action.widgetWorkflow() ? 1 : 0);
        choices.insert(choices.begin() + static_cast<std::ptrdiff_t>(position), background);
    }
    return choices;
}

void KPTask_AddGlanceGroup::workflowSelected(const KPTasks& workflow)
{
    // A deep copy, so editing the arguments in this task leaves the workflow's own list alone.
    RefPtr<Array> arguments = workflow.arguments() ? NSArrayExtended::deepClone(*workflow.arguments()) : Array::create();
    std::pair<const char*, Value> values[] = {
        { "workflowUID", Value(workflow.uid()) },
        { "workflowDisplayName", Value(workflow.expandedDisplayName()) },
        { "argumentList", Value(arguments) },
    };
    for (auto& [key, value] : values) {
        // A field whose descriptor or editor is absent is set by key instead, so the pick also
        // works while no form is built.
        RefPtr<KPPropertyDescriptor> descriptor = propertyDescriptorByName(key);
        RefPtr<KPPropertyEditor> editor = descriptor ? descriptor->propertyEditor() : nullptr;
        if (editor)
            editor->changePropertyValue(*descriptor, value);
        else
            Value(RefPtr<Object>(this)).setValueForKey(value, String(key));
    }
}

void KPTask_AddGlanceGroup::obtainPropertyDescriptors()
{
    // The base call comes first because the rows looked up by name below have to exist by then.
    KPTask_ControlFlow::obtainPropertyDescriptors();
    // Only these two rows call for a reaction from the task: one has the chooser button, the other
    // affects the width.
    for (const char* key : { "glanceOrientation", "workflowUID" }) {
        if (auto descriptor = propertyDescriptorByName(key)) {
            if (auto editor = descriptor->propertyEditor())
                editor->addDelegate(this);
        }
    }
}

void KPTask_AddGlanceGroup::propertyEditorButtonTapped(KPPropertyEditor&, Object*, KPPropertyDescriptor& descriptor, Object* editor)
{
    // Buttons on other rows are ignored.
    if (descriptor.name() == "workflowUID")
        chooseWorkflow(editor);
}

void KPTask_AddGlanceGroup::propertyEditorPropertyValueChanged(KPPropertyEditor&, KPPropertyDescriptor& descriptor, const Value& value, Object* editor)
{
    // Only a change to vertical goes further. A switch to horizontal leaves the width alone, and a
    // value that is not a number is turned away before it is read as one.
    if (descriptor.name() != "glanceOrientation" || !value.isNumber() || value.longLongValue() != KPGlanceGroup::Vertical)
        return;
    auto* form = dynamic_cast<KPDynamicFormEditor*>(editor);
    RefPtr<KPPropertyDescriptor> width = propertyDescriptorByName("width");
    if (!form || !width)
        return;
    // The width is cleared through the form, not by setting the member, and the row's editor is
    // updated after that so it does not go on showing the old percentage.
    form->setPropertyValue(*width, Value());
    form->updateEditor(*width);
}

void KPTask_AddGlanceGroup::chooseWorkflow(Object* editorScreen)
{
    // A screen that is not a view controller gives no owner, and without the action there are no
    // workflows to offer, so nothing opens.
    auto* screen = dynamic_cast<ViewController*>(editorScreen);
    RefPtr<KPAction> owner = screen ? KPWorkflowChooser::actionBeingEdited(*screen, *this) : nullptr;
    if (!owner)
        return;
    // The choice arrives later, when the task may be gone. A weak pointer keeps the chooser from
    // holding the task alive; the strong reference taken in the callback keeps it for the length
    // of workflowSelected, and a pick for a vanished task is dropped.
    WeakPtr<KPTask_AddGlanceGroup> weakSelf(this);
    KPWorkflowChooser::push(*screen, workflowChoices(*owner), [weakSelf](KPTasks& workflow) {
        if (RefPtr<KPTask_AddGlanceGroup> self = weakSelf.strongRef())
            self->workflowSelected(workflow);
    });
}
