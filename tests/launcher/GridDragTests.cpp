// Dragging in the launcher grid, by touches sent to a window on the virtual clock: lift, live
// reordering, folders opened, made and left, pages turned at the edges, refused and deferred drops.
#include "LauncherTestSupport.h"

#include "launcher/KPActionCell.h"
#include "launcher/KPActionCellBase.h"
#include "launcher/KPActionCellView.h"
#include "launcher/KPActionCellViewV2.h"
#include "launcher/KPActionsViewV2.h"
#include "launcher/KPActionIconView.h"
#include "launcher/KPCustomIcon.h"
#include "ui/Label.h"
#include "model/KPActionDataSource.h"
#include "model/KPActionFolder.h"
#include "support/GestureDriver.h"
#include "ui/LongPressGestureRecognizer.h"
#include "ui/TapGestureRecognizer.h"
#include "runtime/Clock.h"
#include "support/TestSupport.h"
#include "ui/DeviceProfile.h"
#include "ui/ScreenDriver.h"
#include "ui/Window.h"

using namespace Orvex;
using namespace LauncherTest;

namespace {

// One finger on the window, moved in small steps as a person's would be.
class Finger {
public:
    explicit Finger(Window& window) : m_window(window) { }
    void down(Point point)
    {
        m_at = point;
        m_window.sendTouch(9, TouchPhase::Began, point);
        ScreenDriver::drainMainLoop();
    }
    void moveTo(Point point, int steps = 6)
    {
        Point from = m_at;
        for (int step = 1; step <= steps; ++step) {
            pass(0.016);
            double part = double(step) / steps;
            m_at = { from.x + (point.x - from.x) * part, from.y + (point.y - from.y) * part };
            m_window.sendTouch(9, TouchPhase::Moved, m_at);
        }
        ScreenDriver::drainMainLoop();
    }
    void up()
    {
        m_window.sendTouch(9, TouchPhase::Ended, m_at);
        ScreenDriver::drainMainLoop();
    }

private:
    Window& m_window;
    Point m_at;
};

class GridDrag : public FavoritesTest {
protected:
    GridDrag()
    {
        DeviceProfile::setCurrent("phone-375");
        m_a = addAction("A");
        m_b = addAction("B");
        m_c = addAction("C");
        m_folder = KPActionFolder::actionFolderWithUid("tools-uid", "Tools", nullptr);
        m_folder->setSlot(3);
        m_store->addAction(m_folder, nullptr);
        m_other = KPActionFolder::actionFolderWithUid("games-uid", "Games", nullptr);
        m_other->setSlot(4);
        m_store->addAction(m_other, nullptr);
        m_d = addAction("D");
        m_inside = KPAction::actionWithUid("X-uid", "X", nullptr, 0);
        m_store->addAction(m_inside, m_folder.get());
        m_window = make<Window>(Rect { {}, { 375, 600 } });
        m_grid = make<KPActionsView>(Rect { { 0, 0 }, { 375, 4 + 6 * 84 } });
        m_window->addSubview(m_grid);
        m_grid->setActionDataSource(m_store.get());
        m_recorder.followsFolders = true;
        m_grid->setActionsViewDelegate(&m_recorder);
        m_grid->setEditingMode(true);
        m_grid->layoutIfNeeded();
        m_recorder.take();
    }
    ~GridDrag() override { m_grid->setActionsViewDelegate(nullptr); }

    // The centre of a place on the shown page, in window coordinates.
    Point centreOfSlot(int32_t slot)
    {
        m_grid->layoutIfNeeded();
        auto attributes = m_grid->layoutAttributesForItemAtIndexPath({ 0, size_t(slot) });
        Rect frame = attributes ? attributes->frame : Rect {};
        return m_grid->convertPointToView({ frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2 }, nullptr);
    }
    // The centre of the action's icon, where a drag must start.
    Point iconOf(const KPActionBase& action)
    {
        m_grid->layoutIfNeeded();
        Rect icon = m_grid->actionIconRectForAction(action);
        return m_grid->convertPointToView({ icon.origin.x + icon.size.width / 2, icon.origin.y + icon.size.height / 2 }, nullptr);
    }
    void lift(Finger& finger, const KPActionBase& action)
    {
        Point start = iconOf(action);
        finger.down(start);
        finger.moveTo({ start.x + 12, start.y });
        ASSERT_EQ(m_grid->draggedAction().get(), &action) << "lifted by its icon";
    }
    // Names by slot of the shown container as the store has them, "-" for an empty slot.
    std::string stored(int32_t count, const KPActionBase* folder = nullptr)
    {
        std::string text;
        for (int32_t slot = 0; slot < count; ++slot) {
            auto action = m_store->actionBySlot(slot, folder);
            text += action ? action->name().utf8().substr(0, 1) : "-";
        }
        return text;
    }
    // Names by place as the grid shows them now (during a drag, the live arrangement).
    std::string shown(int32_t count)
    {
        std::string text;
        for (int32_t slot = 0; slot < count; ++slot) {
            auto action = m_grid->actionForIndexPath({ 0, size_t(slot) });
            text += action ? action->name().utf8().substr(0, 1) : "-";
        }
        return text;
    }

    RefPtr<KPAction> m_a, m_b, m_c, m_d, m_inside;
    RefPtr<KPActionBase> m_folder, m_other;
    RefPtr<Window> m_window;
    RefPtr<KPActionsView> m_grid;
    GridRecorder m_recorder;
};

TEST_F(GridDrag, RestingReordersLiveAndTheDropKeepsTheMoves)
{
    EXPECT_EQ(stored(7), "ABCTGD-");
    Finger finger(*m_window);
    lift(finger, *m_a);
    EXPECT_TRUE(m_grid->draggedView() && m_grid->draggedView()->superview() == m_window) << "the lifted cell floats over the grid";
    // The floating copy is a classic cell's content, faded, without caption or marks; the lifted
    // action's own place shows an empty slot with the plus of edit mode.
    auto* copy = dynamic_cast<KPActionCellView*>(m_grid->draggedView().get());
    ASSERT_TRUE(copy);
    EXPECT_DOUBLE_EQ(copy->alpha(), 0.7);
    EXPECT_TRUE(copy->caption().text().isEmpty());
    EXPECT_TRUE(copy->closeButton().isHidden());
    m_grid->layoutIfNeeded();
    auto* place = dynamic_cast<KPActionCellBase*>(m_grid->cellForItemAtIndexPath({ 0, 0 }).get());
    ASSERT_TRUE(place);
    EXPECT_EQ(place->icon().actionIcon(), m_grid->plusActionIcon());
    finger.moveTo(centreOfSlot(2));
    pass(0.2);
    EXPECT_EQ(shown(7), "ABCTGD-") << "no reordering before the finger rested 0.35 s";
    pass(0.2);
    EXPECT_EQ(shown(7), "BCATGD-");
    EXPECT_EQ(stored(7), "ABCTGD-") << "the store changes only at the drop";
    finger.moveTo(centreOfSlot(6));
    finger.up();
    EXPECT_EQ(stored(8), "BC-TGDA-");
    EXPECT_EQ(m_grid->draggedAction(), nullptr);
    EXPECT_EQ(m_grid->draggedView(), nullptr);
    EXPECT_EQ(m_recorder.take(), "");
}

TEST_F(GridDrag, ADropOnAnotherActionFliesBack)
{
    Finger finger(*m_window);
    lift(finger, *m_a);
    RefPtr<View> flying = m_grid->draggedView();
    finger.moveTo(centreOfSlot(1));
    pass(0.1);
    finger.up();
    EXPECT_TRUE(flying->superview()) << "the cell flies back before it goes";
    pass(0.25);
    EXPECT_FALSE(flying->superview());
    EXPECT_EQ(m_grid->draggedAction(), nullptr);
    EXPECT_EQ(stored(7), "ABCTGD-");
}

TEST_F(GridDrag, FoldersTakeActionsButNeverFolders)
{
    // Let go on a folder at once: into the folder, at its first free slot.
    Finger finger(*m_window);
    lift(finger, *m_d);
    finger.moveTo(centreOfSlot(3));
    finger.up();
    EXPECT_EQ(stored(7), "ABCTG--");
    EXPECT_EQ(stored(3, m_folder.get()), "XD-");
    EXPECT_EQ(m_recorder.take(), "");

    // A folder over another folder: no highlight, nothing opens, the drop is refused.
    lift(finger, *m_other);
    finger.moveTo(centreOfSlot(3));
    EXPECT_EQ(m_grid->highlightedAction(), nullptr);
    pass(0.1);
    finger.up();
    pass(1.2);
    EXPECT_EQ(m_recorder.take(), "");
    EXPECT_EQ(stored(7), "ABCTG--");
    EXPECT_EQ(stored(3, m_other.get()), "---");
}

TEST_F(GridDrag, RestingOnAFoldersCentreOpensItAndLeavingTheGridClosesIt)
{
    Finger finger(*m_window);
    lift(finger, *m_a);
    finger.moveTo(centreOfSlot(3));
    EXPECT_EQ(m_grid->highlightedAction(), m_folder);
    pass(1.05);
    EXPECT_EQ(m_recorder.take(), "open Tools");
    ASSERT_EQ(m_grid->actionFolder(), m_folder);
    EXPECT_EQ(m_grid->draggedAction(), m_a) << "the drag goes on in the folder";

    // Out of the grid and back: the folder closes 0.2 s after the finger left.
    Rect grid = m_grid->convertRectToView(m_grid->bounds(), nullptr);
    finger.moveTo({ 100, grid.origin.y + grid.size.height + 40 });
    pass(0.1);
    EXPECT_EQ(m_recorder.take(), "");
    pass(0.15);
    EXPECT_EQ(m_recorder.take(), "close");
    EXPECT_EQ(m_grid->actionFolder(), nullptr);

    // Into the folder from the top level: dropped on an empty place of the folder.
    finger.moveTo(centreOfSlot(3));
    pass(1.05);
    EXPECT_EQ(m_recorder.take(), "open Tools");
    finger.moveTo(centreOfSlot(1));
    finger.up();
    EXPECT_EQ(stored(3, m_folder.get()), "XA-");
    EXPECT_EQ(stored(7), "-BCTGD-");
}

TEST_F(GridDrag, RestingNearAFoldersEdgeReordersInstead)
{
    Finger finger(*m_window);
    lift(finger, *m_a);
    Point centre = centreOfSlot(3);
    Rect place = m_grid->convertRectToView(m_grid->layoutAttributesForItemAtIndexPath({ 0, 3 })->frame, nullptr);
    finger.moveTo({ place.origin.x + 6, centre.y });
    pass(0.4);
    EXPECT_EQ(shown(7), "BCTAGD-");
    pass(1);
    EXPECT_EQ(m_recorder.take(), "") << "the folder did not open";
    finger.up();
    EXPECT_EQ(stored(7), "BCTAGD-");
}

TEST_F(GridDrag, AFolderMovedByTheLiveArrangementIsHighlightedAndOpenedWhereItStands)
{
    Finger finger(*m_window);
    lift(finger, *m_a);
    Rect place = m_grid->convertRectToView(m_grid->layoutAttributesForItemAtIndexPath({ 0, 3 })->frame, nullptr);
    finger.moveTo({ place.origin.x + 6, centreOfSlot(3).y });
    pass(0.4);
    ASSERT_EQ(shown(7), "BCTAGD-");
    // The folder now stands at place 2 while the store still has it at slot 3.
    finger.moveTo(centreOfSlot(2));
    ASSERT_EQ(m_grid->highlightedAction(), m_folder);
    m_grid->layoutIfNeeded();
    auto* folderCell = dynamic_cast<KPActionCell*>(m_grid->cellForItemAtIndexPath({ 0, 2 }).get());
    ASSERT_TRUE(folderCell);
    EXPECT_TRUE(folderCell->actionCellView().highlighted()) << "the ring is drawn where the folder stands";
    pass(1.05);
    EXPECT_EQ(m_recorder.take(), "open Tools");
    ASSERT_TRUE(m_recorder.openedAt);
    EXPECT_EQ(m_recorder.openedAt->item(), 2u);
    finger.up();
}

TEST_F(GridDrag, AnActionLeavesAFolderForTheTopLevel)
{
    m_grid->setActionFolder(m_folder);
    m_grid->layoutIfNeeded();
    struct Case {
        const char* name;
        int32_t dropSlot; // -1: between the items, -2: on another action
        const char* topLevel;
        const char* folder;
    } cases[] = {
        { "on an empty place", 7, "ABCTGD-X", "---" },
        { "on another action", -2, "ABCTGD--", "X--" },
        { "between the items", -1, "ABCTGDX-", "---" },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        m_store->moveAction(m_inside, 0, m_folder.get());
        m_grid->setActionFolder(m_folder);
        m_grid->refresh();
        Finger finger(*m_window);
        lift(finger, *m_inside);
        Rect grid = m_grid->convertRectToView(m_grid->bounds(), nullptr);
        finger.moveTo({ 100, grid.origin.y + grid.size.height + 40 });
        pass(0.25);
        ASSERT_EQ(m_grid->actionFolder(), nullptr);
        Point target = entry.dropSlot >= 0 ? centreOfSlot(entry.dropSlot) : entry.dropSlot == -2 ? centreOfSlot(1) : Point { 2, grid.origin.y + 1 };
        finger.moveTo(target);
        finger.up();
        pass(0.3);
        EXPECT_EQ(stored(8), entry.topLevel);
        EXPECT_EQ(stored(3, m_folder.get()), entry.folder);
        m_recorder.take();
        if (m_store->actionFolderForAction(m_inside.get()) != m_folder)
            m_store->moveAction(m_inside, 0, m_folder.get());
    }
}

TEST_F(GridDrag, EdgesTurnPagesUntilTheLast)
{
    EXPECT_EQ(m_grid->pageCount(), 2);
    Finger finger(*m_window);
    OrvexTest::LogCapture log;
    lift(finger, *m_a);
    finger.moveTo({ 372, 200 });
    pass(1.4);
    EXPECT_EQ(m_grid->currentPage(), 0);
    pass(0.2);
    EXPECT_EQ(m_grid->currentPage(), 1) << "held at the trailing edge for 1.5 s";
    EXPECT_TRUE(log.contains("Trailing - start timer"));
    pass(4);
    EXPECT_EQ(m_grid->currentPage(), 1) << "the last page does not scroll on";
    finger.moveTo({ 2, 200 });
    pass(1.6);
    EXPECT_EQ(m_grid->currentPage(), 0);
    EXPECT_TRUE(log.contains("Leading - start timer"));
    finger.moveTo(centreOfSlot(6));
    finger.up();
    EXPECT_EQ(stored(7), "-BCTGDA");
}

TEST_F(GridDrag, AnActionDroppedOnThePageTheEdgeTurnedToLandsThere)
{
    Point firstPlace = centreOfSlot(0);
    Finger finger(*m_window);
    lift(finger, *m_a);
    finger.moveTo({ 372, 200 });
    pass(1.6);
    ASSERT_EQ(m_grid->currentPage(), 1);
    pass(0.6);
    // The same place of the window now shows the first place of the second page.
    finger.moveTo(firstPlace);
    finger.up();
    int32_t page = m_grid->pageSize();
    EXPECT_EQ(m_store->actionBySlot(page, nullptr), m_a);
    EXPECT_EQ(stored(7), "-BCTGD-");
}

TEST_F(GridDrag, ADropDuringAnAnimationWaitsForItsEnd)
{
    m_grid->setAnimationInProgress(true);
    Finger finger(*m_window);
    lift(finger, *m_a);
    finger.moveTo(centreOfSlot(6));
    finger.up();
    EXPECT_EQ(stored(7), "ABCTGD-");
    EXPECT_EQ(m_grid->draggedAction(), m_a);
    m_grid->setAnimationInProgress(false);
    EXPECT_EQ(stored(7), "-BCTGDA");
    EXPECT_EQ(m_grid->draggedAction(), nullptr);
}

TEST_F(GridDrag, NoSecondDragLiftsWhileADropWaits)
{
    m_grid->setAnimationInProgress(true);
    Finger finger(*m_window);
    lift(finger, *m_a);
    RefPtr<View> firstView = m_grid->draggedView();
    finger.moveTo(centreOfSlot(6));
    finger.up();
    // Another action pressed by its icon while the drop of the first still waits stays where it is.
    Point other = iconOf(*m_b);
    finger.down(other);
    finger.moveTo({ other.x + 12, other.y });
    EXPECT_EQ(m_grid->draggedAction(), m_a);
    EXPECT_EQ(m_grid->draggedView(), firstView);
    finger.moveTo(centreOfSlot(2));
    m_grid->setAnimationInProgress(false);
    EXPECT_EQ(stored(7), "-BCTGDA") << "the waiting drop moves the action it was made with";
    finger.up();
    pass(0.3);
    EXPECT_EQ(stored(7), "-BCTGDA");
    EXPECT_FALSE(firstView->superview());
    EXPECT_EQ(m_grid->draggedView(), nullptr);
    EXPECT_EQ(m_grid->draggedAction(), nullptr);
}

TEST_F(GridDrag, OnlyAnIconLiftsAndOnlyInEditMode)
{
    Finger finger(*m_window);
    // A drag that starts on an empty place moves nothing.
    Point empty = centreOfSlot(6);
    finger.down(empty);
    finger.moveTo(centreOfSlot(0));
    finger.up();
    EXPECT_EQ(m_grid->draggedAction(), nullptr);
    EXPECT_EQ(stored(7), "ABCTGD-");

    m_grid->setEditingMode(false);
    Point icon = iconOf(*m_a);
    finger.down(icon);
    finger.moveTo(centreOfSlot(6));
    EXPECT_EQ(m_grid->draggedAction(), nullptr) << "outside edit mode a drag scrolls";
    finger.up();
    EXPECT_EQ(stored(7), "ABCTGD-");
    m_grid->setContentOffset({ 0, 0 });
    pass(1);
    m_recorder.take();
    m_window->tap(centreOfSlot(0));
    EXPECT_EQ(m_recorder.take(), "perform A") << "a tap does not wait for the disabled drag";
}

// A drag that moved an action leaves nothing behind once edit mode ends: taps run actions again and a
// finger scrolls the pages.
TEST_F(GridDrag, AfterADragAndEditingTapsAndScrollingWorkAgain)
{
    Finger finger(*m_window);
    lift(finger, *m_a);
    finger.moveTo(centreOfSlot(6));
    finger.up();
    ASSERT_EQ(stored(7), "-BCTGDA");
    m_grid->setEditingMode(false);
    m_recorder.take();

    m_window->tap(centreOfSlot(6));
    EXPECT_EQ(m_recorder.take(), "perform A");
    Point from = centreOfSlot(1);
    finger.down(from);
    finger.moveTo({ from.x - 150, from.y });
    EXPECT_GT(m_grid->contentOffset().x, 100) << "the finger scrolls the pages";
    finger.up();
}

// The recognizers a hosting screen attaches, by the main loop's clock: a double tap edits, a long press
// shares (the setting that would switch edit mode on always answers 0) and is not also a tap.
TEST_F(GridDrag, TheScreensLongPressAndDoubleTapReachTheGrid)
{
    m_grid->setEditingMode(false);
    m_recorder.take();
    WeakPtr<KPActionsView> grid(m_grid.get());
    auto longPress = make<LongPressGestureRecognizer>([grid](GestureRecognizer& recognizer) { grid.strongRef()->longTap(recognizer); });
    m_grid->addGestureRecognizer(longPress);
    m_grid->setLongTapRecognizer(longPress);
    auto doubleTap = make<TapGestureRecognizer>([grid](GestureRecognizer& recognizer) { grid.strongRef()->doubleTap(recognizer); }, 2);
    m_grid->addGestureRecognizer(doubleTap);

    OrvexTest::doubleTap(*m_window, centreOfSlot(1));
    EXPECT_EQ(m_recorder.take(), "perform B, perform B, edit B");
    pass(1);
    OrvexTest::longPress(*m_window, centreOfSlot(0), 0.3);
    EXPECT_EQ(m_recorder.take(), "perform A") << "a short press is a tap";
    pass(1);
    OrvexTest::longPress(*m_window, centreOfSlot(0));
    EXPECT_EQ(m_recorder.take(), "share A");
    EXPECT_FALSE(m_grid->editingMode());
}

// The tile grid scrolls vertically: a drag held at its bottom or top edge scrolls it a row at a time,
// while the side edges turn no pages.
class TileGridDrag : public FavoritesTest {
protected:
    TileGridDrag()
    {
        DeviceProfile::setCurrent("phone-375");
        for (int index = 0; index < 40; ++index)
            m_tiles.push_back(addAction(String("Tile ") + String::number(int64_t(index))));
        m_window = make<Window>(Rect { {}, { 375, 600 } });
        m_grid = make<KPActionsViewV2>(Rect { {}, { 375, 500 } });
        m_window->addSubview(m_grid);
        m_grid->setActionDataSource(m_store.get());
        m_grid->setActionsViewDelegate(&m_recorder);
        m_grid->setEditingMode(true);
        m_grid->layoutIfNeeded();
    }
    ~TileGridDrag() override { m_grid->setActionsViewDelegate(nullptr); }

    std::vector<RefPtr<KPAction>> m_tiles;
    RefPtr<Window> m_window;
    RefPtr<KPActionsViewV2> m_grid;
    GridRecorder m_recorder;
};

// During a drag the free place is the first one the live arrangement leaves, not the store's: with slot
// 27 empty, resting tile 33 on tile 16 moves the gap to 28, a row further down.
TEST_F(TileGridDrag, TheFreePlaceDuringADragIsTheLiveArrangements)
{
    m_store->removeAction(m_tiles[27], nullptr);
    m_grid->updatePageCount();
    m_grid->setContentOffset({ 0, 375 }, false);
    m_grid->layoutIfNeeded();
    Finger finger(*m_window);
    auto centre = [&](const Rect& rect) { return m_grid->convertPointToView({ rect.origin.x + rect.size.width / 2, rect.origin.y + rect.size.height / 2 }, nullptr); };
    Point start = centre(m_grid->actionIconRectForAction(*m_tiles[33]));
    finger.down(start);
    finger.moveTo({ start.x + 12, start.y });
    ASSERT_EQ(m_grid->draggedAction(), m_tiles[33]);
    finger.moveTo(centre(m_grid->cellRectForAction(*m_tiles[16])));
    pass(0.4);
    EXPECT_EQ(m_grid->actionForIndexPath({ 0, 16 }), m_tiles[33]) << "rested and reordered";
    EXPECT_FALSE(m_grid->actionForIndexPath({ 0, 28 }));
    m_grid->scrollToFreePage();
    pass(1);
    EXPECT_DOUBLE_EQ(m_grid->contentOffset().y, 8 * 93.75 - 500) << "item 28 at the bottom edge";
    finger.up();
}

// A drag that left fewer places than it found (the last tile rested into an earlier place, so that the
// gap before it ends the arrangement) shows the tiles counted afresh as soon as it is dropped.
TEST_F(TileGridDrag, ADropCountsTheTilesAfreshAtOnce)
{
    m_store->removeAction(m_tiles[38], nullptr);
    m_grid->updatePageCount();
    ASSERT_EQ(m_grid->numberOfItemsInSection(*m_grid, 0), 41u);
    m_grid->setContentOffset({ 0, 440 }, false);
    m_grid->layoutIfNeeded();
    Finger finger(*m_window);
    auto centre = [&](const Rect& rect) { return m_grid->convertPointToView({ rect.origin.x + rect.size.width / 2, rect.origin.y + rect.size.height / 2 }, nullptr); };
    Point start = centre(m_grid->actionIconRectForAction(*m_tiles[39]));
    finger.down(start);
    finger.moveTo({ start.x + 12, start.y });
    ASSERT_EQ(m_grid->draggedAction(), m_tiles[39]);
    Point target = centre(m_grid->cellRectForAction(*m_tiles[20]));
    finger.moveTo(target);
    pass(0.4);
    EXPECT_EQ(m_grid->numberOfItemsInSection(*m_grid, 0), 40u) << "the arrangement ends in one free place";
    finger.up();
    EXPECT_EQ(m_store->slotForAction(m_tiles[39].get()), 20);
    EXPECT_EQ(m_grid->numberOfItemsInSection(*m_grid, 0), 40u) << "counted again, not the count from before the drag";
}

TEST_F(TileGridDrag, EdgesScrollARowAtATime)
{
    Finger finger(*m_window);
    Rect icon = m_grid->actionIconRectForAction(*m_tiles[5]);
    Point start = m_grid->convertPointToView({ icon.origin.x + icon.size.width / 2, icon.origin.y + icon.size.height / 2 }, nullptr);
    finger.down(start);
    finger.moveTo({ start.x + 12, start.y });
    ASSERT_EQ(m_grid->draggedAction(), m_tiles[5]) << "lifted by its icon";

    finger.moveTo({ 372, 200 });
    pass(2);
    EXPECT_DOUBLE_EQ(m_grid->contentOffset().x, 0) << "the side edges turn no pages";
    EXPECT_DOUBLE_EQ(m_grid->contentOffset().y, 0);

    finger.moveTo({ 180, 495 });
    pass(1.4);
    EXPECT_DOUBLE_EQ(m_grid->contentOffset().y, 0);
    pass(0.7);
    EXPECT_DOUBLE_EQ(m_grid->contentOffset().y, 62.5) << "held at the bottom edge: a row down, its bottom at the edge";
    pass(1.5);
    EXPECT_DOUBLE_EQ(m_grid->contentOffset().y, 156.25) << "and on while it is held there";

    finger.moveTo({ 180, 5 });
    pass(2.1);
    EXPECT_DOUBLE_EQ(m_grid->contentOffset().y, 93.75) << "held at the top edge: a row up, a row at the top";
    finger.moveTo({ 180, 250 });
    pass(2);
    EXPECT_DOUBLE_EQ(m_grid->contentOffset().y, 93.75) << "away from the edges the grid stays";
    finger.up();
}

} // namespace
