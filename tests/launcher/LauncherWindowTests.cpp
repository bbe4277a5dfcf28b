// `orvex launcher` on a display of its own: a person clicks or touches an action's place in the grid and
// the action runs; drags an action to another place and onto a folder in edit mode; drops a file from the window
// system onto an action, which runs with it.
#include "HostCommands.h"
#include "LauncherTestSupport.h"
#include "engine/KPActionPerformer.h"
#include "engine/KPActionPerformerDelegate.h"
#include "engine/KPRuntimeActionContext.h"
#include "launcher/KPActionCellBase.h"
#include "launcher/KPActionsView.h"
#include "ui/Label.h"
#include "launcher/KPFavoritesChooserScreen.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPActionFolder.h"
#include "net/URL.h"
#include "model/KPActionDataSource.h"
#include "model/KPDataSource.h"
#include "services/KPOrvexSupport.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"
#include "ui/PageControl.h"
#include "ui/Presenter.h"
#include "ui/ProgressOverlay.h"
#include "ui/SearchBar.h"
#include "ui/SearchController.h"
#include "ui/NavigationItem.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "ui/TextField.h"
#include "ui/TapGestureRecognizer.h"
#include "ui/Window.h"
#include "ui/WindowPresenter.h"
#include <SDL.h>
#include <atomic>
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <thread>

using namespace Orvex;
using namespace OrvexTest;

namespace {

constexpr const char* tappedUID = "2F8E4A61-0B3C-4D5E-9F7A-1B2C3D4E5F60";

// Unlike RunEndings, it also keeps the path of the file a run was given. A run whose "action_in"
// is no URL adds to ended and not to inputs, so the two lists can differ in length and their
// indexes don't correspond.
class EndWatcher final : public Object, public KPActionPerformerDelegate {
public:
    void performEnded(KPRuntimeActionContext* context, int64_t result) override
    {
        auto* action = context ? dynamic_cast<KPAction*>(context->action().get()) : nullptr;
        auto* input = context ? context->valueForVariable("action_in").as<URL>() : nullptr;
        std::lock_guard lock(m_lock);
        ended.push_back((action ? action->uid().utf8() : std::string("?")) + " " + std::to_string(result));
        if (input)
            inputs.push_back(input->path().utf8());
    }
    std::vector<std::string> inputPaths()
    {
        // A copy is handed out under the lock, so a test can go through it while another run ends.
        std::lock_guard lock(m_lock);
        return inputs;
    }
    std::vector<std::string> endings()
    {
        std::lock_guard lock(m_lock);
        return ended;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> ended;
    std::vector<std::string> inputs;
};

void runOnMain(const std::function<void()>& body)
{
    // The calling thread waits until the body is done, so bodies may capture its locals by
    // reference. It is meant for the acting thread while the launcher's main loop runs, as views
    // are read and changed there.
    RunLoop::performOnMainAndWait(body);
}

// Asks the condition on the main loop until it holds or 20 s passed.
bool waitOnMain(const std::function<bool()>& condition)
{
    // The limit is measured on the steady clock, since the launcher runs in real time here. It is
    // looked at between two askings, so a condition that blocks can hold the wait beyond it.
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < limit) {
        bool holds = false;
        // The condition is asked again on each turn and may also assign what it found. The callers
        // use this to keep the grid, the chooser or the row from the turn in which it held.
        runOnMain([&] { holds = condition(); });
        if (holds)
            return true;
        std::this_thread::yield();
    }
    return false;
}

KPActionsView* findGrid(View& view)
{
    // The search goes depth first and ends at the first grid, the view itself included; a tree
    // without one gives null.
    if (auto* grid = dynamic_cast<KPActionsView*>(&view))
        return grid;
    for (const auto& child : view.subviews()) {
        if (auto* grid = findGrid(*child))
            return grid;
    }
    return nullptr;
}

KPActionsView* shownGrid()
{
    auto top = KPOrvexSupport::orvexSupport()->topmostPresentedViewController();
    // The view is asked for after it is known to be loaded, so that polling doesn't itself bring
    // it up. Until a screen with a grid is on top the answer is null, which the waiting callers
    // take as not yet.
    return top && top->isViewLoaded() ? findGrid(*top->view()) : nullptr;
}

double windowScale()
{
    auto* window = dynamic_cast<WindowPresenter*>(Presenter::current().get());
    return window ? window->scale() : 1;
}

// A press at one point of the window, moved in steps to another and released there, as the display
// delivers a mouse drag.
void pushMouseDrag(Point from, Point to, double scale)
{
    // Points become window pixels by the scale, with the fraction cut off: 100.3 at scale 2 is
    // 200. SDL_Event is a union, so a motion fills its motion part and a press or release its
    // button part.
    auto push = [&](Uint32 type, Point at) {
        SDL_Event event {};
        event.type = type;
        if (type == SDL_MOUSEMOTION) {
            event.motion.x = int(at.x * scale);
            event.motion.y = int(at.y * scale);
            // The held button has to be stated in the motion itself, or the move would read as a
            // pointer passing by with nothing pressed.
            event.motion.state = SDL_BUTTON_LMASK;
        } else {
            event.button.button = SDL_BUTTON_LEFT;
            event.button.x = int(at.x * scale);
            event.button.y = int(at.y * scale);
        }
        SDL_PushEvent(&event);
    };
    push(SDL_MOUSEBUTTONDOWN, from);
    // Twelve even steps, the last exactly at the end point, so the release comes where the pointer
    // already is. A drag of 90 points moves 7.5 at a time. All events are queued at once and
    // handled as the main loop gets to them, so callers must wait for the effect.
    for (int step = 1; step <= 12; ++step)
        push(SDL_MOUSEMOTION, { from.x + (to.x - from.x) * step / 12, from.y + (to.y - from.y) * step / 12 });
    push(SDL_MOUSEBUTTONUP, to);
}

// Whether the mark of a run's outcome shows over the window of the grid.
bool markShown(KPActionsView& grid)
{
    // A std::function, since the lambda calls itself for the subviews. A hidden overlay doesn't
    // count, but the search goes on below it.
    std::function<bool(View&)> search = [&](View& view) {
        if (auto* overlay = dynamic_cast<ProgressOverlay*>(&view); overlay && !overlay->isHidden())
            return true;
        for (const auto& child : view.subviews()) {
            if (search(*child))
                return true;
        }
        return false;
    };
    // The whole window is searched, because the mark need not lie within the grid. A grid that is
    // in no window gives false.
    RefPtr<Window> window = grid.window();
    return window && search(*window);
}

// `orvex launcher` on a display of its own and a fresh data root, with an empty action imported.
class LauncherWindow : public testing::Test {
protected:
    void SetUp() override
    {
        // An empty name means that no display server came up, and the launcher would have no
        // window to open.
        if (m_display.name().empty()) {
            ORVEX_DISPLAY_UNAVAILABLE("Xvfb could not start (is the xvfb package installed?)");
        }
        // DISPLAY names the test's own server and SDL_VIDEODRIVER holds SDL to X11, so windows and
        // events stay off the desktop of whoever runs the tests, also in a Wayland session. This
        // must be in place before the command starts SDL.
        m_environment.emplace(std::initializer_list<std::pair<const char*, const char*>> { { "ORVEX_HOME", m_root.path().c_str() },
            { "DISPLAY", m_display.name().c_str() }, { "WAYLAND_DISPLAY", nullptr }, { "SDL_VIDEODRIVER", "x11" } });
    }
    // The action as a person imports it, who has answered the question before its first run.
    void importAction(const char* name, const std::function<void(KPAction&)>& configure = {})
    {
        // The file name and the uid are fixed, so a second import in one test would write over the
        // first file and carry the same uid.
        auto file = m_root.path() / "imported.action";
        std::ofstream(file) << R"({ "$class$" : "KPAction", "uid" : ")" << tappedUID << R"(", "name" : ")" << name
                            << R"(", "runtimeTasks" : { "$class$" : "KPTasks", "tasks" : [ ] } })";
        // A failed assertion leaves this helper but not the test that called it, which goes on
        // without the action.
        ASSERT_EQ(importCommand({ file.string() }), 0);
        // The extra configuration runs within the same update as the prompt flag, so both are in
        // the store before the launcher opens it.
        HostStore::open()->updateActionWithUID(tappedUID, [&](KPAction& stored) {
            stored.setPromptToLaunch(false);
            if (configure)
                configure(stored);
        });
    }

    // Members are destroyed in reverse order: the environment is put back first, then the data
    // root goes, and the display last.
    VirtualDisplay m_display;
    TemporaryDirectory m_root;
    std::optional<ScopedEnvironment> m_environment;
};

TEST_F(LauncherWindow, AClickOrATouchOnAnActionsPlaceRunsIt)
{
    importAction("Tapped");

    auto watcher = make<LauncherTest::RunEndings>();
    // Shows after the launcher has ended that the person got as far as clicking. Without it a run
    // that stopped early could be told by the endings alone.
    std::atomic<bool> clicked { false };
    int status = LauncherTest::runLauncher([&] {
        // The plain pointer is good for the length of this function, as runLauncher asks the
        // window to close after the person returns.
        KPActionsView* grid = nullptr;
        bool shown = waitOnMain([&] {
            grid = shownGrid();
            return grid && grid->actionDataSource() && grid->actionDataSource()->actionByUID(tappedUID);
        });
        EXPECT_TRUE(shown);
        if (shown) {
            Point centre;
            Size window;
            runOnMain([&] {
                auto shownAction = grid->actionDataSource()->actionByUID(tappedUID);
                int32_t shownSlot = grid->actionDataSource()->slotForAction(shownAction.get());
                // Slots count on across pages, so the whole division gives the page: with 12
                // places on a page, slot 14 is on page 1, the second. The layout is forced so that
                // the cell can be asked for within the same turn.
                grid->setCurrentPage(shownSlot / grid->pageSize(), false);
                grid->layoutIfNeeded();
                auto* cell = dynamic_cast<KPActionCellBase*>(grid->cellForItemAtIndexPath({ 0, size_t(shownSlot) }).get());
                EXPECT_TRUE(cell && cell->caption().attributedText()) << "a new action shows its mark before its first run";
                // Captions and page indicators stand out from the screen's light ground.
                EXPECT_EQ(grid->textColor()->red(), 0);
                EXPECT_EQ(grid->pageControl()->pageIndicatorTintColor()->red(), 0);
                // The watcher is added before the click is queued, so the run cannot end unseen.
                KPActionPerformer::actionPerformer()->addDelegate(watcher);
                auto action = grid->actionDataSource()->actionByUID(tappedUID);
                int32_t slot = grid->actionDataSource()->slotForAction(action.get());
                grid->setCurrentPage(slot / grid->pageSize(), false);
                grid->layoutIfNeeded();
                // Converting to no view gives window coordinates, which is what the pushed events
                // are measured in.
                Rect place = grid->convertRectToView(grid->cellRectForAction(*action), nullptr);
                centre = { place.origin.x + place.size.width / 2, place.origin.y + place.size.height / 2 };
                window = grid->window()->bounds().size;
                pushMouseClick(centre.x, centre.y, windowScale());
            });
            clicked = true;
            // Waiting for the first ending before the touch keeps the two runs apart: the second
            // ending can then come from the finger alone.
            EXPECT_TRUE(waitOnMain([&] { return watcher->endings().size() == 1; })) << "the click ran the action";
            // The run took the action's new mark away, and the grid shows it so without being asked.
            EXPECT_TRUE(waitOnMain([&] {
                // Action, slot and cell are looked up anew on each asking, so a cell replaced by
                // the grid after the run is seen too. Plain text with no attributed text is the
                // caption without its mark.
                auto action = grid->actionDataSource()->actionByUID(tappedUID);
                int32_t slot = grid->actionDataSource()->slotForAction(action.get());
                auto* cell = dynamic_cast<KPActionCellBase*>(grid->cellForItemAtIndexPath({ 0, size_t(slot) }).get());
                return cell && !cell->caption().attributedText() && cell->caption().text() == "Tapped";
            })) << "the caption still shows the new mark";
            double force = 0;
            runOnMain([&] { force = grid->tapRecognizer()->force(); });
            EXPECT_EQ(force, Touch::defaultForce) << "a click presses fully";

            // A finger of a touch screen, pressing lightly while the first run's mark still shows.
            EXPECT_TRUE(waitOnMain([&] { return markShown(*grid); })) << "the run's mark did not show";
            runOnMain([&] {
                for (Uint32 type : { Uint32(SDL_FINGERDOWN), Uint32(SDL_FINGERUP) }) {
                    SDL_Event event {};
                    event.type = type;
                    event.tfinger.fingerId = 3;
                    // SDL gives finger positions as fractions of the window, not pixels: a centre
                    // at 100 in a window 400 wide is 0.25. So the window's size is needed here and
                    // its scale is not.
                    event.tfinger.x = float(centre.x / window.width);
                    event.tfinger.y = float(centre.y / window.height);
                    // A quarter is exact in binary, so it comes through float and double unchanged
                    // and can be compared below.
                    event.tfinger.pressure = 0.25f;
                    SDL_PushEvent(&event);
                }
            });
            EXPECT_TRUE(waitOnMain([&] { return watcher->endings().size() == 2; })) << "the touch ran the action";
            runOnMain([&] { force = grid->tapRecognizer()->force(); });
            EXPECT_DOUBLE_EQ(force, 0.25);
        }
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(clicked);
    EXPECT_EQ(watcher->endings(), (std::vector<std::string> { std::string(tappedUID) + " 0", std::string(tappedUID) + " 0" }));

    // The performer, presenter and support are shared by the process, so each is cleared for the
    // next test. The main loop is run empty first, while what its remaining work may use is still
    // there.
    KPActionPerformer::actionPerformer()->removeDelegate(watcher.get());
    while (RunLoop::main().runOnce()) { }
    Presenter::setCurrent(nullptr);
    KPOrvexSupport::setOrvexSupport(nullptr);
}

// Pulling the grid down past the search glyph opens the search over the store's actions; a search typed
// into its field finds an action, and the one clicked runs.
TEST_F(LauncherWindow, APullDownSearchesTheActionsAndRunsTheChosenOne)
{
    importAction("Tapped");

    auto watcher = make<LauncherTest::RunEndings>();
    // Each step runs if none before it failed, so this names the first that did. The acting thread
    // writes it and is joined before it is read, so it needs no lock.
    std::string failure;
    int status = LauncherTest::runLauncher([&] {
        KPActionsView* grid = nullptr;
        if (!waitOnMain([&] {
                grid = shownGrid();
                return grid && grid->actionDataSource() && grid->actionDataSource()->actionByUID(tappedUID);
            })) {
            failure = "the grid was not shown";
        } else {
            runOnMain([&] {
                KPActionPerformer::actionPerformer()->addDelegate(watcher);
                Rect shown = grid->convertRectToView(grid->bounds(), nullptr);
                // The drag begins in the middle of the grid, 60 points below its top, and goes
                // straight down.
                Point from { shown.origin.x + shown.size.width / 2, shown.origin.y + 60 };
                pushMouseDrag(from, { from.x, from.y + 90 }, windowScale());
            });
            RefPtr<KPFavoritesChooserScreen> chooser;
            if (!waitOnMain([&] {
                    auto top = KPOrvexSupport::orvexSupport()->topmostPresentedViewController();
                    // While the grid's own screen is still on top the cast gives null and the wait
                    // goes on. A section count above zero shows that the list has been filled.
                    chooser = RefPtr<KPFavoritesChooserScreen>(dynamic_cast<KPFavoritesChooserScreen*>(top.get()));
                    return chooser && chooser->isViewLoaded() && chooser->sectionCount();
                })) {
                failure = "the pull-down opened no search";
            } else {
                // A person types the search into the field under the bar and clicks the action found.
                RefPtr<TextField> field;
                runOnMain([&] {
                    auto search = chooser->navigationItem().searchController();
                    field = search ? RefPtr<TextField>(&search->searchBar().searchTextField()) : nullptr;
                });
                RefPtr<TableViewCell> row;
                // The test for null comes first, so the wait is not entered without a field. Being
                // in a window is what gives the field a place to click.
                if (!field || !waitOnMain([&] { return field->window() != nullptr; })) {
                    failure = "the chooser shows no search field";
                } else {
                    clickOnMain(*field);
                    // Typed text goes to the first responder, so it is not sent before the field
                    // has taken that role.
                    if (!waitOnMain([&] { return field->isFirstResponder(); }))
                        failure = "the click did not reach the search field";
                }
                if (failure.empty()) {
                    runOnMain([&] {
                        SDL_Event typed {};
                        typed.type = SDL_TEXTINPUT;
                        // The text lies in a fixed array within the event, so it is written
                        // bounded and terminated. Four lower-case letters have to find "Tapped",
                        // which checks a partial match that ignores case.
                        std::snprintf(typed.text.text, sizeof typed.text.text, "%s", "tapp");
                        SDL_PushEvent(&typed);
                    });
                    // One section with one row shows that the list has been narrowed, not just
                    // that the action is somewhere in it. The row must also be in a window, as the
                    // click below goes to the row kept from this turn.
                    if (!waitOnMain([&] {
                            auto found = chooser->actionForIndexPath({ 0, 0 });
                            row = chooser->tableView().cellForRowAtIndexPath({ 0, 0 });
                            return chooser->sectionCount() == 1 && chooser->numberOfRowsInSection(chooser->tableView(), 0) == 1
                                && found && found->uid() == tappedUID && row && row->window();
                        }))
                        failure = "the search did not find the action";
                }
                if (failure.empty()) {
                    clickOnMain(*row);
                    if (!waitOnMain([&] { return !watcher->endings().empty(); }))
                        failure = "the chosen action did not run";
                }
            }
        }
    });
    EXPECT_EQ(failure, "");
    EXPECT_EQ(status, 0);
    // Comparing the whole list also catches a choice that ran the action twice.
    EXPECT_EQ(watcher->endings(), std::vector<std::string> { std::string(tappedUID) + " 0" });

    KPActionPerformer::actionPerformer()->removeDelegate(watcher.get());
    while (RunLoop::main().runOnce()) { }
    Presenter::setCurrent(nullptr);
    KPOrvexSupport::setOrvexSupport(nullptr);
}

// The window's own place of an action's icon centre, and of a slot's centre.
Point iconCentre(KPActionsView& grid, const KPActionBase& action)
{
    // The icon is aimed at, not the whole cell: a drag takes hold of the action there, and a drop
    // onto a folder is meant for its icon.
    Rect icon = grid.convertRectToView(grid.actionIconRectForAction(action), nullptr);
    return { icon.origin.x + icon.size.width / 2, icon.origin.y + icon.size.height / 2 };
}

Point slotCentre(KPActionsView& grid, int32_t slot)
{
    // The layout is asked, not a cell, so the centre of an empty slot is found as well. A frame at
    // 20,100 of 80x90 has its centre at 60,145. The slot must be one the layout knows, since the
    // result is used unchecked.
    Rect place = grid.convertRectToView(grid.layoutAttributesForItemAtIndexPath({ 0, size_t(slot) })->frame, nullptr);
    return { place.origin.x + place.size.width / 2, place.origin.y + place.size.height / 2 };
}

TEST_F(LauncherWindow, ActionsAreDraggedAndFilesDroppedFromTheDisplay)
{
    // The action declares the extension of the file that is dropped on it below.
    importAction("Files", [](KPAction& stored) { stored.setAcceptFileExtensions("pdf"); });
    // The space in the name is part of the test: the file name must come through the drop whole,
    // as checked at the end.
    auto dropped = m_root.path() / "outside" / "Trip notes.pdf";
    std::filesystem::create_directories(dropped.parent_path());
    std::ofstream(dropped) << "Pack the charger";

    auto watcher = make<EndWatcher>();
    std::string failure;
    int status = LauncherTest::runLauncher([&] {
        // Returning the call leaves the person's function at the first failure, and runLauncher
        // then closes the window as usual.
        auto fail = [&](const char* why) { failure = why; };
        KPActionsView* grid = nullptr;
        RefPtr<KPActionBase> files;
        RefPtr<KPActionBase> folder;
        int32_t freeSlot = 0;
        if (!waitOnMain([&] {
                grid = shownGrid();
                files = grid && grid->actionDataSource() ? grid->actionDataSource()->actionByUID(tappedUID) : nullptr;
                return files != nullptr;
            }))
            return fail("the grid did not show the action");
        // Edit mode, the action's page, and a folder of its own on that page.
        runOnMain([&] {
            KPActionPerformer::actionPerformer()->addDelegate(watcher);
            auto* source = grid->actionDataSource();
            folder = KPActionFolder::actionFolderWithUid("C1D2E3F4-0000-4000-8000-000000000001", "Trips", nullptr);
            // The folder takes the first free slot, and the free place is read after it has been
            // added. With the action in slot 0, the folder gets 1 and the free place is 2.
            folder->setSlot(source->freeSlotFromIndex(0, nullptr));
            source->addAction(folder, nullptr);
            grid->refresh();
            // The page count is brought up to date before a page is chosen, as the added folder
            // may have changed it.
            grid->updatePageCount();
            grid->setEditingMode(true);
            grid->setCurrentPage(source->slotForAction(files.get()) / grid->pageSize(), false);
            grid->layoutIfNeeded();
            freeSlot = source->freeSlotFromIndex(0, nullptr);
        });
        bool samePage = false;
        runOnMain([&] {
            auto* source = grid->actionDataSource();
            // A drag here has both ends on the shown page. If the three slots were spread over two
            // pages, a target would lie out of view and the drags would fail for a reason that has
            // nothing to do with dragging.
            samePage = source->slotForAction(files.get()) / grid->pageSize() == freeSlot / grid->pageSize()
                && source->slotForAction(folder.get()) / grid->pageSize() == freeSlot / grid->pageSize();
        });
        if (!samePage)
            return fail("the action, the folder and the free place are not on one page");

        // A drag onto the free place moves the action there.
        runOnMain([&] { pushMouseDrag(iconCentre(*grid, *files), slotCentre(*grid, freeSlot), windowScale()); });
        // The new slot alone is not enough: the drag must have ended as well, so that the file
        // drop doesn't fall into it.
        if (!waitOnMain([&] { return grid->actionDataSource()->slotForAction(files.get()) == freeSlot && !grid->draggedAction(); }))
            return fail("the drag did not move the action");

        // A file dropped onto it from the display runs it with the file.
        Point target;
        // Measured anew, since the icon now stands in the place it was dragged to.
        runOnMain([&] { target = iconCentre(*grid, *files); });
        if (!dropFileOnMain(target, dropped.string()))
            return fail("the pointer did not reach the action");
        // Paths are awaited instead of endings, so a run that got no file doesn't pass for the
        // drop.
        if (!waitOnMain([&] { return !watcher->inputPaths().empty(); }))
            return fail("the dropped file did not run the action");

        // Right after that run, while its mark shows over the window, dragged onto a folder's icon, the
        // action goes into it.
        if (!waitOnMain([&] { return markShown(*grid); }))
            return fail("the run's mark did not show");
        runOnMain([&] { pushMouseDrag(iconCentre(*grid, *files), iconCentre(*grid, *folder), windowScale()); });
        // The store is asked for the action's folder, so a drag that merely looks right in the
        // grid isn't enough.
        if (!waitOnMain([&] { return grid->actionDataSource()->actionFolderForAction(files.get()) == folder; }))
            return fail("the drag onto the folder did not put the action into it");
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(failure, "");
    auto inputs = watcher->inputPaths();
    // This has to stop the test, as front() of an empty list is undefined.
    ASSERT_EQ(inputs.size(), 1u);
    std::filesystem::path copy(inputs.front());
    EXPECT_EQ(copy.filename(), "Trip notes.pdf");
    // The run was given a copy in a temporary folder, not the path of the dropped file.
    EXPECT_NE(copy.string().find("/Temp/"), std::string::npos);
    // Waited for, because the folder may still be there when the run's ending is told.
    EXPECT_TRUE(OrvexTest::waitUntil([&] { return !std::filesystem::exists(copy.parent_path()); })) << "the drop's folder goes after the run";
    EXPECT_TRUE(std::filesystem::exists(dropped)) << "the dropped file itself stays";

    KPActionPerformer::actionPerformer()->removeDelegate(watcher.get());
    while (RunLoop::main().runOnce()) { }
    Presenter::setCurrent(nullptr);
    KPOrvexSupport::setOrvexSupport(nullptr);
}

} // namespace
