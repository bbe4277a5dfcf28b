/*
 * Looks up a custom account by identifier and assigns it to the output variable, or expands into a
 * small block that loads, sets up and loads again. accountIDText() gives the identifier as stored
 * and accountID() the expanded one. perform(), accessRequired() and the descriptions use the
 * expanded form, while the generated loads receive the stored text and so expand it when they run
 * themselves. perform() repeats the access check on the identifier it is about to load.
 */
#include "tasks/personal/KPTask_LoadAccount.h"

#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTasks.h"
#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyEditor.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "runtime/Format.h"
#include "runtime/Set.h"
#include "services/KPCustomAccount.h"
#include "services/KPCustomAccountManager.h"
#include "tasks/flow/KPActionChooserField.h"
#include "tasks/flow/KPTask_If.h"
#include "tasks/flow/KPTask_LaunchAction.h"
#include "tasks/personal/KPPersonalTaskSupport.h"
#include "ui/ViewController.h"
#include "utilities/NSStringExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_LoadAccount,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Load Account", .taskFunctionName = "loadAccount", .isVoidTaskFunction = false, .takesInput = false });
    table.hide(KPTaskRows::input | KPTaskRows::alwaysPrompt);
    table.redescribe(KPPropertyRecipe("defaultValue", "Account UID", KPEditors::text("text", 2), KPPropertyRecipe::Advanced | KPPropertyRecipe::Mandatory).ofClass("NSString"));
    table.inGroup(2);
    table.field<&KPTask_LoadAccount::m_setupAccountIFNeeded>("setupAccountIFNeeded").form("Setup Account if Needed", KPEditors::boolean());
    table.group("Setup Account Action");
    table.field<&KPTask_LoadAccount::m_setupAccountActionUID>("setupAccountActionUID").form(
        "UID", KPEditors::text(nullptr, 0).showButton());
    table.field<&KPTask_LoadAccount::m_setupAccountActionTitle>("setupAccountActionTitle").form("Title", KPEditors::text(nullptr, 0));
    b.conforms(KPIncludeTasks::protocolName))

void KPTask_LoadAccount::obtainPropertyDescriptors()
{
    // The base builds the descriptors, so the row can be found only after this call.
    KPTask::obtainPropertyDescriptors();
    if (auto descriptor = propertyDescriptorByName("setupAccountActionUID")) {
        // Registering as delegate is what brings the row's button tap to
        // propertyEditorButtonTapped().
        if (auto editor = descriptor->propertyEditor())
            editor->addDelegate(this);
    }
}

void KPTask_LoadAccount::propertyEditorButtonTapped(KPPropertyEditor&, Object*, KPPropertyDescriptor& descriptor, Object* editor)
{
    // The chooser needs a screen to open on, so a tap from anything else, or from another row, is
    // ignored. UID and title are filled together, which keeps the shown name in step with the
    // action that is launched.
    if (auto* screen = dynamic_cast<ViewController*>(editor); screen && descriptor.name() == "setupAccountActionUID")
        KPActionChooserField::chooseIntoRows(*this, *screen, "setupAccountActionUID", "setupAccountActionTitle");
}

RefPtr<KPTask_LoadAccount> KPTask_LoadAccount::taskWithAccountID(const String& accountID, const String& outVariable)
{
    // The set-up option keeps its default of false on the new task, so a generated load yields an
    // empty block of its own and the expansion stops after one level.
    auto task = make<KPTask_LoadAccount>();
    task->setDefaultValue(Value(accountID));
    task->setLocalOutVariable(outVariable);
    return task;
}

String KPTask_LoadAccount::accountIDText() const
{
    return defaultValue() ? defaultValue().description() : String();
}

String KPTask_LoadAccount::accountID() const
{
    String text = accountIDText();
    auto context = actionContext();
    // Without a context the text comes back with its macros unexpanded, so callers outside a run
    // may see the raw form.
    return context && !text.isEmpty() ? context->expandMacro(text, true) : text;
}

RefPtr<KPTasks> KPTask_LoadAccount::includeTasks() const
{
    // The name goes into the condition text three times. For "$acc" the result is "$acc == nil OR
    // ($acc.allowAuthentication == YES AND $acc.authenticated == NO)", so an account that does not
    // allow authentication never triggers the set-up.
    String out = outVariable().isEmpty() ? String("$out") : outVariable();
    String condition = format("%@ == nil OR (%@.allowAuthentication == YES AND %@.authenticated == NO)", { out, out, out });
    // The load after the launch is needed because the variable still holds the result from before
    // the set-up.
    auto setup = KPTask_If::ifWithExpression(condition,
        { KPTask_LaunchAction::taskWithLaunchActionUID(m_setupAccountActionUID), taskWithAccountID(accountIDText(), localOutVariable()) });
    return KPTasks::tasksWithTaskArray({ taskWithAccountID(accountIDText(), localOutVariable()), setup });
}

String KPTask_LoadAccount::includeTasksTitle(KPRuntimeActionContext&)
{
    // The generated loads stand for nothing; they must not read as the task that generated them.
    return m_setupAccountIFNeeded ? format("%@ set-up", { accountIDText() }) : accountIDText();
}

RefPtr<KPTasks> KPTask_LoadAccount::includeTasks(KPRuntimeActionContext&)
{
    // With the option off the answer is an empty block, not null.
    if (!m_setupAccountIFNeeded)
        return KPTasks::tasksWithTaskArray({});
    return includeTasks();
}

KPTaskResult KPTask_LoadAccount::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    RefPtr<KPRuntimeActionContext> run(keepRunContext(context));
    if (!run)
        return KPTaskResult::Failed;
    // Expanded once and kept, so the access check, the lookup and the refusal message all concern
    // the same identifier even if a variable changes meanwhile.
    String uid = accountID();
    // A missing identifier fails whether or not the task is mandatory; mandatory() matters only
    // for an account that is not found.
    if (uid.isEmpty()) {
        showMessageWithTitleAndWait(displayTitle(), "Account to load is not specified");
        run->setTaskResult(KPTaskResult::Failed);
        return KPTaskResult::Failed;
    }
    // The grant checked before the run was for the identifier as expanded then; the one loaded is checked
    // here, so that a variable changed in between cannot reach another account.
    if (!KPPersonalTaskSupport::accessGranted(*run, Value(uid))) {
        KPPersonalTaskSupport::failWithMessage(*this, *run, format("No access to account '%@'.", { uid }));
        return KPTaskResult::Failed;
    }
    RefPtr<KPAccount> account = KPCustomAccountManager::customInstance()->accountByID(uid);
    if (account) {
        setValueForOutVariable(Value(account));
        run->setTaskResult(KPTaskResult::Success);
        return KPTaskResult::Success;
    }
    if (mandatory()) {
        showMandatoryMessageAndWait();
        run->setTaskResult(KPTaskResult::Failed);
        return KPTaskResult::Failed;
    }
    // An account that is not found counts as success here, and this task leaves the output
    // variable unassigned.
    run->setTaskResult(KPTaskResult::Success);
    return KPTaskResult::Success;
}

RefPtr<Set> KPTask_LoadAccount::accessRequired() const
{
    // The set holds the expanded identifier: a stored "$id" that expands to "abc" requires access
    // to "abc". With no identifier there is nothing to name, so null is returned and perform()
    // reports the gap.
    String uid = accountID();
    if (uid.isEmpty())
        return nullptr;
    return Set::create({ Value(uid) });
}

RefPtr<KPVariableClass> KPTask_LoadAccount::primaryVariableType() const
{
    return KPVariableClass::variableClass(&KPCustomAccount::staticClass());
}

String KPTask_LoadAccount::mandatoryMessage() const
{
    return format("Can't load '%@' Account", { accountIDText() });
}

std::vector<String> KPTask_LoadAccount::dslStatementArguments() const
{
    std::vector<String> arguments;
    // The identifier becomes the first argument, quoted and with its macros kept, so the written
    // statement still expands them when it runs.
    if (String text = accountIDText(); !text.isEmpty())
        arguments.push_back(NSStringExtended::escapeAndQuote(text));
    // The base returns its list by value and the loop keeps that temporary alive, so its strings
    // can be moved out.
    for (auto& argument : KPTask::dslStatementArguments())
        arguments.push_back(std::move(argument));
    return arguments;
}

String KPTask_LoadAccount::description() const
{
    // A description that was set explicitly takes precedence over the generated one.
    if (descriptionSet())
        return KPTask::description();
    String uid = accountID();
    // For "$acc" and "abc" this reads "$acc = loadAccount(abc)", with the identifier unquoted,
    // unlike in the statement arguments.
    return format("%@ = %@(%@)", { outVariable(), taskFunctionName(), uid.isNull() ? String::empty() : uid });
}

String KPTask_LoadAccount::descriptionMarkup() const
{
    String uid = accountID();
    String text = format("Load %@ account and assign it to %@",
        { uid.isEmpty() ? taggedError(Value("UNSPECIFIED")) : taggedText(uid), taggedVariable(Value(outVariableTitle())) });
    if (!m_setupAccountIFNeeded)
        return text;
    // The title is only for display and falls back to the UID. A missing UID is marked as an error
    // even when a title is set, because the launch goes by the UID.
    String name = m_setupAccountActionTitle.isEmpty() ? m_setupAccountActionUID : m_setupAccountActionTitle;
    String action = m_setupAccountActionUID.isEmpty() ? taggedError(Value("\"UNSPECIFIED\"")) : taggedText(name);
    return text + format(". If required - setup account with %@ action", { action });
}
