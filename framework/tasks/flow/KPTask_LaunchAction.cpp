#include "tasks/flow/KPTask_LaunchAction.h"

#include "engine/KPActionPerformer.h"
#include "engine/KPProgress.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTasks.h"
#include "forms/KPDynamicFormEditor.h"
#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyEditor_EmbeddedList.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPActionDirectory.h"
#include "model/KPActionDirectoryEntry_Action.h"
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
#include "utilities/NSDictionaryExtended.h"
#include "utilities/NSStringExtended.h"
#include "utilities/NSURLExtended.h"
#include "viewers/KPDataDescriptor.h"
#include "viewers/KPListEditor.h"

using namespace Orvex;

// Fields and form rows are set up apart and tied together by the property name, so a renamed field
// needs the same change in its describe call. A field without such a call, like
// launchActionResultVariableList, gets no row here.
ORVEX_DEFINE_CLASS(KPTask_LaunchAction,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Launch Action", .taskFunctionName = "launchAction" });
    table.field<&KPTask_LaunchAction::m_launchActionUID>("launchActionUID").expanded();
    table.field<&KPTask_LaunchAction::m_launchActionDisplayTitle>("launchActionDisplayTitle");
    table.field<&KPTask_LaunchAction::m_launchActionArguments>("launchActionArguments");
    table.field<&KPTask_LaunchAction::m_finishAction>("finishAction");
    table.field<&KPTask_LaunchAction::m_launchActionArgumentList>("launchActionArgumentList");
    table.field<&KPTask_LaunchAction::m_launchActionResultVariableList>("launchActionResultVariableList");
    table.field<&KPTask_LaunchAction::m_launchActionWorkflowUID>("launchActionWorkflowUID").expanded();
    table.field<&KPTask_LaunchAction::m_launchActionWorkflowDisplayName>("launchActionWorkflowDisplayName");
    table.hide(KPTaskRows::value);
    table.group("Launch Action");
    table.describe(KPPropertyRecipe("launchActionUID", "UID", KPEditors::text("uid", 2).showButton()));
    table.describe(KPPropertyRecipe("launchActionDisplayTitle", "Title", KPEditors::text("text", 0)));
    table.describe(KPPropertyRecipe("launchActionArgumentList", "Arguments", KPEditors::custom([](Object& owner) {
        // Names are the launched action's arguments (a type after "::", "String" when none); values macro text.
        KPNamedValueListEditing::Settings settings { .typeName = "Argument", .nameTitle = "Argument", .formatsTitles = true,
            .defaultType = "String", .requiresName = true, .nameKeyboardType = 6, .valueKeyboardType = 2 };
        // Held weakly, so the menu does not keep the task alive; once the task is gone, choosing
        // an entry does nothing.
        WeakPtr<KPTask_LaunchAction> task(dynamic_cast<KPTask_LaunchAction*>(&owner));
        auto fix = KPNamedValueListEditing::fixMenu([task](bool missing) {
            if (RefPtr<KPTask_LaunchAction> launch = task.strongRef())
                launch->fixArguments(missing);
        });
        return KPNamedValueListEditing::embeddedList(owner, settings, 210, fix);
    })).ofClass("NSArray"));
    table.group();
    table.describe(KPPropertyRecipe("finishAction", "Finish Action", KPEditors::boolean()).ofClass("NSNumber"));
    table.group("Workflow");
    table.describe(KPPropertyRecipe("launchActionWorkflowUID", "UID", KPEditors::text("uid", 2).showButton()));
    table.describe(KPPropertyRecipe("launchActionWorkflowDisplayName", "Title", KPEditors::text("text", 0))))

namespace {

// The data type of the argument list's entries (named values).
constexpr int64_t launchArgumentListType = 24;

// The older text form: entries separated by line breaks or "&", each "name=value" (the value may hold
// "=" itself).
RefPtr<Array> argumentsFromText(const String& text)
{
    auto list = Array::create();
    auto units = text.view();
    size_t start = 0;
    // Runs one step past the end so that the last piece is closed without a separator. "a=1&b=x=y"
    // gives a the value "1" and b the value "x=y". The second half of a "\r\n" pair closes an
    // empty piece, which becomes an entry without a name; argumentsAsQuery leaves such entries
    // out.
    for (size_t index = 0; index <= units.size(); ++index) {
        if (index < units.size() && units[index] != u'\n' && units[index] != u'\r' && units[index] != u'&')
            continue;
        String piece = text.substring(start, index - start);
        start = index + 1;
        int32_t equals = piece.find(u'=');
        String name = NSStringExtended::trim(equals < 0 ? piece : piece.substring(0, size_t(equals)));
        // A piece without "=" becomes a name with a null value.
        String value = equals < 0 ? String() : NSStringExtended::trim(piece.substring(size_t(equals) + 1));
        list->append(Value(KPNamedValue::valueWithName(name, value)));
    }
    return list;
}

} // namespace

RefPtr<KPTask_LaunchAction> KPTask_LaunchAction::taskWithLaunchActionUID(const String& uid)
{
    auto task = make<KPTask_LaunchAction>();
    task->m_launchActionUID = uid;
    return task;
}

void KPTask_LaunchAction::initializeNewTask(int64_t tasksType)
{
    KPTask::initializeNewTask(tasksType);
    // A new task in tasks of type 8 starts with the flag on, in step with
    // obtainPropertyDescriptors, which hides the row there.
    setFinishAction(tasksType == 8);
}

RefPtr<Array> KPTask_LaunchAction::launchActionArgumentList() const
{
    // Only a missing list is filled from the text. An empty one is kept, so arguments the user has
    // removed do not come back.
    if (!m_launchActionArgumentList && !m_launchActionArguments.isEmpty())
        m_launchActionArgumentList = argumentsFromText(m_launchActionArguments);
    return m_launchActionArgumentList;
}

bool KPTask_LaunchAction::finishAction() const
{
    // A run of perform type 4 finishes at the launch even when the flag is off. Without a run
    // context only the stored flag counts.
    return m_finishAction || (runtimeContext() && runtimeContext()->actionPerformType() == 4);
}

bool KPTask_LaunchAction::needAddAskArgument() const
{
    // The same perform type that forces the finish also asks for the extra entry in
    // argumentsAsQuery, so the two tests have to change together.
    return runtimeContext() && runtimeContext()->actionPerformType() == 4;
}

String KPTask_LaunchAction::argumentsAsQuery() const
{
    auto context = actionContext();
    // A dictionary keeps one value for a name, so of two arguments with the same bare name the
    // later one wins.
    auto entries = Dictionary::create();
    for (const auto& argument : KPFlowSupport::namedValues(launchActionArgumentList().get())) {
        String key = KPAction::variableNameForString(argument->name());
        if (key.isEmpty())
            continue;
        // Macros are expanded only when there is a context; otherwise the value is packed as
        // typed. A null value skips the expansion and is packed as empty text.
        String value = context && !argument->value().isNull() ? context->expandMacro(argument->value(), true) : argument->value();
        entries->set(key, NSURLExtended::encodeValue(value.isNull() ? String::empty() : value));
    }
    // Set after the user's arguments, so it replaces one of the same name.
    if (needAddAskArgument())
        entries->set("orvex-ask", "Yes");
    // The packed values are Base64 and go as they are; the names are the user's and are encoded, so that
    // one holding "&" or "=" cannot add an entry.
    StringBuilder query;
    for (const auto& [key, value] : entries->entries()) {
        if (!query.isEmpty())
            query.append("&");
        query.append(NSURLExtended::encodeQueryComponent(key.string()));
        query.append("=");
        query.append(value.string());
    }
    return query.toString();
}

String KPTask_LaunchAction::launchActionURL(const String& uid) const
{
    RefPtr<KPRuntimeActionContext> run = runtimeContext();
    auto context = actionContext();
    // Without a context neither the template nor the identifier can be expanded, so there is no
    // link to give.
    if (!context)
        return {};
    // The first action of a chain is passed along: a root already in the context is used, and only
    // a run without one names its own action. When A launches B and B launches C, C is told A as
    // long as B's run holds this variable.
    String root = context->valueForVariable("orvex-root-action-uid").string();
    if (root.isEmpty()) {
        auto* owner = dynamic_cast<KPAction*>(action().get());
        root = owner ? owner->uid() : String::empty();
    }
    // A temporary variable carries the encoded uid into the template, where macro expansion puts
    // it in place. It has to be set before the template is expanded, and it is cleared below so
    // that later tasks of the run do not find it.
    context->setValueForVariable("$launchActionUID", NSURLExtended::encodeQueryComponent(uid));
    String linkTemplate = finishAction()
        ? format("orvex://$($launchActionUID)?%@=NO", { "orvex-ask" })
        : format("orvex://$($launchActionUID)?$(s:x-callback)&%@=NO&%@=YES&%@=%@",
              { "orvex-ask", "noPerformEndedFeedback", "orvex-root-action-uid", NSURLExtended::encodeQueryComponent(root) });
    StringBuilder link;
    link.append(context->expandMacro(linkTemplate, true));
    String query = argumentsAsQuery();
    if (!query.isEmpty()) {
        link.append("&");
        link.append(query);
    }
    context->setValueForVariable("$launchActionUID", Value());
    // The workflow identifier may come from outside data: encoded, so that it cannot add entries such as
    // a second "orvex-ask".
    String workflow = context->expandMacro(m_launchActionWorkflowUID, true);
    if (!workflow.isEmpty())
        link.append(format("&%@=%@", { "orvex-workflow", NSURLExtended::encodeQueryComponent(workflow) }));
    return link.toString();
}

KPTaskResult KPTask_LaunchAction::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    // The identifier is tested after expansion, so a macro that yields nothing fails the task just
    // as an empty field does.
    String uid = run->expandMacro(m_launchActionUID, true);
    if (uid.isEmpty()) {
        run->setFailMessage("Action to launch is not specified");
        showMessageWithTitleAndWait(displayTitle(), "Action to launch is not specified");
        return KPTaskResult::Failed;
    }
    KPTaskResult result = openURL(launchActionURL(uid), "Unable to Launch Action");
    // The finish flag and the expected outputs are set only for a suspended run. Any other result
    // is returned first, so a link that could not be opened leaves the run unmarked.
    if (result != KPTaskResult::Suspended)
        return result;
    // A finishing launch waits for no results, so only the other branch stores the names to
    // expect. That list is empty, not null, when no results are known.
    if (finishAction())
        run->setFinishAction(true);
    else
        run->setValueForVariable(VAR_LAUNCH_ACTION_OUTPUTS, Value(expectedOutputs()));
    return result;
}

RefPtr<Array> KPTask_LaunchAction::expectedOutputs() const
{
    auto names = Array::create();
    for (size_t index = 0; m_launchActionResultVariableList && index < m_launchActionResultVariableList->count(); ++index) {
        // The stored entries may carry more than a name, so each is cut to its bare variable name
        // and dropped if nothing is left.
        String name = KPAction::variableNameForString(m_launchActionResultVariableList->at(index).description());
        if (!name.isEmpty())
            names->append(Value(name));
    }
    return names;
}

// Brings the edited list closer to the given arguments in one direction at a time: with add it
// appends the missing ones, without it it removes those that are not among them. Arguments found
// on both sides keep their values. The answer tells whether the list changed.
bool KPTask_LaunchAction::fixWorkflowArguments(bool add, const Array* arguments, KPListEditor& listEditor)
{
    auto target = KPFlowSupport::namedValues(arguments);
    // The entries' names are reduced to the bare variable name here and the caller reduces the one
    // it passes, so a type written after the name does not make two arguments differ.
    auto has = [](const std::vector<RefPtr<KPNamedValue>>& values, const String& name) {
        for (const auto& value : values) {
            if (KPAction::variableNameForString(value->name()) == name)
                return true;
        }
        return false;
    };
    RefPtr<Array> list = listEditor.list();
    bool changed = false;
    if (add) {
        // Without a descriptor for the entry type nothing can be added, and the answer stays
        // false.
        RefPtr<KPDataDescriptor> presenter = listEditor.dataDescriptorForType(launchArgumentListType);
        auto present = KPFlowSupport::namedValues(list.get());
        for (const auto& argument : target) {
            if (!presenter || has(present, KPAction::variableNameForString(argument->name())))
                continue;
            auto added = KPNamedValue::valueWithName(argument->name(), String());
            if (listEditor.addElement(Value(added), *presenter, false)) {
                // The local list grows along with the edited one, so a name that occurs twice in
                // the arguments is added once. An element the editor refuses is not counted as a
                // change.
                present.push_back(added);
                changed = true;
            }
        }
        return changed;
    }
    // Goes backward so that a removal does not shift entries still to be visited. With a, x, b in
    // the list and a, b wanted, index 1 is removed and index 0 is still a. Entries that are not
    // named values stay.
    for (size_t index = list->count(); index-- > 0;) {
        auto* value = list->at(index).as<KPNamedValue>();
        if (value && !has(target, KPAction::variableNameForString(value->name()))) {
            listEditor.removeElement(list->at(index));
            changed = true;
        }
    }
    return changed;
}

void KPTask_LaunchAction::favoriteChosen(const KPAction& action, const String& catalogueUID)
{
    setLaunchActionUID(catalogueUID.isEmpty() ? action.uid() : catalogueUID);
    setLaunchActionDisplayTitle(action.displayName());
    RefPtr<KPTasks> main = action.runtimeTasks();
    RefPtr<Array> arguments = main ? main->arguments() : nullptr;
    // The clone keeps edits made in this task away from the chosen action's own arguments. When
    // there are none an empty array is set instead of null, because null would let
    // launchActionArgumentList bring back the older text.
    setLaunchActionArgumentList(arguments ? NSArrayExtended::deepClone(*arguments) : Array::create());
    // A workflow chosen for the previous action does not belong to this one, so both of its fields
    // are emptied.
    setLaunchActionWorkflowUID({});
    setLaunchActionWorkflowDisplayName({});
    auto results = Array::create();
    for (const auto& output : KPFlowSupport::namedValues(action.outputArgumentList().get()))
        results->append(Value(KPAction::variableNameForString(output->name())));
    setLaunchActionResultVariableList(results);
}

void KPTask_LaunchAction::workflowSelected(const KPTasks& workflow)
{
    setLaunchActionWorkflowUID(workflow.uid());
    setLaunchActionWorkflowDisplayName(workflow.expandedDisplayName());
    // A workflow without arguments leaves the present list alone, including values already typed
    // into it.
    if (workflow.arguments() && workflow.arguments()->count())
        setLaunchActionArgumentList(NSArrayExtended::deepClone(*workflow.arguments()));
}

// A stored action wins over a catalogue entry with the same identifier. Only the full identifier
// is tried, in the case given; unlike KPTask_IncludeAction::find there is no short form. Null
// means neither place has it.
RefPtr<KPAction> KPTask_LaunchAction::actionByUID(const String& identifier)
{
    if (identifier.isEmpty())
        return nullptr;
    if (auto store = KPActionDataSource::dataSource()) {
        if (RefPtr<KPAction> stored = Value(store->actionByUID(identifier)).asRef<KPAction>())
            return stored;
    }
    auto directory = KPActionDirectory::actionDirectory();
    auto entry = directory ? directory->actionDirectoryEntryForUID(identifier) : nullptr;
    return entry ? entry->action() : nullptr;
}

void KPTask_LaunchAction::obtainPropertyDescriptors()
{
    // The base class goes first because the descriptors looked up below come from it.
    KPTask::obtainPropertyDescriptors();
    if (auto descriptor = propertyDescriptorByName("launchActionWorkflowUID")) {
        // Being a delegate of this editor is what brings the row's button to
        // propertyEditorButtonTapped.
        if (auto editor = descriptor->propertyEditor())
            editor->addDelegate(this);
    }
    // A launch from a background workflow always finishes the run.
    if (auto descriptor = propertyDescriptorByName("finishAction"); descriptor && editorTasksType() == 8)
        descriptor->setHidden(true);
}

void KPTask_LaunchAction::propertyEditorButtonTapped(KPPropertyEditor&, Object*, KPPropertyDescriptor& descriptor, Object* editor)
{
    // Taps from other rows, and an editor that is no view controller, are ignored here.
    if (auto* screen = dynamic_cast<ViewController*>(editor); screen && descriptor.name() == "launchActionWorkflowUID")
        chooseWorkflow(*screen);
}

namespace {

// The launched action's identifier as the form holds it now.
String launchIdentifierInForm(KPTask& task, KPDynamicFormEditor* form)
{
    // Without a form or the row the answer is empty text, which both callers treat as no
    // identifier given.
    auto descriptor = task.propertyDescriptorByName("launchActionUID");
    Value value = form && descriptor ? form->propertyValue(*descriptor) : Value();
    return value.isNil() ? String::empty() : value.description();
}

} // namespace

void KPTask_LaunchAction::chooseWorkflow(ViewController& screen)
{
    // The form is asked because the field may lag behind what the user has typed. The identifier
    // is not expanded in the editor, so one written as a macro is looked up as it stands.
    String identifier = launchIdentifierInForm(*this, dynamic_cast<KPDynamicFormEditor*>(&screen));
    if (identifier.isEmpty()) {
        showMessageWithTitle(displayTitle(), "No action to launch is specified");
        return;
    }
    RefPtr<KPAction> launched = actionByUID(identifier);
    if (!launched) {
        showMessageWithTitle(displayTitle(), "Unable to find action");
        return;
    }
    // Only the workflows that menuWorkflows answers can be chosen; an action without such
    // workflows gets a message instead of an empty chooser.
    std::vector<RefPtr<KPTasks>> menus = KPWorkflowChooser::menuWorkflows(*launched);
    if (menus.empty()) {
        showMessageWithTitle(displayTitle(), "There are no Menu/Utility Workflows to choose");
        return;
    }
    // The chooser may outlast the task, so the callback holds it weakly and does nothing once it
    // is gone.
    WeakPtr<KPTask_LaunchAction> weakSelf(this);
    KPWorkflowChooser::push(screen, menus, [weakSelf](KPTasks& workflow) {
        RefPtr<KPTask_LaunchAction> self = weakSelf.strongRef();
        if (!self)
            return;
        // Changes go through changeRow, while workflowSelected uses the setters. The rule for
        // arguments is the same in both: they are replaced by a clone only when the workflow has
        // some, so the two should be kept in step.
        KPWorkflowChooser::changeRow(*self, "launchActionWorkflowUID", Value(workflow.uid()));
        KPWorkflowChooser::changeRow(*self, "launchActionWorkflowDisplayName", Value(workflow.expandedDisplayName()));
        if (workflow.arguments() && workflow.arguments()->count())
            KPWorkflowChooser::changeRow(*self, "launchActionArgumentList", Value(NSArrayExtended::deepClone(*workflow.arguments())));
    });
}

void KPTask_LaunchAction::fixArguments(bool missing)
{
    RefPtr<KPNamedValueListEditing> editing = KPNamedValueListEditing::ofProperty(*this, "launchActionArgumentList");
    // The form is fetched by ending the edit, and this comes before the identifier is read, so
    // that text still being typed counts.
    RefPtr<KPDynamicFormEditor> form = editing ? editing->formEndingEditing() : nullptr;
    String identifier = launchIdentifierInForm(*this, form.get());
    // Ends quietly when there is no form or no identifier; only an identifier that leads to no
    // action is reported.
    if (!form || identifier.isEmpty())
        return;
    RefPtr<KPAction> launched = actionByUID(identifier);
    if (!launched) {
        KPProgress::sharedInstance()->popupFailedMessage("Unable to find action", String(), nullptr);
        return;
    }
    // The list is compared with the arguments of the launched action's main workflow, the same
    // source favoriteChosen fills it from. Null is passed on when the action has no such workflow.
    RefPtr<KPTasks> main = launched->runtimeTasks();
    editing->fixArguments(missing, main ? main->arguments().get() : nullptr);
}

std::vector<String> KPTask_LaunchAction::listVariables(KPActionContext* context) const
{
    std::vector<String> names = KPTask::listVariables(context);
    // Besides the result names the launch offers "x-status". variableType answers for the same set
    // of names, so a name added here needs adding there.
    names.push_back("x-status");
    for (size_t index = 0; m_launchActionResultVariableList && index < m_launchActionResultVariableList->count(); ++index)
        names.push_back(m_launchActionResultVariableList->at(index).description());
    return names;
}

RefPtr<KPVariableClass> KPTask_LaunchAction::variableType(const String& name) const
{
    // Names are compared exactly as the result list stores them. Each one found is typed as text,
    // and any other name gets null so that the caller can look elsewhere.
    bool result = name == "x-status" || (m_launchActionResultVariableList && m_launchActionResultVariableList->contains(Value(name)));
    return result ? KPVariableClass::variableClass(&Classes::NSString()) : nullptr;
}

bool KPTask_LaunchAction::takesInput() const
{
    if (takesInputInText(m_launchActionUID) || takesInputInText(m_launchActionDisplayTitle) || takesInputInText(m_launchActionWorkflowUID)
        || takesInputInText(m_launchActionWorkflowDisplayName))
        return true;
    // Only the values are searched, not the names, since argumentsAsQuery expands macros in values
    // alone.
    for (const auto& argument : KPFlowSupport::namedValues(launchActionArgumentList().get())) {
        if (takesInputInText(argument->value()))
            return true;
    }
    return false;
}

String KPTask_LaunchAction::description() const
{
    String named = m_launchActionDisplayTitle.isEmpty() ? m_launchActionUID : m_launchActionDisplayTitle;
    return format("%@(%@)", { "launchAction", named.isNull() ? String::empty() : named });
}

// The format holds one "%@" for the action. With "Launch %@", the title "Backup" and the arguments
// a and b, the text reads "Launch Backup with arguments a=1, b=2", apart from the tags. When both
// title and identifier are empty the action is called "this".
String KPTask_LaunchAction::launchDescriptionMarkup(const String& descriptionFormat) const
{
    String named = m_launchActionDisplayTitle.isEmpty() ? m_launchActionUID : m_launchActionDisplayTitle;
    StringBuilder markup;
    markup.append(format(descriptionFormat, { named.isEmpty() ? String("this") : taggedText(named) }));
    auto arguments = KPFlowSupport::namedValues(launchActionArgumentList().get());
    if (!arguments.empty()) {
        StringBuilder pairs;
        for (size_t index = 0; index < arguments.size(); ++index) {
            if (index)
                pairs.append(", ");
            String value = arguments[index]->value().isNull() ? String::empty() : arguments[index]->value();
            pairs.append(format("%@=%@", { taggedVariable(Value(arguments[index]->name())), taggedText(value) }));
        }
        markup.append(format(" with arguments %@", { pairs.toString() }));
    }
    return markup.toString();
}

String KPTask_LaunchAction::descriptionMarkup() const
{
    return launchDescriptionMarkup(attributedDescriptionFormat());
}

std::vector<String> KPTask_LaunchAction::dslStatementArguments() const
{
    std::vector<String> arguments = KPTask::dslStatementArguments();
    // The title stands first and without a label, while the workflow and the arguments are
    // labelled with their names. A task that has an identifier but no title adds nothing for the
    // action here.
    if (!m_launchActionDisplayTitle.isEmpty())
        arguments.push_back(NSStringExtended::escapeAndQuote(m_launchActionDisplayTitle));
    if (!m_launchActionWorkflowDisplayName.isEmpty())
        arguments.push_back(dslArgumentAsString("workflow", NSStringExtended::escapeAndQuote(m_launchActionWorkflowDisplayName)));
    for (const auto& argument : KPFlowSupport::namedValues(launchActionArgumentList().get())) {
        // A null value is written as empty quoted text, so the argument still appears in the
        // statement.
        String value = argument->value().isNull() ? String::empty() : argument->value();
        arguments.push_back(dslArgumentAsString(KPAction::variableNameForString(argument->name()), NSStringExtended::escapeAndQuote(value)));
    }
    return arguments;
}
