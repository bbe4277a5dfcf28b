/*
 * Tests user-defined accounts and their manager: which fields are stored, where property values
 * go, when an account counts as signed in, and how signing in and out runs actions. Account
 * records go to the user defaults while property values go to the keychain, and the tests read
 * both stores directly to check the split. For sign-in, the queued run is taken from the performer
 * and its end is reported by hand, so no action is really performed.
 */
#include "defaults/UserDefaults.h"
#include "engine/KPActionPerformer.h"
#include "engine/KPActionPerformerDelegate.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPActionIcon.h"
#include "model/KPSerializer.h"
#include "notify/NotificationCenter.h"
#include "runtime/Set.h"
#include "services/KPCustomAccount.h"
#include "services/KPCustomAccountManager.h"
#include "support/TestSupport.h"
#include "ui/AlertController.h"
#include "ui/ScriptedPresenter.h"
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace Orvex;
namespace fs = std::filesystem;

namespace {

// The name is empty by default, in which case the account shows its identifier.
RefPtr<KPCustomAccount> customAccount(const char* id, const char* name = "")
{
    auto account = make<KPCustomAccount>();
    account->initWithId(id, name, {}, nullptr);
    return account;
}

class AccountTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The root must be set before the index is loaded. The data source is shared by the tests,
        // so it has to be loaded again for each new folder.
        setenv("ORVEX_HOME", m_root.path().c_str(), 1);
        KPActionDataSource::dataSource()->loadActionIndex(true);
    }
    void TearDown() override
    {
        // Runs what is still queued while the presenter and the data root are in place, so nothing
        // is left over for the next test.
        while (RunLoop::main().runOnce()) { }
        Presenter::setCurrent(nullptr);
        unsetenv("ORVEX_HOME");
    }
    // Reads the stored entry without going through an account, to see what was really written.
    static String keychain(const String& key) { return KPCustomAccountManager::getKeychainString(key); }

    OrvexTest::TemporaryDirectory m_root;
};

TEST_F(AccountTest, RecordsKeepTheirKeysAndTheListSurvivesAReload)
{
    auto plain = KPAccount::accountWithId(
        "base", "", {}, KPActionIcon::iconWithFileName("888-checkmark.png", KPActionIconTypeGlyph));
    EXPECT_EQ(plain->displayName(), "base") << "an empty name shows the identifier";
    // The empty name is stored as it is; the identifier is only used for display.
    EXPECT_EQ(OrvexTest::keysOf(*plain->store({})), (std::vector<String> { "$class$", "id", "displayName", "actionIcon" }));

    auto account = customAccount("a1", "Work Mail");
    account->setActionIcon(KPActionIcon::iconWithFileName("888-checkmark.png", KPActionIconTypeGlyph));
    account->setDisplayDescription("IMAP");
    account->setAllowAuthentication(true);
    account->setSignInActionUID("signin");
    account->setSignedInUserProperty("user");
    // Fields that were not set, such as the sign-out action and the signed-in condition, leave no
    // key in the record.
    EXPECT_EQ(OrvexTest::keysOf(*account->store({})),
        (std::vector<String> { "$class$", "id", "displayName", "displayDescription", "actionIcon",
            "allowAuthentication", "signInActionUID", "signedInUserProperty" }));

    auto manager = make<KPCustomAccountManager>();
    EXPECT_TRUE(manager->addAccount(account));
    EXPECT_TRUE(manager->addAccount(customAccount("a2")));
    // Taken before the duplicate is offered, so that the stored list can be compared with it
    // afterwards.
    auto stored = KPCustomAccountManager::userDefaults()->objectForKey(KPCustomAccountManager::accountsKey);
    // Has the identifier of the first account and another name. It must be refused, and the first
    // object must stay in place.
    auto other = customAccount("a1", "Impostor");
    EXPECT_FALSE(manager->addAccount(other));
    EXPECT_EQ(manager->accountByID("a1").get(), account.get());
    EXPECT_EQ(KPCustomAccountManager::userDefaults()->objectForKey(KPCustomAccountManager::accountsKey), stored)
        << "the stored list is unchanged";

    // Another process loads the same accounts.
    auto loaded = make<KPCustomAccountManager>();
    // A second manager has nothing in memory, so what it finds must have come from the stored
    // list, which `addAccount` wrote without a call to `save`.
    loaded->load();
    ASSERT_EQ(loaded->accounts().size(), 2u);
    auto* again = dynamic_cast<KPCustomAccount*>(loaded->accountByID("a1").get());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->displayName(), "Work Mail");
    EXPECT_EQ(again->displayDescription(), "IMAP");
    EXPECT_TRUE(again->allowAuthentication());
    EXPECT_EQ(again->signInActionUID(), "signin");
    EXPECT_EQ(again->signedInUserProperty(), "user");
    EXPECT_EQ(again->actionIcon()->fileName(), "888-checkmark.png");
    // The accounts come back in the order in which they were added.
    EXPECT_EQ(loaded->accounts()[1]->id(), "a2");
}

TEST_F(AccountTest, PropertiesLiveInTheKeychainOnly)
{
    auto manager = make<KPCustomAccountManager>();
    auto account = customAccount("a1");
    manager->addAccount(account);

    // One property is written through the generic value and the other through the account's
    // subscript, to show that both ways reach the same store. The entry's key joins the account
    // and the property: a1 and user give orvex.customAccount[a1][user].
    Value(account).setValueForKey(Value("alice@example.com"), "user");
    (*account).setObjectForKeyedSubscript(Value("s3cr3t-t0ken"), "token");
    EXPECT_EQ(keychain("orvex.customAccount[a1][user]"), "alice@example.com");
    EXPECT_EQ(Value(account).valueForKey("token"), Value("s3cr3t-t0ken"));
    EXPECT_TRUE(account->propertyList()->contains("user"));
    EXPECT_TRUE(account->propertyList()->contains("token"));

    // Only texts are properties.
    account->setObjectForKeyedSubscript(Value(42), "user");
    // The number is ignored: it neither replaces the text nor removes it.
    EXPECT_EQ(keychain("orvex.customAccount[a1][user]"), "alice@example.com");

    // A nil value deletes the entry and also takes the name off the property list, which then
    // holds just "token".
    account->setObjectForKeyedSubscript(Value(), "user");
    EXPECT_TRUE(keychain("orvex.customAccount[a1][user]").isNull());
    EXPECT_EQ(keychain("orvex.customAccount[a1][$$propertyList$$]"), "token");

    // Nothing secret in the account's stored list, and the keychain file is the user's alone.
    manager->save();
    auto stored = KPCustomAccountManager::userDefaults()->objectForKey(KPCustomAccountManager::accountsKey);
    EXPECT_FALSE(stored.description().contains("s3cr3t"));
    struct stat status { };
    // The mode is meaningful only if the call worked, so a failure ends the test here.
    ASSERT_EQ(::stat((m_root.path() / "Keychain" / "secrets.json").c_str(), &status), 0);
    // The mask drops the file type bits; 0600 means that the owner may read and write and others
    // may do nothing.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    // Removing the account also has to clear its keychain entries, including the list of property
    // names; otherwise a later account with the same identifier would find them.
    manager->removeAccount(account);
    EXPECT_TRUE(keychain("orvex.customAccount[a1][token]").isNull());
    EXPECT_TRUE(keychain("orvex.customAccount[a1][$$propertyList$$]").isNull());
    EXPECT_TRUE(manager->accounts().empty());
}

TEST_F(AccountTest, SignedInByConditionOrByTheUserProperty)
{
    // A null user stands for a property that is not there, as opposed to one with an empty text.
    // Neither counts as signed in.
    struct Case {
        const char* condition;
        const char* userProperty;
        const char* user;
        bool authenticated;
    };
    // Without a condition the named property decides, and with no property named the answer is
    // false. With a condition, that alone decides: "alice" begins with "al" and the level is "2",
    // so the fifth case is true. The last condition cannot be parsed and gives false, although its
    // property is filled.
    const Case cases[] = {
        { "", "user", "alice", true },
        { "", "user", "", false },
        { "", "user", nullptr, false },
        { "", "", "alice", false },
        { "user BEGINSWITH 'al' AND level == '2'", "", "alice", true },
        { "user BEGINSWITH 'bo'", "", "alice", false },
        { "user ==", "user", "alice", false },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.condition);
        auto account = customAccount("a1");
        account->setSignedInCondition(testCase.condition);
        account->setSignedInUserProperty(testCase.userProperty);
        // The rounds share one identifier and so the same keychain entries. The user is therefore
        // written or deleted every time, or the value of the round before would remain.
        account->setObjectForKeyedSubscript(testCase.user ? Value(testCase.user) : Value(), "user");
        account->setObjectForKeyedSubscript(Value("2"), "level");
        EXPECT_EQ(account->authenticated(), testCase.authenticated);
    }
}

TEST_F(AccountTest, SignInAndOutRunTheChosenActions)
{
    auto presenter = ScriptedPresenter::create();
    Presenter::setCurrent(presenter);
    auto store = KPActionDataSource::dataSource();
    auto signInAction = KPAction::actionWithUid("9A8B7C6D-5E4F-4321-9876-543210FEDCBA", "Sign In", nullptr, -1);
    // The account names this action by its short identifier and the sign-out action by its full
    // one, so both kinds of lookup are used.
    signInAction->setShortUID("mailsignin");
    store->addAction(signInAction, nullptr);
    auto signOutAction = KPAction::actionWithUid("8B7C6D5E-4F30-4210-8765-43210FEDCBA9", "Sign Out", nullptr, -1);
    store->addAction(signOutAction, nullptr);

    auto account = customAccount("a1", "Work Mail");
    account->setSignInActionUID("mailsignin");
    account->setSignOutActionUID("8B7C6D5E-4F30-4210-8765-43210FEDCBA9");
    std::vector<std::string> announced;
    std::vector<NotificationObserver> observers;
    for (const char* name : { NOTIFICATION_ACCOUNT_SIGNED_IN, NOTIFICATION_ACCOUNT_SIGNED_OUT }) {
        // Observes this one account, so announcements about others would not be recorded.
        observers.push_back(NotificationCenter::defaultCenter().addObserver(
            name, [&](const Notification& notification) { announced.push_back(notification.name().utf8()); }, account));
    }
    auto performer = KPActionPerformer::actionPerformer();
    // The performer is shared, so runs left from earlier are thrown away to make the counts below
    // exact.
    performer->takeQueuedRuns();

    struct Case {
        bool signIn;
        int64_t result;
        std::vector<std::string> expected;
    };
    // A result of 0 means success and is announced; 1 and 2 stand for runs that did not succeed
    // and must stay silent.
    const Case cases[] = {
        { true, 0, { NOTIFICATION_ACCOUNT_SIGNED_IN } },
        { false, 0, { NOTIFICATION_ACCOUNT_SIGNED_OUT } },
        { true, 1, {} },
        { false, 2, {} },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(std::to_string(testCase.signIn) + " " + std::to_string(testCase.result));
        if (testCase.signIn)
            account->signIn(nullptr);
        else
            account->signOut(nullptr);
        // Takes the run out of the queue instead of letting it start, so the test decides how it
        // ends.
        auto runs = performer->takeQueuedRuns();
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(dynamic_cast<KPAction*>(runs[0].action.get())->name(), testCase.signIn ? "Sign In" : "Sign Out");
        EXPECT_EQ(runs[0].arguments->get("orvex-ask"), Value("NO"));
        // The action is told which account it works for through this argument.
        EXPECT_EQ(runs[0].arguments->get("action_in"), Value("a1"));
        // Plays the part of the performer: the run's delegate gets the chosen result and decides
        // whether to announce anything.
        dynamic_cast<KPActionPerformerDelegate*>(runs[0].delegate.get())->performEnded(nullptr, testCase.result);
        while (RunLoop::main().runOnce()) { }
        // Compares the list and empties it in one step, so each case starts without the
        // announcements of the last.
        EXPECT_EQ(std::exchange(announced, {}), testCase.expected);
    }

    // A catalogue action is found by its short identifier too.
    account->setSignInActionUID("helloworld");
    account->signIn(nullptr);
    auto fromCatalogue = performer->takeQueuedRuns();
    ASSERT_EQ(fromCatalogue.size(), 1u);
    EXPECT_EQ(dynamic_cast<KPAction*>(fromCatalogue[0].action.get())->name(), "Hello World");

    // Queued first, because the alert about the missing action needs an answer as soon as it
    // appears.
    presenter->tapActionWithTitle("OK");
    account->setSignOutActionUID("nothing-like-it");
    account->signOut(nullptr);
    // An identifier that matches no action must not queue a run; the user gets an alert with the
    // account's name as its title.
    EXPECT_TRUE(performer->takeQueuedRuns().empty());
    // The alert comes up through the run loop, so it is awaited before it is read.
    RunLoop::main().runUntil([&] { return !presenter->presentedAlerts().empty(); }, std::chrono::seconds(5));
    ASSERT_EQ(presenter->presentedAlerts().size(), 1u);
    EXPECT_EQ(presenter->presentedAlerts()[0]->title(), "Work Mail");
    EXPECT_EQ(presenter->presentedAlerts()[0]->message(), "Unable to find sign-out action");
}

} // namespace
