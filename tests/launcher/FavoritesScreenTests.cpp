#include "LauncherTestSupport.h"

#include "engine/KPActionPerformer.h"
#include "engine/KPActionPerformerScheduler.h"
#include "engine/KPTask.h"
#include "engine/KPTasks.h"
#include "launcher/KPActionsView.h"
#include "launcher/KPFavoritesActionDataSource.h"
#include "launcher/KPFavoritesViewController.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "net/URL.h"
#include "runtime/Dictionary.h"
#include "services/KPOrvexSupport.h"

using namespace Orvex;
using namespace LauncherTest;

namespace {

class LinkRecorder final : public KPOrvexSupport {
public:
    bool openURL(const URL* url) override
    {
        opened.push_back(url ? url->absoluteString().utf8() : std::string("?"));
        return true;
    }
    std::vector<std::string> opened;
};

class FavoritesScreen : public FavoritesTest {
protected:
    FavoritesScreen()
        : m_links(make<LinkRecorder>())
    {
        KPOrvexSupport::setOrvexSupport(m_links);
    }
    ~FavoritesScreen() override { KPOrvexSupport::setOrvexSupport(nullptr); }

    RefPtr<LinkRecorder> m_links;
};

TEST_F(FavoritesScreen, ATapOpensTheLinkOfTheFavoriteWithItsButtonsArguments)
{
    auto action = KPAction::actionWithUid("A1B2", "Weather", nullptr, 0);
    auto workflow = KPTasks::tasksWithTaskArray({});
    workflow->setTasksType(16);
    workflow->setUid("flow 1");
    struct Case {
        const char* name;
        RefPtr<KPTasks> workflow;
        RefPtr<Dictionary> arguments;
        const char* link;
    } cases[] = {
        { "no workflow: the key is left out", nullptr, nullptr, "orvex://A1B2?orvex-ask=no" },
        { "a button's workflow and arguments", workflow, Dictionary::create({ { "city", Value("New York & Co") } }),
            "orvex://A1B2?orvex-ask=no&orvex-workflow=flow%201&city=New%20York%20%26%20Co" },
        { "names are encoded and values passed as they are stored", nullptr,
            Dictionary::create({ { "a b", Value("$(secret)") } }), "orvex://A1B2?orvex-ask=no&a%20b=%24%28secret%29" },
        { "names outside input may not set are left out", nullptr,
            Dictionary::create({ { "$input", Value("x") }, { "a:kept", Value("y") }, { "ok", Value("1") } }),
            "orvex://A1B2?orvex-ask=no&ok=1" },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(KPFavoritesViewController::performLink(*action, entry.workflow.get(), entry.arguments.get()).utf8(), entry.link);
    }

    auto screen = make<KPFavoritesViewController>();
    screen->view();
    screen->actionsViewPerformAction(*screen->actionsView(), action, workflow, Dictionary::create({ { "n", Value("2") } }));
    EXPECT_EQ(m_links->opened, std::vector<std::string> { "orvex://A1B2?orvex-ask=no&orvex-workflow=flow%201&n=2" });
    screen->actionsViewTapAtPoint(*screen->actionsView(), { 1, 1 });
    EXPECT_EQ(m_links->opened.back(), "orvex://");
}

TEST_F(FavoritesScreen, OnlySuccessShowsTheCheckMark)
{
    EXPECT_EQ(KPFavoritesViewController::statusImageNameForResult(0), "progress_checkmark");
    EXPECT_EQ(KPFavoritesViewController::statusImageNameForResult(1), "progress_failed");
    EXPECT_TRUE(KPFavoritesViewController::statusImageNameForResult(2).isEmpty()) << "a cancel is no success";
    EXPECT_TRUE(KPFavoritesViewController::statusImageNameForResult(3).isEmpty());
}

TEST_F(FavoritesScreen, TheWarningFollowsTheFavoritesAndTheSchedulerRunsOnlyShownOnes)
{
    auto screen = make<KPFavoritesViewController>();
    screen->view();
    screen->reloadData();
    EXPECT_TRUE(screen->isShowingNoFavoritesWarning());
    std::vector<RefPtr<KPAction>> actions;
    for (int index = 0; index < 9; ++index) {
        actions.push_back(addAction(String("favorite ") + String::number(int64_t(index))));
        for (int run = index; run < 9; ++run)
            recordRun(*actions.back(), m_now.addingTimeInterval(-60.0 * (run + 1)));
    }
    screen->reloadData();
    EXPECT_FALSE(screen->isShowingNoFavoritesWarning());
    EXPECT_EQ(screen->favoritesSource()->favorites().size(), 8u);
    auto scheduler = KPActionPerformerScheduler::schedulerWithActionPerformer(*KPActionPerformer::actionPerformer());
    EXPECT_TRUE(screen->shouldPerformAction(*scheduler, *actions[0]));
    EXPECT_TRUE(screen->shouldPerformAction(*scheduler, *actions[7]));
    EXPECT_FALSE(screen->shouldPerformAction(*scheduler, *actions[8])) << "the ninth favorite is not shown";
}

} // namespace
