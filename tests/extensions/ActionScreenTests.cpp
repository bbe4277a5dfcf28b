#include "action/ActionOrvexSupport.h"
#include "action/ActionRequest.h"
#include "action/ActionViewController.h"
#include "launcher/KPFavoritesChooser.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPActionEntry.h"
#include "runtime/Array.h"
#include "net/URL.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include "types/TypeIdentifiers.h"
#include "ui/AlertAction.h"
#include "ui/AlertController.h"
#include "ui/Presenter.h"
#include "ui/ScriptedPresenter.h"
#include <chrono>
#include <gtest/gtest.h>

using namespace Orvex;

namespace {

// Keeps what the screen asked the chooser for, so that the test answers as the person would.
class RecordingChooser final : public KPFavoritesChooser {
public:
    RefPtr<ViewController> present(const RefPtr<ViewController>& parent, std::shared_ptr<KPFavoritesChooserDelegate> chosen,
        const KPFavoritesChooserOptions& given) override
    {
        delegate = std::move(chosen);
        options = given;
        return parent;
    }
    std::shared_ptr<KPFavoritesChooserDelegate> delegate;
    KPFavoritesChooserOptions options;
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
    ASSERT_TRUE(presenter->lastAlert());
    EXPECT_EQ(presenter->lastAlert()->title(), "Show Shared Text");
    EXPECT_EQ(presenter->lastAlert()->message(), action->description());
    EXPECT_EQ(alertButtons(), (std::vector<std::string> { "Cancel", "Launch", "Install", "Install and Launch" }));

    presenter->tapActionWithTitle("Cancel");
    ASSERT_TRUE(runUntil([&] { return presenter->pendingAnswerCount() == 0; }));
    EXPECT_EQ(request->outcome(), ActionRequest::Outcome::Pending) << "the chooser stays";
    EXPECT_FALSE(storeHolds("Show Shared Text"));

    chooser->delegate->favoriteChosen(action, true);
    presenter->tapActionWithTitle("Install");
    ASSERT_TRUE(runUntil([&] { return request->outcome() != ActionRequest::Outcome::Pending; }));
    EXPECT_EQ(request->outcome(), ActionRequest::Outcome::Completed);
    EXPECT_TRUE(request->items().empty()) << "installed, not run";
    EXPECT_TRUE(storeHolds("Show Shared Text"));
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
