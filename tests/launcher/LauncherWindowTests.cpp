// `orvex launcher` on a display of its own: a person clicks an action's place in the grid and the action
// runs.
#include "HostCommands.h"
#include "LauncherTestSupport.h"
#include "engine/KPActionPerformer.h"
#include "engine/KPActionPerformerDelegate.h"
#include "engine/KPRuntimeActionContext.h"
#include "launcher/KPActionsView.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPDataSource.h"
#include "services/KPOrvexSupport.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"
#include "ui/Presenter.h"
#include "ui/WindowPresenter.h"
#include <SDL.h>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace Orvex;
using namespace OrvexTest;

namespace {

constexpr const char* tappedUID = "2F8E4A61-0B3C-4D5E-9F7A-1B2C3D4E5F60";

KPActionsView* findGrid(View& view)
{
    if (auto* grid = dynamic_cast<KPActionsView*>(&view))
        return grid;
    for (const auto& child : view.subviews()) {
        if (auto* grid = findGrid(*child))
            return grid;
    }
    return nullptr;
}

TEST(LauncherWindow, AClickOnAnActionsPlaceRunsIt)
{
    VirtualDisplay display;
    if (display.name().empty()) {
        ORVEX_DISPLAY_UNAVAILABLE("Xvfb could not start (is the xvfb package installed?)");
    }
    TemporaryDirectory root;
    ScopedEnvironment environment({ { "ORVEX_HOME", root.path().c_str() }, { "DISPLAY", display.name().c_str() },
        { "WAYLAND_DISPLAY", nullptr }, { "SDL_VIDEODRIVER", "x11" } });
    ASSERT_TRUE(LauncherTest::importEmptyAction(root.path(), tappedUID, "Tapped"));

    auto watcher = make<LauncherTest::RunEndings>();
    std::atomic<bool> clicked { false };
    std::thread person([&] {
        auto onMain = [](const std::function<void()>& body) { RunLoop::performOnMainAndWait(body); };
        auto waitFor = [&](const std::function<bool()>& condition) {
            auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (std::chrono::steady_clock::now() < limit) {
                bool holds = false;
                onMain([&] { holds = condition(); });
                if (holds)
                    return true;
                std::this_thread::yield();
            }
            return false;
        };
        KPActionsView* grid = nullptr;
        bool shown = waitFor([&] {
            auto top = KPOrvexSupport::orvexSupport()->topmostPresentedViewController();
            grid = top && top->isViewLoaded() ? findGrid(*top->view()) : nullptr;
            return grid && grid->actionDataSource() && grid->actionDataSource()->actionByUID(tappedUID);
        });
        EXPECT_TRUE(shown);
        if (shown) {
            onMain([&] {
                KPActionPerformer::actionPerformer()->addDelegate(watcher);
                auto action = grid->actionDataSource()->actionByUID(tappedUID);
                int32_t slot = grid->actionDataSource()->slotForAction(action.get());
                grid->setCurrentPage(slot / grid->pageSize(), false);
                grid->layoutIfNeeded();
                Rect place = grid->convertRectToView(grid->cellRectForAction(*action), nullptr);
                auto* window = dynamic_cast<WindowPresenter*>(Presenter::current().get());
                pushMouseClick(place.origin.x + place.size.width / 2, place.origin.y + place.size.height / 2, window ? window->scale() : 1);
            });
            clicked = true;
            EXPECT_TRUE(waitFor([&] { return !watcher->endings().empty(); })) << "the click ran the action";
        }
        SDL_Event quit {};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    });

    const char* command[] = { "orvex", "launcher" };
    int status = hostMain(2, const_cast<char**>(command));
    person.join();
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(clicked);
    EXPECT_EQ(watcher->endings(), std::vector<std::string> { std::string(tappedUID) + " 0" });

    KPActionPerformer::actionPerformer()->removeDelegate(watcher.get());
    while (RunLoop::main().runOnce()) { }
    Presenter::setCurrent(nullptr);
    KPOrvexSupport::setOrvexSupport(nullptr);
}

} // namespace
