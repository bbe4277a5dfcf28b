#include "action/ActionOrvexSupport.h"
#include "action/ActionRequest.h"
#include "action/ActionViewController.h"
#include "engine/KPActionPerformer.h"
#include "engine/KPActionPerformerQueue.h"
#include "engine/KPTask.h"
#include "engine/KPURLHandler.h"
#include "runtime/ClassBuilder.h"
#include "engine/KPActionPerformerPlaceholder.h"
#include "runtime/Data.h"
#include "launcher/KPFavoritesChooser.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPActionEntry.h"
#include "runtime/Array.h"
#include "net/URL.h"
#include "notify/MemoryWarningMonitor.h"
#include "runtime/Log.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include "support/VirtualClock.h"
#include "runtime/Clock.h"
#include "runtime/Date.h"
#include "runtime/Dictionary.h"
#include "ui/ItemProvider.h"
#include <atomic>
#include <mutex>
#include "types/TypeIdentifiers.h"
#include "ui/AlertAction.h"
#include "ui/AlertController.h"
#include "ui/Presenter.h"
#include "ui/ScriptedPresenter.h"
#include <chrono>
#include <gtest/gtest.h>

using namespace Orvex;

namespace {

// Stands for the chooser screen, which lets queued runs start while it is on top, as asked.
class ChooserStandIn final : public ViewController, public KPActionPerformerHints {
    ORVEX_OBJECT(ChooserStandIn, ViewController)
public:
    bool allowActionPerformerPerformAction() const override { return true; }
};

// Keeps what the screen asked the chooser for, so that the test answers as the person would.
class RecordingChooser final : public KPFavoritesChooser {
public:
    // A plain screen stands for the chooser over the parent.
    RefPtr<ViewController> present(const RefPtr<ViewController>& parent, std::shared_ptr<KPFavoritesChooserDelegate> chosen,
        const KPFavoritesChooserOptions& given) override
    {
        delegate = std::move(chosen);
        options = given;
        return parent->presentViewController(shown, false) ? shown : nullptr;
    }
    std::shared_ptr<KPFavoritesChooserDelegate> delegate;
    KPFavoritesChooserOptions options;
    RefPtr<ViewController> shown { make<ChooserStandIn>() };
};

class ActionScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        presenter = ScriptedPresenter::create();
        Presenter::setCurrent(presenter);
        KPFavoritesChooser::setChooser(chooser);
        request->addAttachment({ { kUTTypeUTF8PlainText, kUTTypePlainText }, Value("hello"), {} });
        ASSERT_TRUE(presenter->rootViewController()->presentViewController(screen, false));
        ASSERT_TRUE(screen->showChooser());
        ASSERT_TRUE(chooser->delegate);
    }
    void TearDown() override
    {
        KPFavoritesChooser::setChooser(nullptr);
        Presenter::setCurrent(nullptr);
    }
    RefPtr<KPAction> catalogueAction(const char* name)
    {
        for (const auto& action : request->offeredDirectoryActions()) {
            if (action->displayName() == name)
                return action;
        }
        return nullptr;
    }
    std::vector<std::string> alertButtons() const
    {
        std::vector<std::string> titles;
        if (auto alert = presenter->lastAlert()) {
            for (const auto& action : alert->actions())
                titles.push_back(action->title().utf8());
        }
        return titles;
    }
    bool runUntil(const std::function<bool()>& condition)
    {
        return RunLoop::main().runUntil(condition, std::chrono::seconds(10));
    }
    static bool storeHolds(const char* name)
    {
        RefPtr<Array> entries = KPActionDataSource::dataSource()->allActionEntries();
        for (const auto& element : entries ? *entries : *Array::create()) {
            auto* entry = element.as<KPActionEntry>();
            RefPtr<KPActionBase> action = entry ? entry->action() : nullptr;
            if (action && action->displayName() == name)
                return true;
        }
        return false;
    }

    OrvexTest::TemporaryDirectory home;
    OrvexTest::ScopedEnvironment root { "ORVEX_HOME", home.path().string() };
    RefPtr<ScriptedPresenter> presenter;
    RefPtr<RecordingChooser> chooser { make<RecordingChooser>() };
    RefPtr<ActionRequest> request { make<ActionRequest>() };
    RefPtr<ActionViewController> screen { make<ActionViewController>(request) };
};

} // namespace

ORVEX_DEFINE_CLASS(ChooserStandIn)

// The chooser offers what takes the items' types, reports at once inside the extension and lets the
// chosen run start over it; a catalogue action asks first, and Cancel leaves the chooser for another
// choice; Install adds a copy to the store without running it.
TEST_F(ActionScreen, ACatalogueActionAsksWhetherToLaunchOrInstallIt)
{
    ASSERT_TRUE(chooser->options.utis);
    EXPECT_EQ(*chooser->options.utis, (std::vector<String> { kUTTypeUTF8PlainText, kUTTypePlainText }));
    EXPECT_FALSE(chooser->options.previewAvailable);
    EXPECT_TRUE(chooser->options.allowActionPerformerPerformAction);
    EXPECT_TRUE(chooser->options.inExtension);

    auto action = catalogueAction("Show Shared Text");
    ASSERT_TRUE(action);
    chooser->delegate->favoriteChosen(action, true);
    // The question comes once the input has loaded.
    ASSERT_TRUE(runUntil([&] { return presenter->lastAlert() != nullptr; }));
    EXPECT_EQ(presenter->lastAlert()->title(), "Show Shared Text");
    EXPECT_EQ(presenter->lastAlert()->message(), action->description());
    EXPECT_EQ(alertButtons(), (std::vector<std::string> { "Cancel", "Launch", "Install", "Install and Launch" }));

    presenter->tapActionWithTitle("Cancel");
    ASSERT_TRUE(runUntil([&] { return presenter->pendingAnswerCount() == 0; }));
    EXPECT_EQ(request->outcome(), ActionRequest::Outcome::Pending) << "the chooser stays";
    EXPECT_FALSE(storeHolds("Show Shared Text"));

    chooser->delegate->favoriteChosen(action, true);
    ASSERT_TRUE(runUntil([&] { return presenter->presentedAlerts().size() == 2; }));
    presenter->tapActionWithTitle("Install");
    ASSERT_TRUE(runUntil([&] { return request->outcome() != ActionRequest::Outcome::Pending; }));
    EXPECT_EQ(request->outcome(), ActionRequest::Outcome::Completed);
    EXPECT_TRUE(request->items().empty()) << "installed, not run";
    EXPECT_TRUE(storeHolds("Show Shared Text"));
}

// Nothing of the first input type to load ends the request with "Unable to load data", before a
// catalogue action would ask whether to launch or install it.
TEST_F(ActionScreen, InputThatCannotLoadEndsTheRequestBeforeTheQuestion)
{
    auto action = catalogueAction("Show Shared Text");
    ASSERT_TRUE(action);
    auto untyped = make<ActionRequest>();
    untyped->addAttachment({ {}, Value("no type"), {} });
    auto screenOfUntyped = make<ActionViewController>(untyped);
    ASSERT_TRUE(chooser->shown->presentViewController(screenOfUntyped, false));
    screenOfUntyped->favoriteChosen(action, true);
    ASSERT_TRUE(runUntil([&] { return presenter->lastAlert() != nullptr; }));
    EXPECT_EQ(presenter->lastAlert()->message(), "Unable to load data");
    EXPECT_EQ(alertButtons(), std::vector<std::string> { "OK" });
    EXPECT_EQ(untyped->outcome(), ActionRequest::Outcome::Pending) << "until the alert is dismissed";
    presenter->tapActionWithTitle("OK");
    ASSERT_TRUE(runUntil([&] { return untyped->outcome() != ActionRequest::Outcome::Pending; }));
    EXPECT_EQ(untyped->outcome(), ActionRequest::Outcome::Cancelled);
    EXPECT_EQ(presenter->presentedAlerts().size(), 1u) << "no launch question";
}

// The items load away from the main thread, each on a thread of its provider, and reach the run in the
// attachments' order; an item that never comes holds the request only until the wait's limit, and the
// run takes what did load.
TEST_F(ActionScreen, TheInputLoadsOffTheMainThreadWithABoundedWait)
{
    OrvexTest::VirtualClock clock(Date::fromUnixTime(1700000000));
    auto request = make<ActionRequest>();
    // The loaders' threads may outlive the test.
    auto loadedOnMain = std::make_shared<std::atomic<bool>>(false);
    auto gate = std::make_shared<std::mutex>();
    std::unique_lock held(*gate);
    auto slow = ItemProvider::create();
    slow->registerItem(kUTTypeUTF8PlainText, [gate](String*) {
        std::lock_guard wait(*gate);
        return Value("late");
    });
    auto fast = ItemProvider::create();
    fast->registerItem(kUTTypeUTF8PlainText, [loadedOnMain](String*) {
        *loadedOnMain = RunLoop::isMainThread();
        return Value("second");
    });
    request->addAttachment({ { kUTTypeUTF8PlainText }, Value(), {}, slow });
    request->addAttachment({ { kUTTypeUTF8PlainText }, Value(), {}, fast });
    request->addAttachment({ { kUTTypeUTF8PlainText }, Value("third"), {} });
    RefPtr<Dictionary> arguments;
    auto action = make<KPAction>();
    request->loadInput(action, [&](RefPtr<Dictionary> loaded) { arguments = loaded; }, [] {});
    // The wait's limit follows the process clock, which stands still here.
    EXPECT_FALSE(OrvexTest::runLoopUntil(RunLoop::main(), [&] { return arguments != nullptr; }, std::chrono::milliseconds(500)))
        << "waits for the slow item";
    Clock::advance(std::chrono::duration<double>(ActionRequest::inputLoadLimit));
    ASSERT_TRUE(OrvexTest::runLoopUntil(RunLoop::main(), [&] { return arguments != nullptr; }));
    held.unlock();
    KPActionPerformer::actionPerformer()->setActive(false);
    EXPECT_FALSE(loadedOnMain->load());
    auto* input = arguments->get("$in").as<Array>();
    ASSERT_TRUE(input);
    ASSERT_EQ(input->count(), 2u);
    EXPECT_EQ(input->first().string(), "second");
    EXPECT_EQ(arguments->get("action_in").as<Array>()->count(), 2u);
}

// The chosen action's runs, its initialisation first, go over the chooser, which stays on screen while
// they run: their placeholder is presented by it.
TEST_F(ActionScreen, TheChosenRunsGoOverTheChooser)
{
    std::string fixture = OrvexTest::readFile(std::string(ORVEX_TEST_FIXTURES) + "/extensions/action.actions");
    auto loaded = KPActionDataSource::loadActionsFromData(Data::create(std::string_view(fixture)).get());
    ASSERT_TRUE(loaded);
    RefPtr<KPAction> setup;
    for (const auto& element : *loaded) {
        if (auto* action = element.as<KPAction>(); action && action->shortUID() == "setup")
            setup = RefPtr<KPAction>(action);
    }
    ASSERT_TRUE(setup && setup->needsInitialization());
    auto store = KPActionDataSource::dataSource();
    store->addAction(setup, nullptr);
    // As the chooser offers it: the store's own.
    RefPtr<KPActionBase> stored = store->actionByUID(setup->uid());
    chooser->delegate->favoriteChosen(RefPtr<KPAction>(dynamic_cast<KPAction*>(stored.get())), false);
    ASSERT_TRUE(runUntil([&] { return request->outcome() != ActionRequest::Outcome::Pending; }));
    ASSERT_EQ(request->outcome(), ActionRequest::Outcome::Completed) << request->failure().utf8();
    EXPECT_EQ(request->items().size(), 1u);
    EXPECT_EQ(screen->favoritesChooser().get(), chooser->shown.get());
    size_t placeholders = 0;
    for (const auto& presented : presenter->presentedControllers())
        placeholders += presented->isKindOf(KPActionPerformerPlaceholder::staticClass()) ? 1 : 0;
    EXPECT_EQ(placeholders, 2u) << "the initialisation and the run, each over the chooser";
    ASSERT_TRUE(runUntil([&] { return !KPActionPerformer::actionPerformer()->isRunThreadBusy(); }));
    EXPECT_EQ(presenter->rootViewController()->presentedViewController().get(), screen.get());
    EXPECT_EQ(screen->presentedViewController().get(), chooser->shown.get()) << "the chooser stays";
}

TEST_F(ActionScreen, NothingToOfferOrNothingChosenCancelsTheRequest)
{
    chooser->delegate->noFavorites();
    ASSERT_TRUE(presenter->lastAlert());
    EXPECT_EQ(presenter->lastAlert()->title(), "Orvex");
    EXPECT_EQ(presenter->lastAlert()->message(), "There's no action suitable to handle 'public.utf8-plain-text' items");
    EXPECT_EQ(request->outcome(), ActionRequest::Outcome::Pending) << "until the alert is dismissed";
    presenter->tapActionWithTitle("OK");
    ASSERT_TRUE(runUntil([&] { return request->outcome() != ActionRequest::Outcome::Pending; }));
    EXPECT_EQ(request->outcome(), ActionRequest::Outcome::Cancelled);

    auto other = make<ActionRequest>();
    other->addAttachment({ { kUTTypeURL }, Value(URL::create("https://example.com/")), {} });
    auto screenOfOther = make<ActionViewController>(other);
    screenOfOther->favoriteChosen(nullptr, false);
    EXPECT_EQ(other->outcome(), ActionRequest::Outcome::Cancelled) << "the chooser was cancelled";
}

// Screens of the chosen run (its questions, its results) are shown over the extension's screen: the host
// support answers it as the root once its view has loaded, and nothing once it is gone.
TEST_F(ActionScreen, RunScreensGoOverTheExtensionsScreen)
{
    auto support = make<ActionOrvexSupport>();
    screen->view();
    EXPECT_EQ(support->rootViewController().get(), screen.get());
    EXPECT_EQ(ActionViewController::actionViewController(), screen.get());
    {
        auto another = make<ActionViewController>(request);
        another->view();
        EXPECT_EQ(support->rootViewController().get(), another.get()) << "the screen that loaded last";
    }
    EXPECT_FALSE(support->rootViewController()) << "a screen that is gone";
}

// The process's memory warning reaches the extension's screen, which has nothing to let go and logs it.
TEST_F(ActionScreen, AMemoryWarningIsLogged)
{
    OrvexTest::LogCapture log;
    screen->view();
    MemoryWarningMonitor::postWarning();
    EXPECT_TRUE(runUntil([&] { return log.contains("didReceiveMemoryWarning"); }));
}

namespace {

// Hears the links the run's tasks hand over, and how the request stood at that moment.
class LinkWitness final : public KPURLHandler {
public:
    explicit LinkWitness(ActionRequest& request)
        : m_request(request)
    {
    }
    void openURL(const String& link, KPTask*, const String&) override
    {
        std::lock_guard lock(m_lock);
        links.push_back(link.utf8());
        outcomes.push_back(m_request.outcome());
    }
    std::mutex m_lock;
    std::vector<std::string> links;
    std::vector<ActionRequest::Outcome> outcomes;

private:
    ActionRequest& m_request;
};

} // namespace

// A run that a task suspends to open a link is handled once that link has been handed over: the request
// is still open when the link goes, and is completed after.
TEST(ActionRequest, ASuspendedRunIsCommittedOnceItsLinkWasHandedOver)
{
    OrvexTest::TemporaryDirectory home;
    OrvexTest::ScopedEnvironment root("ORVEX_HOME", home.path().string());
    std::string fixture = OrvexTest::readFile(std::string(ORVEX_TEST_FIXTURES) + "/extensions/action.actions");
    auto loaded = KPActionDataSource::loadActionsFromData(Data::create(std::string_view(fixture)).get());
    ASSERT_TRUE(loaded);
    RefPtr<KPAction> opener;
    for (const auto& element : *loaded) {
        if (auto* action = element.as<KPAction>(); action && action->shortUID() == "opener")
            opener = RefPtr<KPAction>(action);
    }
    ASSERT_TRUE(opener);
    // As the person who answered the launch question once.
    opener->setPromptToLaunch(false);
    auto store = KPActionDataSource::dataSource();
    store->addAction(opener, nullptr);
    RefPtr<KPAction> stored(dynamic_cast<KPAction*>(store->actionByUID(opener->uid()).get()));
    ASSERT_TRUE(stored);

    auto request = make<ActionRequest>();
    request->addAttachment({ { kUTTypeUTF8PlainText, kUTTypePlainText }, Value("hello"), {} });
    LinkWitness witness(*request);
    KPTask::setURLHandler(&witness);
    request->loadInput(stored, [&](RefPtr<Dictionary> arguments) { request->run(stored, std::move(arguments), false, true, nullptr); }, [] {});
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return request->outcome() != ActionRequest::Outcome::Pending; }, std::chrono::seconds(20)));
    RunLoop::main().runUntil([] { return !KPActionPerformer::actionPerformer()->isRunThreadBusy(); }, std::chrono::seconds(5));
    KPTask::setURLHandler(nullptr);
    std::lock_guard lock(witness.m_lock);
    ASSERT_EQ(witness.links, std::vector<std::string> { "https://example.com/opened" });
    EXPECT_EQ(witness.outcomes.front(), ActionRequest::Outcome::Pending) << "handled before its link went";
    EXPECT_NE(request->outcome(), ActionRequest::Outcome::Pending);
    EXPECT_FALSE(KPActionPerformer::actionPerformer()->active()) << "the run's end stops the engine";
}
