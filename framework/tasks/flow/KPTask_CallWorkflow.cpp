/*
 * Runs another workflow of the action from within the current run, and keeps the form rows that
 * name that workflow and its arguments. At run time perform hands over to callWorkflow, which
 * evaluates the arguments, pushes a frame, empties the caller's variables and names the next task;
 * the called tasks run after perform has returned. In the editor, the chooser and the "Fix" menu
 * work on the open form's rows, not on the stored fields. The variable queries look up the called
 * workflow's declared outputs, so its results count as variables of this task.
 */
#include "tasks/flow/KPTask_CallWorkflow.h"

#include "engine/KPProgress.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTasks.h"
#include "engine/KPVariableNames.h"
#include "forms/KPDynamicFormEditor.h"
#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyEditor_EmbeddedList.h"
#include "model/KPAction.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include "tasks/flow/KPFlowSupport.h"
#include "tasks/flow/KPNamedValueListEditing.h"
#include "tasks/flow/KPWorkflowChooser.h"
#include "text/AttributedString.h"
#include "utilities/KPNamedValue.h"
#include "utilities/NSArrayExtended.h"
#include "utilities/NSStringExtended.h"

using namespace Orvex;

// The UID row carries a button, which propertyEditorButtonTapped answers; the property names used
// here are the ones that the chooser and the "Fix" menu pass on as strings, so a renamed row has
// to be renamed there too.
ORVEX_DEFINE_CLASS(KPTask_CallWorkflow,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Call Workflow", .taskFunctionName = "callWorkflow" });
    table.field<&KPTask_CallWorkflow::m_argumentList>("argumentList");
    table.field<&KPTask_CallWorkflow::m_workflowUID>("workflowUID").expanded();
    table.field<&KPTask_CallWorkflow::m_workflowDisplayName>("workflowDisplayName");
    table.hide(KPTaskRows::input | KPTaskRows::defaultValue | KPTaskRows::prompting);
    table.group("Workflow");
    table.describe(KPPropertyRecipe("workflowUID", "UID", KPEditors::text("uid", 2).showButton()));
    table.describe(KPPropertyRecipe("workflowDisplayName", "Title", KPEditors::text("text", 0)));
    table.describe(KPPropertyRecipe("argumentList", "Arguments", KPEditors::custom([](Object& owner) {
        // Names declare the called workflow's variables (a type after "::"); values are the caller's.
        KPNamedValueListEditing::Settings settings { .typeName = "Argument", .nameTitle = "Argument", .formatsTitles = true,
            .requiresName = true, .nameKeyboardType = 6, .valueKeyboardType = 1 };
        // The menu holds the task weakly: a tap that arrives after the task is gone does nothing.
        WeakPtr<KPTask_CallWorkflow> task(dynamic_cast<KPTask_CallWorkflow*>(&owner));
        auto fix = KPNamedValueListEditing::fixMenu([task](bool missing) {
            if (RefPtr<KPTask_CallWorkflow> call = task.strongRef())
                call->fixWorkflowArguments(missing, "workflowUID", "argumentList");
        });
        return KPNamedValueListEditing::embeddedList(owner, settings, 170, fix);
    })).ofClass("NSArray")))

RefPtr<Array> KPTask_CallWorkflow::workflowUIDs() const
{
    // A null uid becomes an empty string, so the array has exactly one string in it.
    return Array::create({ Value(m_workflowUID.isNull() ? String::empty() : m_workflowUID) }, false);
}

RefPtr<Array> KPTask_CallWorkflow::workflowDisplayNames() const
{
    return Array::create({ Value(m_workflowDisplayName.isNull() ? String::empty() : m_workflowDisplayName) }, false);
}

RefPtr<Dictionary> KPTask_CallWorkflow::fillWorkflowArgumentValues() const
{
    return fillWorkflowArgumentValues(m_argumentList.get());
}

// An argument that is blank, evaluates to nothing or has no run context to evaluate it stays in
// the result as an explicit null. The called workflow's variable is thus still named, and
// callWorkflow can set it to an empty value. An entry without a variable name is dropped.
RefPtr<Dictionary> KPTask_CallWorkflow::fillWorkflowArgumentValues(const Array* argumentList) const
{
    auto values = Dictionary::create();
    auto context = actionContext();
    for (const auto& entry : KPFlowSupport::namedValues(argumentList)) {
        String name = KPAction::variableNameForString(entry->name());
        if (name.isEmpty())
            continue;
        Value value = context && !entry->value().isEmpty() ? context->valueForVariable(entry->value()) : Value();
        if (value)
            values->set(name, value);
        else
            values->set(name, Value::null());
    }
    return values;
}

// Goes by performWorkflowUID, so a subclass that overrides it changes which outputs listVariables
// and variableType see. The search covers the action's workflows list and, unlike workflowWithUID,
// does not look at the main workflow separately.
RefPtr<KPTasks> KPTask_CallWorkflow::calledWorkflow() const
{
    auto* owner = dynamic_cast<KPAction*>(action().get());
    RefPtr<Array> workflows = owner ? owner->workflows() : nullptr;
    String uid = performWorkflowUID();
    for (size_t index = 0; workflows && index < workflows->count(); ++index) {
        if (auto* workflow = workflows->at(index).as<KPTasks>(); workflow && workflow->uid() == uid)
            return RefPtr<KPTasks>(workflow);
    }
    return nullptr;
}

RefPtr<KPTasks> KPTask_CallWorkflow::workflowWithUID(const KPAction& action, const String& uid)
{
    // Refused before the search, because an empty uid would otherwise match a workflow that has no
    // uid itself.
    if (uid.isEmpty())
        return nullptr;
    if (RefPtr<KPTasks> main = action.runtimeTasks(); main && main->uid() == uid)
        return main;
    RefPtr<Array> workflows = action.workflows();
    for (size_t index = 0; workflows && index < workflows->count(); ++index) {
        if (auto* workflow = workflows->at(index).as<KPTasks>(); workflow && workflow->uid() == uid)
            return RefPtr<KPTasks>(workflow);
    }
    return nullptr;
}

std::vector<RefPtr<KPTasks>> KPTask_CallWorkflow::workflowChoices(const KPAction& action)
{
    // The order here is the order handed to the chooser: main, menus, widget. A missing main or
    // widget workflow is left out, so the list holds no null from them.
    std::vector<RefPtr<KPTasks>> choices;
    if (RefPtr<KPTasks> main = action.runtimeTasks())
        choices.push_back(main);
    for (auto& menu : KPWorkflowChooser::menuWorkflows(action))
        choices.push_back(std::move(menu));
    if (RefPtr<KPTasks> widget = action.widgetWorkflow())
        choices.push_back(widget);
    return choices;
}

// Stores the pick directly in the task's fields; the overload with property names puts the same
// three values into the form's rows instead. The declared arguments are cloned so that editing
// this call's values leaves the workflow's own declaration alone.
void KPTask_CallWorkflow::workflowSelected(const KPTasks& workflow)
{
    setWorkflowUID(workflow.uid());
    setWorkflowDisplayName(workflow.expandedDisplayName());
    setArgumentList(workflow.arguments() ? NSArrayExtended::deepClone(*workflow.arguments()) : Array::create());
}

void KPTask_CallWorkflow::obtainPropertyDescriptors()
{
    // The base goes first, since the lookup below needs the descriptors to exist. Without the
    // delegate, taps on the UID button would not reach propertyEditorButtonTapped.
    KPTask::obtainPropertyDescriptors();
    if (auto descriptor = propertyDescriptorByName("workflowUID")) {
        if (auto editor = descriptor->propertyEditor())
            editor->addDelegate(this);
    }
}

// Acts on the uid row alone, and just when the editor is a view controller that the chooser can be
// pushed over.
void KPTask_CallWorkflow::propertyEditorButtonTapped(KPPropertyEditor&, Object*, KPPropertyDescriptor& descriptor, Object* editor)
{
    if (auto* screen = dynamic_cast<ViewController*>(editor); screen && descriptor.name() == "workflowUID")
        chooseWorkflow(*screen, "workflowUID");
}

void KPTask_CallWorkflow::chooseWorkflow(ViewController& screen, const char* uidProperty)
{
    RefPtr<KPAction> owner = KPWorkflowChooser::actionBeingEdited(screen, *this);
    if (!owner)
        return;
    // The pick comes back later, so the closure keeps a weak reference and its own copy of the
    // property name instead of the caller's pointer.
    WeakPtr<KPTask_CallWorkflow> weakSelf(this);
    String tag(uidProperty);
    KPWorkflowChooser::push(screen, workflowChoices(*owner), [weakSelf, tag](KPTasks& workflow) {
        // The chat task chooses for its own properties; only the uid property's tag picks these three.
        if (RefPtr<KPTask_CallWorkflow> self = weakSelf.strongRef(); self && tag == "workflowUID")
            self->workflowSelected(workflow, "workflowUID", "workflowDisplayName", "argumentList");
    });
}

void KPTask_CallWorkflow::workflowSelected(const KPTasks& workflow, const char* uidProperty, const char* nameProperty, const char* listProperty)
{
    KPWorkflowChooser::changeRow(*this, uidProperty, Value(workflow.uid()));
    KPWorkflowChooser::changeRow(*this, nameProperty, Value(workflow.expandedDisplayName()));
    KPWorkflowChooser::changeRow(*this, listProperty,
        Value(workflow.arguments() ? NSArrayExtended::deepClone(*workflow.arguments()) : Array::create()));
}

void KPTask_CallWorkflow::fixWorkflowArguments(bool missing, const char* uidProperty, const char* listProperty)
{
    // Both the list's form and the uid row are needed; with either missing there is nothing to
    // compare, and the call ends without a message.
    RefPtr<KPNamedValueListEditing> editing = KPNamedValueListEditing::ofProperty(*this, listProperty);
    RefPtr<KPDynamicFormEditor> form = editing ? editing->formEndingEditing() : nullptr;
    auto descriptor = propertyDescriptorByName(uidProperty);
    if (!form || !descriptor)
        return;
    // The uid is taken from the form and not from m_workflowUID, so a uid that was just changed on
    // screen already decides which arguments are missing or in excess.
    Value uid = form->propertyValue(*descriptor);
    RefPtr<KPAction> owner = KPWorkflowChooser::actionBeingEdited(*form, *this);
    RefPtr<KPTasks> workflow = owner && !uid.isNil() ? workflowWithUID(*owner, uid.description()) : nullptr;
    if (!workflow) {
        KPProgress::sharedInstance()->popupFailedMessage("Unable to find workflow", String(), nullptr);
        return;
    }
    editing->fixArguments(missing, workflow->arguments().get());
}

// Success means that the jump is prepared, not that the called workflow has finished. A missing
// run or an empty uid fails silently here, while a refusal by callWorkflow is both recorded in the
// run and shown to the user.
KPTaskResult KPTask_CallWorkflow::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run || performWorkflowUID().isEmpty())
        return KPTaskResult::Failed;
    String failure;
    if (!callWorkflow(*run, failure)) {
        run->setFailMessage(failure);
        showMessageWithTitleAndWait(displayTitle(), failure);
        return KPTaskResult::Failed;
    }
    return KPTaskResult::Success;
}

bool KPTask_CallWorkflow::callWorkflow(KPRuntimeActionContext& runContext, String& failure)
{
    auto* run = &runContext;
    // Checked again although perform has done so, because subclasses can call this method
    // directly.
    String uid = performWorkflowUID();
    if (uid.isEmpty()) {
        failure = "Unable to find workflow";
        return false;
    }
    // Copies stand behind the run's own tasks and its STOP, never at 0: 0 means the action has no other
    // workflow of that uid. Jumping to the run's first task instead would repeat what it already did.
    uint64_t index = run->linkedWorkflowIndex(uid);
    RefPtr<KPTasks> root = KPTasks::rootTasksForTask(*this);
    // The index must lie inside the root's task list: with 12 tasks, 1 to 11 are accepted, and 0
    // or 12 is refused.
    if (index == 0 || !root || index >= root->tasks()->count()) {
        failure = "Unable to find workflow";
        return false;
    }
    // The arguments are expressions over the caller's variables, so they must be evaluated before
    // the loop below empties those. The title is fetched here too, ahead of the push.
    auto arguments = fillWorkflowArgumentValues();
    String shownName = performWorkflowDisplayName();
    // The push has to come before any variable changes, as the new frame is what keeps the
    // caller's values. When it is refused, the method returns with the variables still as they
    // were.
    if (!run->push(uid, shownName)) {
        failure = format("Unable to call '%@' workflow. It was called recursively too many times.", { shownName.isEmpty() ? uid : shownName });
        return false;
    }
    const auto& names = KPVariableNames::shared();
    // The called workflow works on the action's glance, from its root: what it builds or clears there
    // stays after the return.
    Value glance = run->valueForVariable(names.glance);
    // Empties the caller's variables so that the called workflow does not see them by accident;
    // the action's input is the one name skipped, and stays readable.
    auto listed = run->listVariables();
    for (const auto& name : *listed) {
        if (name.string() != names.actionIn)
            run->setValueForVariable(name.string(), Value());
    }
    // Has to follow the loop, which would otherwise empty the glance again.
    if (glance)
        run->setValueForVariable(names.glance, glance);
    // The arguments are set last, so an argument that shares a name with something cleared or
    // restored above wins. The nulls from fillWorkflowArgumentValues become empty values here.
    run->setValueForVariable(names.current, Value());
    for (const auto& [name, value] : arguments->entries())
        run->setValueForVariable(name.string(), value.isNull() ? Value() : value);
    run->setNextTask(root->tasks()->at(size_t(index)));
    return true;
}

// The base's names keep their place at the front and outputs follow in declared order. A name that
// is already listed is not added twice.
std::vector<String> KPTask_CallWorkflow::listVariables(KPActionContext* context) const
{
    std::vector<String> names = KPTask::listVariables(context);
    RefPtr<KPTasks> workflow = calledWorkflow();
    for (const auto& output : KPFlowSupport::namedValues(workflow ? workflow->outputArguments().get() : nullptr)) {
        String name = KPAction::variableNameForString(output->name());
        if (!name.isEmpty() && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    }
    return names;
}

// The first output of that name whose declared type is known decides. An output with no type, or
// an unknown one, does not end the search; when none fits, the base answers.
RefPtr<KPVariableClass> KPTask_CallWorkflow::variableType(const String& name) const
{
    RefPtr<KPTasks> workflow = calledWorkflow();
    for (const auto& output : KPFlowSupport::namedValues(workflow ? workflow->outputArguments().get() : nullptr)) {
        if (KPAction::variableNameForString(output->name()) != name)
            continue;
        String type = KPAction::variableTypeForString(output->name());
        if (!type.isEmpty()) {
            if (auto declared = KPAction::variableTypeForTypeString(type))
                return declared;
        }
    }
    return superVariableType(name);
}

// Gives the base's answer without the search through the outputs.
RefPtr<KPVariableClass> KPTask_CallWorkflow::superVariableType(const String& name) const
{
    return KPTask::variableType(name);
}

// Looks at the uid, the title and the argument values. Argument names are left out, since they
// belong to the called workflow and not to the caller.
bool KPTask_CallWorkflow::takesInput() const
{
    if (takesInputInText(m_workflowUID) || takesInputInText(m_workflowDisplayName))
        return true;
    for (const auto& entry : KPFlowSupport::namedValues(m_argumentList.get())) {
        if (takesInputInText(entry->value()))
            return true;
    }
    return false;
}

// Leaving the tags aside, a workflow titled "Greet" with the argument name=who and the result
// variable r reads "Call Greet workflow with arguments name=who and assign result to r". An
// untitled workflow shows its uid, and an empty uid shows the error text NONE.
String KPTask_CallWorkflow::descriptionMarkup() const
{
    StringBuilder markup;
    markup.append("Call ");
    if (m_workflowUID.isEmpty())
        markup.append(taggedError(Value(String("NONE"))));
    else
        markup.append(taggedText(m_workflowDisplayName.isEmpty() ? m_workflowUID : m_workflowDisplayName));
    markup.append(" workflow ");
    auto arguments = KPFlowSupport::namedValues(m_argumentList.get());
    if (!arguments.empty()) {
        markup.append("with arguments ");
        for (size_t index = 0; index < arguments.size(); ++index) {
            if (index)
                markup.append(", ");
            markup.append(format("%@=%@", { taggedVariable(Value(arguments[index]->name())), taggedVariable(Value(arguments[index]->value())) }));
        }
    }
    markup.append(format(" and assign result to %@", { taggedVariable(Value(outVariableTitle())) }));
    return markup.toString();
}

std::vector<String> KPTask_CallWorkflow::dslStatementArguments() const
{
    // The base's arguments come first, then the quoted title if there is one, then one named
    // argument per entry. A null value is written as a quoted empty string, so the entry is not
    // lost from the statement.
    std::vector<String> arguments = KPTask::dslStatementArguments();
    if (!m_workflowDisplayName.isEmpty())
        arguments.push_back(NSStringExtended::escapeAndQuote(m_workflowDisplayName));
    for (const auto& entry : KPFlowSupport::namedValues(m_argumentList.get())) {
        String value = entry->value().isNull() ? String::empty() : entry->value();
        arguments.push_back(dslArgumentAsString(KPAction::variableNameForString(entry->name()), NSStringExtended::escapeAndQuote(value)));
    }
    return arguments;
}
