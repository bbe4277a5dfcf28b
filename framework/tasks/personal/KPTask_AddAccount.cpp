/*
 * Registers a custom account with the shared account manager, or updates the one already stored
 * under the same UID, and supplies the task's form rows and its descriptive text. A run expands
 * the UID, looks it up, settles on a new or an existing account, then writes the sign-in settings
 * and saves the manager. Changing an existing account has to pass mayUpdate first. On the form
 * side, obtainPropertyDescriptors makes the task a delegate of three rows, and the two
 * propertyEditor methods answer their button taps and value changes.
 */
#include "tasks/personal/KPTask_AddAccount.h"

#include "engine/KPRuntimeActionContext.h"
#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyEditor.h"
#include "model/KPAction.h"
#include "model/KPCustomActionIcon.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Color.h"
#include "runtime/Format.h"
#include "services/KPCustomAccount.h"
#include "services/KPCustomAccountManager.h"
#include "tasks/flow/KPActionChooserField.h"
#include "tasks/personal/KPPersonalTaskSupport.h"
#include "ui/ViewController.h"

using namespace Orvex;

// The inherited alwaysPrompt row is relabelled instead of a new field being added, so
// updateExistingAccount reads the base's flag. It is off by default, which means a repeated run
// leaves a stored account as it is. The buttons shown on the two UID rows are the ones
// propertyEditorButtonTapped answers.
ORVEX_DEFINE_CLASS(KPTask_AddAccount,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Add/Update Account", .taskFunctionName = "addOrUpdateAccount", .isVoidTaskFunction = true,
        .takesInput = false });
    table.hide(KPTaskRows::inputOutput | KPTaskRows::defaultValue | KPTaskRows::mandatory);
    table.redescribe(KPPropertyRecipe("alwaysPrompt", "Update Existing Account", KPEditors::boolean(), KPPropertyRecipe::Advanced).withDefault(false));
    table.group();
    table.field<&KPTask_AddAccount::m_accountUID>("accountUID").expanded().form(
        "Account UID", KPEditors::text(nullptr, 2), KPPropertyRecipe::Mandatory);
    table.field<&KPTask_AddAccount::m_accountDisplayName>("accountDisplayName").form("Name", KPEditors::text(nullptr, 2));
    table.field<&KPTask_AddAccount::m_accountDisplayDescription>("accountDisplayDescription").form(
        "Description", KPEditors::text(nullptr, 2));
    table.field<&KPTask_AddAccount::m_accountActionIcon>("accountActionIcon").form("Icon", KPEditors::actionIcon(), 0, "KPActionIcon");
    table.field<&KPTask_AddAccount::m_accountAllowAuthentication>("accountAllowAuthentication").form(
        "Allow Authentication", KPEditors::boolean());
    table.group("Sign-In Action");
    table.field<&KPTask_AddAccount::m_accountSignInActionUID>("accountSignInActionUID").form(
        "UID", KPEditors::text(nullptr, 0).showButton());
    table.field<&KPTask_AddAccount::m_accountSignInActionTitle>("accountSignInActionTitle").form("Title", KPEditors::text(nullptr, 0));
    table.group("Sign-Out Action");
    table.field<&KPTask_AddAccount::m_accountSignOutActionUID>("accountSignOutActionUID").form(
        "UID", KPEditors::text(nullptr, 0).showButton());
    table.field<&KPTask_AddAccount::m_accountSignOutActionTitle>("accountSignOutActionTitle").form("Title", KPEditors::text(nullptr, 0));
    table.group("Signed-In");
    table.field<&KPTask_AddAccount::m_accountSignedInUser>("accountSignedInUser").form("User", KPEditors::text("property", 0));
    table.field<&KPTask_AddAccount::m_accountSignedInCondition>("accountSignedInCondition").form(
        "Condition", KPEditors::text(nullptr, 0)))

RefPtr<KPActionIcon> KPTask_AddAccount::defaultActionIcon()
{
    // Built on the first call and shared by later ones.
    static const RefPtr<KPActionIcon> icon = KPCustomActionIcon::iconWithFileName(
        "706-cloud.png", Color::create(1.0 / 3, 1.0 / 3, 1.0 / 3, 1), Color::create(0.9, 0.9, 0.9, 1));
    return icon;
}

KPTaskResult KPTask_AddAccount::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    // Without a run context there is nowhere to record a result, so the failure is only returned.
    RefPtr<KPRuntimeActionContext> run(keepRunContext(context));
    if (!run)
        return KPTaskResult::Failed;
    // The check is made on the expanded text, because a macro can come out empty even though
    // isValid accepted the raw field.
    String uid = run->expandMacro(m_accountUID, true);
    if (uid.isEmpty()) {
        showMessageWithTitleAndWait(displayTitle(), "Unable to add or update account. Account UID is not specified.");
        run->setTaskResult(KPTaskResult::Failed);
        return KPTaskResult::Failed;
    }
    auto manager = KPCustomAccountManager::customInstance();
    RefPtr<KPAccount> existing = manager->accountByID(uid);
    RefPtr<KPCustomAccount> account;
    if (existing) {
        // A run variable holding the number 1 asks for a separate account even when the UID is
        // taken, and it is tested before the update setting.
        Value force = run->valueForVariable(forceNewAccountVariable);
        if (force.isNumber() && force.doubleValue() == 1) {
            String fresh;
            // The null test lets the first candidate be built before anything is looked up. With
            // "work" and "work1" both taken, the loop tries "work1", then "work2", and stops
            // there.
            for (int64_t counter = 1; fresh.isNull() || manager->accountByID(fresh); ++counter)
                fresh = uid + String::number(counter);
            // The account variable is still null on this path, so the creation block further down
            // makes the account under the new UID.
            uid = fresh;
            existing = nullptr;
        } else if (!updateExistingAccount()) {
            // A stored account that the task is not set to update is no error: the run succeeds
            // and nothing is changed or saved.
            run->setTaskResult(KPTaskResult::Success);
            return KPTaskResult::Success;
        } else {
            account = RefPtr<KPCustomAccount>(dynamic_cast<KPCustomAccount*>(existing.get()));
            // An account that is not a custom one gives null from the cast and is refused before
            // mayUpdate can put a question to the person.
            if (!account || !mayUpdate(*run, *account)) {
                KPPersonalTaskSupport::failWithMessage(*this, *run,
                    format("Unable to update account '%@'. It was added by another action.", { uid }));
                return KPTaskResult::Failed;
            }
            // An empty name keeps the account's present one, whereas the description below is
            // replaced even by empty text.
            if (!m_accountDisplayName.isEmpty())
                account->setDisplayName(m_accountDisplayName);
            account->setDisplayDescription(m_accountDisplayDescription.isNull() ? String::empty() : m_accountDisplayDescription);
        }
    }
    // Still null when the UID was free or a fresh one was made up; an account being updated skips
    // this block.
    if (!account) {
        account = make<KPCustomAccount>();
        account->initWithId(uid, m_accountDisplayName, m_accountDisplayDescription, nullptr);
        // The owner recorded here is what mayUpdate compares on later runs. A task run alone has
        // no action, so no owner is set.
        if (RefPtr<KPAction> owner = KPPersonalTaskSupport::runAction(*run))
            account->setOwnerActionUID(owner->uid());
        manager->addAccount(account);
    }
    // New and updated accounts both take their settings here, before the save, so that the save
    // includes them.
    applySettings(*account);
    manager->save();
    run->setTaskResult(KPTaskResult::Success);
    return KPTaskResult::Success;
}

bool KPTask_AddAccount::mayUpdate(KPRuntimeActionContext& run, const KPCustomAccount& account)
{
    // The creating action is recognised first and is not asked anything. The test for an empty
    // owner UID keeps an action with an empty UID from matching an account without an owner.
    RefPtr<KPAction> action = KPPersonalTaskSupport::runAction(run);
    if (action && !account.ownerActionUID().isEmpty() && action->uid() == account.ownerActionUID())
        return true;
    // Any other action replaces the account's sign-in actions and rule only with the account granted and
    // the person's consent: a shared or imported action must not take over another's account.
    if (!KPPersonalTaskSupport::accessGranted(run, Value(account.id())))
        return false;
    // Where no question can be shown the answer is NO, so the update is then refused.
    return KPPersonalTaskSupport::askYesNo(*this,
        format("Allow this action to change the account '%@' and the actions that sign in to it?", { account.displayName() }));
}

// Copies the fields as they were typed, without expanding macros. An update therefore also clears
// a setting whose field is now blank.
void KPTask_AddAccount::applySettings(KPCustomAccount& account) const
{
    account.setAllowAuthentication(m_accountAllowAuthentication);
    account.setSignInActionUID(m_accountSignInActionUID);
    account.setSignOutActionUID(m_accountSignOutActionUID);
    account.setSignedInUserProperty(m_accountSignedInUser);
    account.setSignedInCondition(m_accountSignedInCondition);
    // The account receives a clone, so it does not share the task's own icon object; a task
    // without an icon passes null.
    account.setActionIcon(m_accountActionIcon ? RefPtr<KPActionIcon>(dynamic_cast<KPActionIcon*>(m_accountActionIcon->clone().get())) : nullptr);
}

String KPTask_AddAccount::descriptionMarkup() const
{
    // The name is preferred for display, but a missing UID shows the error mark even when a name
    // is given, since the task cannot run without a UID.
    String name = m_accountDisplayName.isEmpty() ? m_accountUID : m_accountDisplayName;
    String part = m_accountUID.isEmpty() ? taggedError(Value("UNSPECIFIED")) : taggedProp(Value(name));
    String text = format("Add%@ %@ account", { String(updateExistingAccount() ? "/update" : ""), part });
    if (!m_accountAllowAuthentication)
        return text;
    // An action without a UID is marked as an error; one with a UID but no title is shown by its
    // UID.
    auto actionPart = [](const String& uid, const String& title) {
        return uid.isEmpty() ? taggedError(Value("UNSPECIFIED")) : taggedProp(Value(title.isEmpty() ? uid : title));
    };
    return text + format(", which allows authentication with sign-in %@ and sign-out %@ actions",
        { actionPart(m_accountSignInActionUID, m_accountSignInActionTitle), actionPart(m_accountSignOutActionUID, m_accountSignOutActionTitle) });
}

void KPTask_AddAccount::obtainPropertyDescriptors()
{
    // The base call comes first because the lookups below need the descriptors to exist.
    KPTask::obtainPropertyDescriptors();
    for (const char* name : { "accountAllowAuthentication", "accountSignInActionUID", "accountSignOutActionUID" }) {
        if (auto descriptor = propertyDescriptorByName(name)) {
            if (auto editor = descriptor->propertyEditor())
                editor->addDelegate(this);
        }
    }
}

void KPTask_AddAccount::propertyEditorButtonTapped(KPPropertyEditor&, Object*, KPPropertyDescriptor& descriptor, Object* editor)
{
    // The chooser needs a screen to open on, so a tap from anything but a view controller is
    // ignored. Each button names a pair of rows, one for the UID and one for the title.
    auto* screen = dynamic_cast<ViewController*>(editor);
    if (screen && descriptor.name() == "accountSignInActionUID")
        KPActionChooserField::chooseIntoRows(*this, *screen, "accountSignInActionUID", "accountSignInActionTitle");
    else if (screen && descriptor.name() == "accountSignOutActionUID")
        KPActionChooserField::chooseIntoRows(*this, *screen, "accountSignOutActionUID", "accountSignOutActionTitle");
}

void KPTask_AddAccount::propertyEditorPropertyValueChanged(
    KPPropertyEditor&, KPPropertyDescriptor& descriptor, const Value& value, Object*)
{
    // The task is a delegate of the two UID rows as well, and edits there must not alter which
    // rows are mandatory.
    if (descriptor.name() != "accountAllowAuthentication")
        return;
    for (const char* name : { "accountSignInActionUID", "accountSignOutActionUID", "accountSignedInUser" }) {
        if (auto dependent = propertyDescriptorByName(name))
            dependent->setMandatory(value.boolValue());
    }
}
