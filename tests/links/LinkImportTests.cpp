// Actions from outside: action documents, the share inbox, and catalogue actions named by links. Each
// asks before anything is added.

#include "RouterTestSupport.h"
#include "services/KPSharedData.h"
#include "ui/AlertAction.h"
#include <filesystem>

using namespace Orvex;
using LinksTest::RouterTest;

namespace {

// An imported copy must not carry this uid.
constexpr const char* helloUID = "0B7E2A54-1C3D-4E5F-8A9B-0C1D2E3F4A5B";

String fixtureLink(const std::filesystem::path& path)
{
    return URL::fileURLWithPath(String(path.string()))->absoluteString();
}

// The constructor runs after RouterTest has been set up and the destructor before it is torn down,
// so both calls to synchronize happen while the base fixture is in place.
class LinkImport : public RouterTest {
public:
    LinkImport() { KPSharedData::sharedData()->synchronize(); }
    ~LinkImport() override { KPSharedData::sharedData()->synchronize(); }

    // The files are copied in behind the back of the shared data object, so it has to synchronize
    // afterwards to take note of them. copy_file throws when the name is already there, so clear
    // the inbox before using the same fixture twice.
    void fillInbox(const char* fixture)
    {
        std::filesystem::path inbox(KPSharedData::sharedDataFolder().utf8());
        for (const auto& entry : std::filesystem::directory_iterator(LinksTest::inboxFixture(fixture)))
            std::filesystem::copy_file(entry.path(), inbox / entry.path().filename());
        KPSharedData::sharedData()->synchronize();
    }
    // A missing list counts as 0, the same as an empty inbox.
    size_t inboxCount() { return KPSharedData::sharedDataFiles().value_or(std::vector<String> {}).size(); }

    // The titles keep the order of the alert's actions, which the tests compare. Without an alert
    // the list is empty.
    std::vector<String> lastAlertButtons() const
    {
        std::vector<String> titles;
        if (auto alert = m_presenter->lastAlert()) {
            for (const auto& action : alert->actions())
                titles.push_back(action->title());
        }
        return titles;
    }
};

} // namespace

TEST_F(LinkImport, AnActionDocumentIsImportedUnderNewIdentifiersOnceConfirmed)
{
    String link = fixtureLink(LinksTest::inboxFixture("action") / "Hello.action");
    // The answer is chosen before the link is routed, so that it is ready when the alert comes up.
    m_presenter->tapActionWithTitle("No");
    route(link);
    EXPECT_EQ(lastAlertMessage(), "Would you like to import action: 'Shared Hello'?");
    EXPECT_TRUE(m_support->installed.empty());

    // Importing the same document twice must give two separate actions, so the second import
    // neither replaces the first nor shares its uid.
    for (int i = 0; i < 2; ++i) {
        m_presenter->tapActionWithTitle("Yes");
        route(link);
    }
    ASSERT_EQ(m_support->installed.size(), 2u);
    auto* first = m_support->installed[0]->first().as<KPAction>();
    auto* second = m_support->installed[1]->first().as<KPAction>();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->uid(), helloUID);
    EXPECT_NE(first->uid(), second->uid());
    EXPECT_TRUE(first->promptToLaunch());

    m_presenter->tapActionWithTitle("No");
    // This call goes straight to the performer, so the test marks the queue as busy itself. The
    // wait ends when the import clears that mark, or after five seconds.
    m_performer->queue().setPerformInProgress(true);
    m_performer->importActionsForURL(URL::create(fixtureLink(std::filesystem::path(ORVEX_TEST_FIXTURES) / "callers" / "x-callback.actions")));
    RunLoop::main().runUntil([&] { return !m_performer->queue().performInProgress(); }, std::chrono::seconds(5));
    // With several actions in the document the question gives their number instead of a name.
    EXPECT_EQ(lastAlertMessage(), "Would you like to import 3 actions?");
}

TEST_F(LinkImport, ImportLinksReadOnlyHTTPSDocuments)
{
    // Another app must not make us read the person's files, nor a document anyone on the way could change.
    String file = fixtureLink(LinksTest::inboxFixture("action") / "Hello.action");
    // A file and a plain http address are both refused inside an import link, although the test
    // above imports the same file when its link is routed directly.
    for (String document : { file, String("http://127.0.0.1:9/hello.action") }) {
        String link = "orvex://importAction?orvex-url=" + document;
        m_presenter->tapActionWithTitle("OK");
        route(link);
        // The message shows the whole import link and not just the document's address.
        EXPECT_EQ(lastAlertMessage(), "Unable to import actions from URL: " + link);
    }
    EXPECT_TRUE(m_support->installed.empty());
}

TEST_F(LinkImport, TheInboxKeepsItsDocumentUntilTheImportIsConfirmed)
{
    // Only an action document that comes first is imported.
    fillInbox("mixed");
    // The mixed folder brings up no question at all, so there is no answer to prepare.
    m_performer->importActionsFromSharedData(KPSharedData::sharedData());
    EXPECT_TRUE(m_presenter->presentedAlerts().empty());
    // Empties the inbox so that the counts below concern the "action" fixture alone.
    KPSharedData::sharedData()->clear();

    fillInbox("action");
    m_presenter->tapActionWithTitle("No");
    m_performer->queue().setPerformInProgress(true);
    m_performer->importActionsFromSharedData(KPSharedData::sharedData());
    RunLoop::main().runUntil([&] { return !m_performer->queue().performInProgress(); }, std::chrono::seconds(5));
    // Declining keeps the document, so it can be offered again, and the second pass below works on
    // that same file.
    EXPECT_EQ(inboxCount(), 1u);

    m_presenter->tapActionWithTitle("Yes");
    m_performer->queue().setPerformInProgress(true);
    m_performer->importActionsFromSharedData(KPSharedData::sharedData());
    RunLoop::main().runUntil([&] { return !m_performer->queue().performInProgress(); }, std::chrono::seconds(5));
    EXPECT_EQ(inboxCount(), 0u);
    // One install after two passes shows that the declined one added nothing.
    EXPECT_EQ(m_support->installed.size(), 1u);
}

TEST_F(LinkImport, TheInstallQuestionAndItsSilentLaunch)
{
    auto action = KPAction::actionWithUid("8F1B2C3D-4E5F-4061-8273-94A5B6C7D8E9", "Catalogued", nullptr, 0);
    action->setDescription("From the catalogue");
    // The query carries a $uid of its own so that the test can see whether it reaches the
    // arguments of the run. The flag withAdd chooses between the default title and buttons and a
    // call that passes its own title and false.
    auto install = [&](const char* ask, bool withAdd) {
        auto query = Dictionary::create({ { "orvex-ask", ask }, { "$uid", ".." } });
        m_performer->queue().setPerformInProgress(true);
        if (withAdd)
            m_performer->installActionWithPrompt(action, query);
        else
            m_performer->installActionWithPrompt(action, query, "Launch/Install Action", false);
        RunLoop::main().runUntil([&] { return !m_performer->queue().performInProgress(); }, std::chrono::seconds(5));
    };

    // Only "no" skips the question here; the run does not count as a use.
    install("No", false);
    auto entries = queued();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]->arguments()->get("$trackUsage"), Value(false));
    // The $uid entry from the query has been dropped and did not become an argument.
    EXPECT_TRUE(entries[0]->arguments()->get("$uid").isNil());
    EXPECT_TRUE(m_presenter->presentedAlerts().empty());

    // "0" still brings up the question here, whereas "No" above launched without one.
    m_presenter->tapActionWithTitle("Install and Launch");
    install("0", false);
    EXPECT_EQ(lastAlertMessage(), "\"Catalogued\" (From the catalogue)");
    EXPECT_EQ(lastAlertButtons(), (std::vector<String> { "Cancel", "Launch", "Install", "Install and Launch" }));
    ASSERT_EQ(m_support->installedOne.size(), 1u);
    EXPECT_TRUE(m_support->installedOne[0].second);

    m_presenter->tapActionWithTitle("Cancel");
    install("0", true);
    // With the default arguments the title changes and a button for adding the action comes last.
    EXPECT_EQ(m_presenter->lastAlert()->title(), "Import Actions");
    EXPECT_EQ(lastAlertButtons().back(), "Add to My Actions");
    EXPECT_TRUE(queued().empty());
}

TEST_F(LinkImport, OpeningSharedDataOffersWhatFitsTheItems)
{
    // The store gets an action with the uid openWithAction before the links are opened. The "Yes"
    // pass below queues one entry, which holds the shared data under $openWithActionUserInfo.
    KPActionDataSource::dataSource()->addAction(KPAction::actionWithUid("openWithAction", "Open With", nullptr, 0), nullptr);
    fillInbox("links");
    m_presenter->tapActionWithTitle("Open Later");
    route("orvex://openSharedData");
    EXPECT_EQ(lastAlertButtons(), (std::vector<String> { "Yes", "No", "Open Later" }));
    // "Open Later" leaves the three files alone and queues nothing.
    EXPECT_EQ(inboxCount(), 3u);
    EXPECT_TRUE(queued().empty());

    // Nobody can answer: the inbox waits, and so does nothing else.
    Presenter::setCurrent(nullptr);
    route("orvex://openSharedData");
    EXPECT_EQ(inboxCount(), 3u);
    // The presenter is put back because the remaining steps answer alerts through it.
    Presenter::setCurrent(m_presenter);

    m_presenter->tapActionWithTitle("Yes");
    route("orvex://openSharedData");
    auto entries = queued();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0]->arguments()->get("$openWithActionUserInfo").as<KPSharedData>());
    // "Yes" keeps the files as well, since the queued entry refers to the shared data and has yet
    // to run.
    EXPECT_EQ(inboxCount(), 3u);

    KPSharedData::sharedData()->clear();
    fillInbox("images");
    m_presenter->tapActionWithTitle("No");
    route("orvex://openSharedData");
    // Images get a button for saving them that links did not get.
    EXPECT_EQ(lastAlertButtons(), (std::vector<String> { "Yes", "No", "Save to Local File Storage", "Open Later" }));
    // "No" empties the inbox, unlike "Open Later".
    EXPECT_EQ(inboxCount(), 0u);
}
