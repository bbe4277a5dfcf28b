/*
 * Runs the tasks that add, update and load custom accounts, and checks the accounts they leave
 * behind, who may touch them and how a load expands into a set-up step. Tasks are wrapped in an
 * action that carries a list of granted identifiers, then run, and the outcome is compared with
 * the shared account manager or with the list that a fresh manager loads. Because that manager
 * outlives a test, the fixture empties it before and after. An account remembers the action that
 * made it, so the identifier of the running action matters as much as its grants.
 */
#include "PersonalTaskSupport.h"
#include "engine/KPTasks.h"
#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyEditor.h"
#include "runtime/Array.h"
#include "runtime/Set.h"
#include "services/KPCustomAccount.h"
#include "services/KPCustomAccountManager.h"
#include "tasks/flow/KPTask_If.h"
#include "tasks/flow/KPTask_LaunchAction.h"
#include "tasks/personal/KPTask_AddAccount.h"
#include "tasks/personal/KPTask_LoadAccount.h"
#include "text/AttributedString.h"

using namespace Orvex;
using namespace OrvexTest;
using namespace PersonalTest;

namespace {

class AccountTaskTest : public PersonalTaskTest {
public:
    AccountTaskTest() { removeAccounts(); }
    // Cleaning up at both ends keeps a test independent of accounts left by earlier code and
    // leaves none for later tests.
    ~AccountTaskTest() override { removeAccounts(); }

    static void removeAccounts()
    {
        auto manager = KPCustomAccountManager::customInstance();
        for (const auto& account : manager->accounts())
            manager->removeAccount(account);
    }
    static RefPtr<KPCustomAccount> account(const char* id)
    {
        // The manager returns a more general type. The cast gives null both for an unknown
        // identifier and for another kind of account, and the new reference is taken while the
        // found one is still held.
        auto found = KPCustomAccountManager::customInstance()->accountByID(id);
        return RefPtr<KPCustomAccount>(dynamic_cast<KPCustomAccount*>(found.get()));
    }
    // The identifiers of the accounts as a fresh manager loads them from the stored list.
    static std::vector<String> storedIds()
    {
        // A separate manager that loads for itself shows what was really stored; the shared
        // instance could answer from memory.
        auto manager = make<KPCustomAccountManager>();
        manager->load();
        std::vector<String> ids;
        for (const auto& each : manager->accounts())
            ids.push_back(each->id());
        // Sorted by UTF-8 bytes so that the expectations do not depend on the order in which
        // accounts are stored.
        std::sort(ids.begin(), ids.end(), [](const String& a, const String& b) { return a.utf8() < b.utf8(); });
        return ids;
    }
    // Fills in everything but a display name and a sign-out action; tests rely on both gaps. The
    // $(who) in the sign-in identifier has no variable behind it and must come out unchanged.
    static RefPtr<KPTask_AddAccount> addTask(const char* id)
    {
        auto task = KPTask::newTask<KPTask_AddAccount>(1);
        task->setAccountUID(id);
        task->setAccountDisplayDescription("Mail server");
        task->setAccountAllowAuthentication(true);
        task->setAccountSignInActionUID("sign-in-$(who)");
        task->setAccountSignedInCondition("user != nil");
        return task;
    }
    // An action other than the one the runs of `runTasks` perform, granted the account when one is named.
    static RefPtr<KPAction> otherAction(const std::vector<RefPtr<KPTask>>& tasks, const char* id = nullptr)
    {
        auto action = grantedAction(tasks);
        // A fixed identifier different from the one used by runTasks makes this action a stranger
        // to accounts created there.
        action->setUid("0D9A1E52-3B7C-4F18-A6E2-77C1B0F4D3A9");
        // Without an identifier the action keeps the grants that grantedAction gave it, which do
        // not cover the account.
        if (id)
            action->setAccessGranted(Array::create({ Value(2), Value(3), Value(4), Value(id) }));
        return action;
    }
    // Unlike otherAction, this keeps the action's own identifier and just adds the account to its
    // grants.
    static RefPtr<KPAction> grantedAccount(const std::vector<RefPtr<KPTask>>& tasks, const char* id)
    {
        auto action = grantedAction(tasks);
        action->setAccessGranted(Array::create({ Value(2), Value(3), Value(4), Value(id) }));
        return action;
    }
};

using Ids = std::vector<String>;

TEST_F(AccountTaskTest, AddKeepAndForceNew)
{
    auto add = addTask("mail");
    auto created = runTasks({ add });
    ASSERT_EQ(created->outcome.result, KPTaskResult::Success);
    auto mail = account("mail");
    ASSERT_TRUE(mail);
    // No display name was set, so the account takes its identifier as its name.
    EXPECT_EQ(mail->displayName(), String("mail"));
    EXPECT_EQ(mail->displayDescription(), String("Mail server"));
    EXPECT_TRUE(mail->allowAuthentication());
    EXPECT_EQ(mail->signInActionUID(), String("sign-in-$(who)")) << "stored as typed";
    EXPECT_EQ(mail->signedInCondition(), String("user != nil"));
    EXPECT_EQ(storedIds(), (Ids { "mail" }));

    // Present and not to be updated: left alone.
    auto other = addTask("mail");
    // The task differs in its description alone and does not ask for an update, so it succeeds
    // without changing anything.
    other->setAccountDisplayDescription("Changed");
    EXPECT_EQ(runTasks({ other })->outcome.result, KPTaskResult::Success);
    EXPECT_EQ(account("mail")->displayDescription(), String("Mail server"));

    // A null name means that the value must not force a new account.
    struct Case {
        Value force;
        const char* made;
    };
    // The accounts made earlier in the loop remain. With "mail" present, 1 makes "mail1"; true
    // then finds that taken and makes "mail2". The text "1" and the number 2 do not count as true
    // here, so the number of accounts stays at three.
    const Case cases[] = { { Value(1), "mail1" }, { Value(true), "mail2" }, { Value("1"), nullptr }, { Value(2), nullptr } };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.force.description().utf8());
        size_t before = storedIds().size();
        // The variable has to be set by a task ahead of the add, since the add reads it during the
        // run.
        runTasks({ setVariables({ { KPTask_AddAccount::forceNewAccountVariable, testCase.force } }), addTask("mail") });
        EXPECT_EQ(storedIds().size(), before + (testCase.made ? 1 : 0));
        if (testCase.made)
            EXPECT_TRUE(account(testCase.made));
    }
    EXPECT_EQ(storedIds(), (Ids { "mail", "mail1", "mail2" }));

    // Without an identifier the task is invalid and its run fails, yet it can still describe
    // itself, with UNSPECIFIED in place of the missing text.
    auto unnamed = KPTask::newTask<KPTask_AddAccount>(1);
    EXPECT_FALSE(unnamed->isValid());
    auto empty = runTasks({ unnamed });
    EXPECT_EQ(empty->outcome.result, KPTaskResult::Failed);
    EXPECT_EQ(unnamed->attributedDescription()->string(), String("Add UNSPECIFIED account"));
    EXPECT_EQ(add->attributedDescription()->string(),
        String("Add mail account, which allows authentication with sign-in sign-in-$(who) and sign-out UNSPECIFIED actions"));
}

// Only the action that made an account changes it freely; another needs the account granted and a Yes.
TEST_F(AccountTaskTest, UpdateBelongsToTheCreatingAction)
{
    ASSERT_EQ(runTasks({ addTask("mail") })->outcome.result, KPTaskResult::Success);

    auto update = addTask("mail");
    // This is what allows a present account to be changed; the previous test leaves it unset and
    // the account stays as it was.
    update->setAlwaysPrompt(true);
    update->setAccountDisplayDescription(String());
    update->setAccountSignInActionUID("new-sign-in");
    ASSERT_EQ(runTasks({ update })->outcome.result, KPTaskResult::Success);
    EXPECT_EQ(account("mail")->displayName(), String("mail")) << "an empty name keeps the name";
    EXPECT_EQ(account("mail")->displayDescription(), String("")) << "an empty description clears it";
    EXPECT_EQ(account("mail")->signInActionUID(), String("new-sign-in"));

    auto takeover = addTask("mail");
    takeover->setAlwaysPrompt(true);
    takeover->setAccountSignInActionUID("steal");
    // The action has neither made the account nor been granted it, so the run fails with a
    // message, and no answer is scripted because no question is expected.
    auto refused = run(otherAction({ takeover }));
    EXPECT_EQ(refused->outcome.result, KPTaskResult::Failed);
    EXPECT_EQ(refused->context->failMessage(), String("Unable to update account 'mail'. It was added by another action."));
    EXPECT_EQ(account("mail")->signInActionUID(), String("new-sign-in"));

    auto& presenter = scripted();
    // Answers are scripted before the run that meets them. The refusal takes two taps, No and then
    // OK; the acceptance below takes Yes alone.
    presenter.tapActionWithTitle("No");
    presenter.tapActionWithTitle("OK");
    // Now the account is granted, yet the grant alone does not permit the change: after No the
    // stored sign-in action must be the same as before.
    EXPECT_EQ(runOnThread(otherAction({ takeover }, "mail"))->outcome.result, KPTaskResult::Failed);
    EXPECT_EQ(account("mail")->signInActionUID(), String("new-sign-in"));
    presenter.tapActionWithTitle("Yes");
    EXPECT_EQ(runOnThread(otherAction({ takeover }, "mail"))->outcome.result, KPTaskResult::Success);
    EXPECT_EQ(account("mail")->signInActionUID(), String("steal"));
}

TEST_F(AccountTaskTest, LoadChecksTheIdentifierItLoads)
{
    // Two accounts exist, so a load refused for "work" fails for lack of a grant and not because
    // the account is absent.
    runTasks({ addTask("mail"), addTask("work") });
    auto load = KPTask::newTask<KPTask_LoadAccount>(1);
    // The identifier is an expression resolved during the run. Access must therefore be judged on
    // the resolved value, as the case with "work" below proves.
    load->setDefaultValue(Value("$(which)"));
    load->setOut("acc");
    auto loaded = run(grantedAccount({ setVariables({ { "which", Value("mail") } }), load }, "mail"));
    ASSERT_EQ(loaded->outcome.result, KPTaskResult::Success);
    EXPECT_EQ(loaded->variable("acc").as<KPCustomAccount>()->id(), String("mail"));

    // Granted mail, but the variable names another account by the time the task runs.
    auto other = run(grantedAccount({ setVariables({ { "which", Value("work") } }), load }, "mail"));
    EXPECT_EQ(other->outcome.result, KPTaskResult::Failed);
    EXPECT_TRUE(other->context->failMessage().contains("work")) << other->context->failMessage().utf8();
    EXPECT_FALSE(other->variable("acc"));

    // "gone" is granted so that the access check passes and just the absence is tested. An
    // optional load then succeeds and leaves the variable unset; a mandatory one fails.
    auto missing = run(grantedAccount({ setVariables({ { "which", Value("gone") } }), load }, "gone"));
    EXPECT_EQ(missing->outcome.result, KPTaskResult::Success);
    EXPECT_FALSE(missing->variable("acc"));
    load->setMandatory(true);
    auto mandatory = run(grantedAccount({ setVariables({ { "which", Value("gone") } }), load }, "gone"));
    EXPECT_EQ(mandatory->outcome.result, KPTaskResult::Failed);
    // The message quotes the expression as it was typed, not the value "gone" it resolved to.
    EXPECT_EQ(mandatory->context->failMessage(), String("Can't load '$(which)' Account"));
    EXPECT_EQ(load->description(), String("acc = loadAccount()"));
    EXPECT_EQ(load->dslStatementArguments().front(), String("\"$(which)\""));
}

TEST_F(AccountTaskTest, SetupExpansion)
{
    auto load = KPTask::newTask<KPTask_LoadAccount>(1);
    load->setDefaultValue(Value("mail"));
    load->setSetupAccountActionUID("setup-mail");
    auto context = KPRuntimeActionContext::initWithAction(nullptr);
    EXPECT_EQ(load->includeTasks(*context)->tasks()->count(), 0u) << "off: the task stays as it is";

    load->setSetupAccountIFNeeded(true);
    auto included = load->includeTasks(*context);
    auto block = included->tasks();
    // The expansion has two steps: load the account, then test what was loaded and set it up if
    // needed.
    ASSERT_EQ(block->count(), 2u);
    auto* first = block->at(0).as<KPTask_LoadAccount>();
    ASSERT_TRUE(first);
    // The inner load has the set-up flag off, or it would expand again. It is also optional, so
    // that a missing account reaches the condition instead of ending the run.
    EXPECT_FALSE(first->setupAccountIFNeeded());
    EXPECT_FALSE(first->mandatory());
    auto* condition = block->at(1).as<KPTask_If>();
    ASSERT_TRUE(condition);
    // With no output variable named, the condition refers to the loaded account as $out; once
    // "acc" is set below, that name takes its place.
    EXPECT_EQ(condition->expression(), String("$out == nil OR ($out.allowAuthentication == YES AND $out.authenticated == NO)"));
    auto inner = condition->subTasksForTask(nullptr);
    load->setOut("acc");
    auto namedBlock = load->includeTasks(*context);
    RefPtr<KPTask_If> named(namedBlock->tasks()->at(1).as<KPTask_If>());
    EXPECT_EQ(named->expression(), String("acc == nil OR (acc.allowAuthentication == YES AND acc.authenticated == NO)"));
    EXPECT_EQ(load->attributedDescription()->string(),
        String("Load \"mail\" account and assign it to acc. If required - setup account with \"setup-mail\" action"));

    // In a prepared run: a missing account launches the set-up action, a present one that is signed in
    // (here: one without sign-in) does not.
    (void)inner;
    // Counts the launches by task name in the recorder's list of performed tasks.
    auto launches = [](const RunResult& result) {
        return std::count(result.recorder.performed.begin(), result.recorder.performed.end(), String("Launch Action"));
    };
    // The fixture starts without accounts, so acc is nil, the first half of the condition holds
    // and the set-up action is launched once.
    auto missing = runPrepared(grantedAccount({ load }, "mail"));
    EXPECT_EQ(launches(*missing), 1);
    auto plain = addTask("mail");
    // With sign-in not allowed, acc exists and allowAuthentication is not YES, so both halves of
    // the condition are false and nothing is launched.
    plain->setAccountAllowAuthentication(false);
    runTasks({ plain });
    auto found = runPrepared(grantedAccount({ load }, "mail"));
    EXPECT_EQ(found->outcome.result, KPTaskResult::Success);
    EXPECT_EQ(launches(*found), 0);
    ASSERT_TRUE(found->variable("acc").as<KPCustomAccount>());
    EXPECT_EQ(found->variable("acc").as<KPCustomAccount>()->id(), String("mail"));
}

} // namespace

TEST(AccountTaskForm, AllowAuthenticationMakesTheSignInRowsMandatoryWhileTheFormIsOpen)
{
    // The rows whose mandatory state follows the flag. This test needs no fixture, as it neither
    // runs a task nor creates an account.
    const char* dependents[] = { "accountSignInActionUID", "accountSignOutActionUID", "accountSignedInUser" };
    // A task stored with the flag set starts with them optional: only a change in the form sets them.
    auto task = KPTask::newTask<KPTask_AddAccount>(1);
    task->setAccountAllowAuthentication(true);
    for (const char* name : dependents)
        EXPECT_FALSE(task->propertyDescriptorByName(name)->mandatory()) << name;

    auto flag = task->propertyDescriptorByName("accountAllowAuthentication");
    ASSERT_TRUE(flag);
    // True then false shows that the change works in both directions and leaves nothing mandatory
    // behind.
    for (bool on : { true, false }) {
        // Fires the editor's change notice directly, as an edit in the form would. Calling the
        // task's setter, as above, leaves the rows optional.
        flag->propertyEditor()->firePropertyValueChanged(*flag, Value(on), nullptr);
        for (const char* name : dependents)
            EXPECT_EQ(task->propertyDescriptorByName(name)->mandatory(), on) << name << " " << on;
    }
    // The identifier's own requirement does not depend on the flag, which is off by now.
    EXPECT_TRUE(task->propertyDescriptorByName("accountUID")->mandatory());
}
