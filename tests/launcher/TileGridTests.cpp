// The tile grid: tiles packed by their sizes, the item count with its free slot, rows snapped at the
// end of a drag, and taps on tiles and on their glance buttons.
#include "engine/KPTask.h"
#include "LauncherTestSupport.h"

#include "engine/KPTasks.h"
#include "glance/KPGlance.h"
#include "glance/KPGlanceGroup.h"
#include "glance/KPGlanceGroupView.h"
#include "glance/KPGlanceText.h"
#include "launcher/KPActionCellV2.h"
#include "launcher/KPActionCellViewV2.h"
#include "launcher/KPActionsViewDelegate.h"
#include "launcher/KPActionsViewV2.h"
#include "launcher/KPFavoritesActionDataSource.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPActionFolder.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "ui/DeviceProfile.h"
#include "ui/Window.h"
#include "utilities/KPNamedValue.h"

using namespace Orvex;
using namespace LauncherTest;

namespace {

// Every run and folder the grid asks for, with the workflow and arguments of a run.
class TileRecorder final : public KPActionsViewDelegate {
public:
    // The requests that are neither a run nor an opened folder are ignored, so they leave no entry
    // in runs.
    void actionsViewAddActionAtIndexPath(KPActionsView&, IndexPath) override { }
    void actionsViewRemoveAction(KPActionsView&, const RefPtr<KPActionBase>&, IndexPath) override { }
    void actionsViewEditAction(KPActionsView&, const RefPtr<KPActionBase>&, IndexPath) override { }
    void actionsViewShareAction(KPActionsView&, const RefPtr<KPAction>&, IndexPath) override { }
    void actionsViewShareActionFolder(KPActionsView&, const RefPtr<KPActionBase>&, IndexPath) override { }
    void actionsViewOpenFolder(KPActionsView&, const RefPtr<KPActionBase>& folder, std::optional<IndexPath>) override
    {
        runs.push_back("open " + folder->name().utf8());
    }
    void actionsViewCloseFolder(KPActionsView&) override { }
    void actionsViewEditing(KPActionsView&, bool) override { }
    // One run becomes one line: the action's name, the workflow's uid, then " name=value" for each
    // argument. A null workflow reads "default" and null arguments add nothing, so a plain run of
    // Plain gives "Plain default".
    void actionsViewPerformAction(KPActionsView&, const RefPtr<KPAction>& action, const RefPtr<KPTasks>& workflow,
        const RefPtr<Dictionary>& arguments) override
    {
        std::string line = action->name().utf8() + " " + (workflow ? workflow->uid().utf8() : std::string("default"));
        if (arguments) {
            for (const auto& name : OrvexTest::keysOf(*arguments)) {
                Value value = arguments->get(Value(name));
                line += " " + name.utf8() + "=" + (value.isString() ? value.string() : value.description()).utf8();
            }
        }
        runs.push_back(line);
    }
    // In the order the requests came, so a test can compare a whole series of taps at once.
    std::vector<std::string> runs;
};

// Fixes the screen at 375 points wide, which gives four columns of 93.75. The frames and offsets
// expected below all rest on that width.
class TileGrid : public FavoritesTest {
protected:
    // The current profile is global and the first test leaves it at "phone-414", so it is set
    // again for each test.
    TileGrid() { DeviceProfile::setCurrent("phone-375"); }

    // The size is changed after the action is already in the store, hence the updateAction.
    // Columns and rows count for Custom: Wide is made with 1 and 1 here and still covers two
    // columns. The uid follows from the name, "Plain" giving "Plain-uid".
    RefPtr<KPAction> tile(const char* name, int64_t size, uint32_t columns = 1, uint32_t rows = 1)
    {
        auto action = addAction(name);
        action->setActionIconSize(size);
        action->setCustomActionIconSizeCols(columns);
        action->setCustomActionIconSizeRows(rows);
        m_store->updateAction(action, nullptr);
        return action;
    }
    // The layout is forced before the grid is handed out, so frames and counts can be read at
    // once. Source and delegate go in by address and have to outlive the grid.
    RefPtr<KPActionsViewV2> grid(KPDataSource& source, double height = 500)
    {
        auto grid = make<KPActionsViewV2>(Rect { {}, { 375, height } });
        grid->setActionDataSource(&source);
        grid->setActionsViewDelegate(&m_recorder);
        grid->layoutIfNeeded();
        return grid;
    }

    TileRecorder m_recorder;
};

// Tiles are placed in order, each in the first place that holds its whole block, so later small
// tiles fill gaps left by earlier large ones.
TEST_F(TileGrid, TilesCoverTheBlocksOfTheirSizeAndOneFreeSlotFollows)
{
    tile("Wide", KPActionCellViewV2::Wide);
    tile("Small", KPActionCellViewV2::Small);
    tile("Custom", KPActionCellViewV2::Custom, 3, 2);
    tile("Third", KPActionCellViewV2::Small);
    tile("Fourth", KPActionCellViewV2::Small);
    auto shown = grid(*m_store);
    EXPECT_EQ(shown->itemSize().width, 93.75);
    EXPECT_EQ(shown->getPageCount(), 1);
    ASSERT_EQ(shown->numberOfItemsInSection(*shown, 0), 6u) << "five actions and a free slot";
    // Wide takes columns 0 and 1 of the first row and Small column 2. Custom needs three columns
    // and goes to the second row, so Third still gets column 3 of the first. Fourth lands beside
    // Custom at y 93.75, and the free slot below it at 187.5.
    const char* frames[] = { "0,0 187.5x93.75", "187.5,0 93.75x93.75", "0,93.75 281.25x187.5", "281.25,0 93.75x93.75",
        "281.25,93.75 93.75x93.75", "281.25,187.5 93.75x93.75" };
    for (size_t item = 0; item < 6; ++item) {
        auto attributes = shown->layoutAttributesForItemAtIndexPath({ 0, item });
        ASSERT_TRUE(attributes);
        EXPECT_EQ(frameText(attributes->frame), frames[item]) << "item " << item;
    }
    // Custom covers x 0 to 281.25 and y 93.75 to 281.25. Counting plain cells instead, the point
    // would lie in column 1 of the second row, which is item 5, the free slot.
    EXPECT_EQ(shown->actionForPoint({ 100, 150 })->name(), "Custom") << "a point is looked up by the tiles' own frames";
    auto floating = shown->createDraggedView(shown->actionForPoint({ 100, 150 }));
    EXPECT_EQ(floating->alpha(), 0.7) << "the tile under the finger";

    // The default size comes from the current device profile and is looked up on each call:
    // changing the profile alone moves it from 84 to 95, with no new layout.
    shown->setUseDefaultItemSize(true);
    EXPECT_EQ(shown->itemSize().width, 84);
    DeviceProfile::setCurrent("phone-414");
    EXPECT_EQ(shown->itemSize().width, 95);
}

TEST_F(TileGrid, AFavoritesGridShowsNoFreeSlot)
{
    auto favorites = KPFavoritesActionDataSource::sourceWithDomain({});
    favorites->refresh();
    // Each stage gets a new grid after its refresh, because a grid that is already shown keeps its
    // count until it is told of a change.
    auto empty = grid(*favorites);
    EXPECT_EQ(empty->numberOfItemsInSection(*empty, 0), 0u) << "no favorites and no add tile: nothing";
    favorites->setShowAddFavoriteAction(true);
    favorites->refresh();
    auto lone = grid(*favorites);
    EXPECT_EQ(lone->numberOfItemsInSection(*lone, 0), 1u) << "the add tile alone";

    // Twenty runs, a minute apart and going back in time, are more than the maximum of 16 set
    // below, so the limit really cuts the list.
    for (int index = 0; index < 20; ++index)
        recordRun(*addAction(String("favorite ") + String::number(int64_t(index))), m_now.addingTimeInterval(-60.0 * (index + 1)));
    favorites->setMaxCount(16);
    favorites->refresh();
    auto shown = grid(*favorites);
    EXPECT_EQ(shown->numberOfItemsInSection(*shown, 0), 17u) << "16 favorites and the add tile";
    // Items count from 0, so after favorites 0 to 15 the add tile is item 16, the last.
    EXPECT_EQ(shown->actionForIndexPath({ 0, 16 })->uid(), ACTION_UID_ADD_FAVORITE);
}

// Without a source every slot reads empty and the highest slot 0: one empty slot. A folder counts its
// own children: none gives the one empty slot the store's highest slot 0 makes, children a free slot
// after the last of them.
TEST_F(TileGrid, WithoutASourceOrInAnEmptyFolderOneEmptySlotShows)
{
    auto unsourced = make<KPActionsViewV2>(Rect { {}, { 375, 500 } });
    unsourced->layoutIfNeeded();
    EXPECT_EQ(unsourced->numberOfItemsInSection(*unsourced, 0), 1u);
    EXPECT_FALSE(unsourced->actionForIndexPath({ 0, 0 }));

    // Takes the first slot at the top level; the two folders follow in slots 1 and 2, and the free
    // slot is the fourth item.
    tile("Outside", KPActionCellViewV2::Small);
    auto empty = KPActionFolder::actionFolderWithUid("empty-uid", "Empty", nullptr);
    empty->setSlot(1);
    m_store->addAction(empty, nullptr);
    auto full = KPActionFolder::actionFolderWithUid("full-uid", "Full", nullptr);
    full->setSlot(2);
    m_store->addAction(full, nullptr);
    // Slots 1 and 2 are left empty on purpose. The count goes by the highest slot and not by the
    // number of children: slots 0 to 3 and the free slot 4 make five items, though the folder
    // holds two actions.
    for (int32_t slot : { 0, 3 }) {
        auto inside = KPAction::actionWithUid(String("inside-") + String::number(int64_t(slot)), "Inside", nullptr, slot);
        m_store->addAction(inside, full.get());
    }
    auto shown = grid(*m_store);
    EXPECT_EQ(shown->numberOfItemsInSection(*shown, 0), 4u) << "three at the top level and a free slot";
    // The cases run on one grid, so each also checks that setActionFolder replaces the count of
    // the folder before it. A null folder leads back to the top level.
    struct Case {
        RefPtr<KPActionBase> folder;
        size_t items;
    } cases[] = { { empty, 1 }, { full, 5 }, { nullptr, 4 } };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.folder ? entry.folder->name().utf8() : "top level");
        shown->setActionFolder(entry.folder);
        EXPECT_EQ(shown->numberOfItemsInSection(*shown, 0), entry.items);
    }
}

// Towards the top, the target is rounded so that a row starts at the top edge; towards the bottom,
// so that a row ends at the bottom edge. Forty tiles and the free slot make 11 rows, 1031.25 high,
// so none of these targets meets the end of the content.
TEST_F(TileGrid, ADragEndsWithAWholeRowAtTheEdgeItScrolledTowards)
{
    for (int index = 0; index < 40; ++index)
        tile(("Tile " + std::to_string(index)).c_str(), KPActionCellViewV2::Small);
    auto shown = grid(*m_store, 500);
    // From 300 up to 140 is 1.49 rows, rounded to 1: 93.75. Up to 150 is 1.6 rows, rounded to 2:
    // 187.5. From 0 down to 140 the bottom edge is at 640, or 6.83 rows: 7 rows end at 656.25,
    // less 500 is 156.25. Down to 100 it is at 600, or 6.4 rows: 562.5 less 500 is 62.5.
    struct Case {
        double start;
        double target;
        double snapped;
    } cases[] = {
        { 300, 140, 93.75 },
        { 300, 150, 187.5 },
        { 0, 140, 156.25 },
        { 0, 100, 62.5 },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(std::to_string(entry.start) + " -> " + std::to_string(entry.target));
        // The offset has to be in place before the drag begins, as the direction comes from
        // comparing it with the target. The velocity passed below is zero and tells nothing.
        shown->setContentOffset({ 0, entry.start });
        shown->scrollViewWillBeginDragging(*shown);
        Point target { 0, entry.target };
        // The target is passed by reference and the snapped offset comes back in it.
        shown->scrollViewWillEndDragging(*shown, { 0, 0 }, target);
        EXPECT_DOUBLE_EQ(target.y, entry.snapped);
    }
    shown->setContentOffset({ 0, 0 });
    EXPECT_FALSE(shown->canAutoScrollLeading());
    EXPECT_TRUE(shown->canAutoScrollTrailing());
    // The strip that starts scrolling reaches from 485 to 505, so it goes 5 points past the bottom
    // edge of the 500 high grid.
    EXPECT_EQ(frameText(shown->trailingAutoScrollBounds()), "0,485 375x20");
    // At offset 0 the bottom edge cuts through the sixth row, which ends at 562.5. Showing that
    // row whole takes an offset of 62.5.
    shown->incrementPageOnDrag();
    EXPECT_DOUBLE_EQ(shown->contentOffset().y, 62.5) << "a row down, its bottom at the bottom edge";
    EXPECT_TRUE(shown->canAutoScrollLeading());
}

// Builds a glance with one button group inside another, each naming its own workflow, then taps
// the inner group, the rim of the same tile, a plain tile and a folder.
TEST_F(TileGrid, AGlanceButtonRunsItsWorkflowWithItsArgumentsAsStored)
{
    auto action = tile("Weather", KPActionCellViewV2::Big);
    for (const char* uid : { "outer", "inner" }) {
        auto workflow = KPTasks::tasksWithTaskArray({});
        workflow->setTasksType(16);
        workflow->setUid(uid);
        action->addWorkflow(workflow);
    }
    auto glance = make<KPGlance>();
    glance->setAvailableForGlanceSizes(0xF);
    auto outer = make<KPGlanceGroup>();
    outer->setAvailableForGlanceSizes(0xF);
    outer->setWorkflowUID("outer");
    // The name " city :: Text" arrives as "city", without the part after the colons and the
    // spaces. Of the two values named "n" the later one, 2, is passed on. "$(secret)" must arrive
    // as written.
    outer->setArgumentList(Array::create({ Value(KPNamedValue::valueWithName(" city :: Text", "$(secret)")),
        Value(KPNamedValue::valueWithName("n", "1")), Value(KPNamedValue::valueWithName("n", "2")) }, false));
    auto inner = make<KPGlanceGroup>();
    inner->setAvailableForGlanceSizes(0xF);
    inner->setWorkflowUID("inner");
    inner->addGlanceObject(KPGlanceText::textWithText("Berlin"));
    outer->addGlanceObject(inner);
    glance->addGlanceObject(outer);
    action->setGlance(glance);
    m_store->updateAction(action, nullptr);
    tile("Plain", KPActionCellViewV2::Small);
    auto tools = KPActionFolder::actionFolderWithUid("folder-uid", "Tools", nullptr);
    tools->setSlot(m_store->freeSlotFromIndex(0, nullptr));
    m_store->addAction(tools, nullptr);

    auto shown = grid(*m_store);
    shown->reloadData();
    shown->layoutIfNeeded();
    auto* cell = dynamic_cast<KPActionCellV2*>(shown->cellForItemAtIndexPath({ 0, 0 }).get());
    ASSERT_TRUE(cell);
    // The cell has to be laid out before its views are searched and measured, as the tap point is
    // worked out from their frames.
    cell->layoutIfNeeded();
    ASSERT_TRUE(cell->actionCellView().glance()) << "the big tile shows its glance";
    Rect slot = shown->cellRectForAction(*action);
    RefPtr<KPGlanceGroupView> innerView;
    // Walks the cell's views down to the group that names the "inner" workflow. It is a
    // std::function so that it can call itself, and the glanceGroup check skips views that have no
    // group yet.
    std::function<void(View&)> find = [&](View& view) {
        if (auto* group = dynamic_cast<KPGlanceGroupView*>(&view); group && group->glanceGroup() && group->glanceGroup()->workflowUID() == "inner")
            innerView = group;
        for (const auto& child : view.subviews())
            find(*child);
    };
    find(*cell);
    ASSERT_TRUE(innerView);
    // tapAtPoint takes points of the grid, so the button's bounds are converted from its own view
    // first.
    Rect button = innerView->convertRectToView(innerView->bounds(), shown.get());
    m_recorder.runs.clear();
    shown->tapAtPoint({ button.origin.x + button.size.width / 2, button.origin.y + button.size.height / 2 });
    // Centred and 6 points above the tile's lower edge, this point is still on the tile but
    // outside the glance's buttons, so the default run is expected.
    shown->tapAtPoint({ slot.origin.x + slot.size.width / 2, slot.origin.y + slot.size.height - 6 });
    Rect plain = shown->cellRectForAction(*m_store->actionByUID("Plain-uid"));
    shown->tapAtPoint({ plain.origin.x + 40, plain.origin.y + 40 });
    Rect folder = shown->cellRectForAction(*m_store->actionByUID("folder-uid"));
    shown->tapAtPoint({ folder.origin.x + 40, folder.origin.y + 40 });
    std::vector<std::string> expected { "Weather outer city=$(secret) n=2", "Weather default", "Plain default", "open Tools" };
    EXPECT_EQ(m_recorder.runs, expected) << "the outer group wins, its values are not evaluated, and beside the glance the action runs";
}

// Covers an action already in view, one far below, and the free place. The scrolling is animated,
// so the offset is read after letting time pass.
TEST_F(TileGrid, ShowingAnActionOrTheFreePlaceScrollsItIntoView)
{
    std::vector<RefPtr<KPAction>> tiles;
    for (int index = 0; index < 40; ++index)
        tiles.push_back(tile(("Tile " + std::to_string(index)).c_str(), KPActionCellViewV2::Small));
    auto shown = grid(*m_store, 500);
    shown->scrollToAction(*tiles[2], true);
    EXPECT_DOUBLE_EQ(shown->contentOffset().y, 0) << "a shown tile needs no scrolling";
    EXPECT_EQ(shown->highlightedAction(), tiles[2]) << "highlighted at once";
    // Asked as any grid is (a host holds the grid it shows), the tile grid scrolls down, not sideways.
    KPActionsView& anyGrid = *shown;
    anyGrid.scrollToAction(tiles[39], true);
    pass(0.6);
    EXPECT_DOUBLE_EQ(shown->contentOffset().x, 0);
    // This rectangle is in content coordinates and is therefore compared with the offset. Tile 39
    // is in the tenth row, from 843.75 to 937.5, so the offset must be at least 437.5.
    Rect cell = shown->cellRectForAction(*tiles[39]);
    EXPECT_GE(cell.origin.y, shown->contentOffset().y);
    EXPECT_LE(cell.origin.y + cell.size.height, shown->contentOffset().y + 500) << "scrolled into view";
    EXPECT_EQ(shown->highlightedAction(), tiles[39]);
    pass(2.1);
    EXPECT_FALSE(shown->highlightedAction()) << "the highlight lasts 2 seconds";

    // The free place after the last tile (item 40, in the eleventh row) comes to the bottom edge in edit
    // mode; outside it the first item does.
    shown->setEditingMode(true);
    shown->scrollToFreePage();
    pass(1);
    // Eleven rows end at 1031.25, which less the height of 500 gives 531.25.
    EXPECT_DOUBLE_EQ(shown->contentOffset().y, 11 * 93.75 - 500);
    shown->setEditingMode(false);
    shown->scrollToFreePage();
    pass(1);
    EXPECT_DOUBLE_EQ(shown->contentOffset().y, 0);
}

TEST_F(TileGrid, EnteringAWindowCountsTheTilesAfreshAndRecoloursTheAddIcon)
{
    tile("First", KPActionCellViewV2::Small);
    auto shown = grid(*m_store);
    ASSERT_EQ(shown->numberOfItemsInSection(*shown, 0), 2u);
    // Keeping a reference holds the old icon alive, so a new icon cannot get the same address and
    // pass for the old one.
    RefPtr<KPActionIcon> addIcon = shown->plusActionIcon();
    tile("Second", KPActionCellViewV2::Small);
    tile("Third", KPActionCellViewV2::Small);
    EXPECT_EQ(shown->numberOfItemsInSection(*shown, 0), 2u) << "not told of the new actions yet";
    auto screen = make<View>(Rect { {}, { 375, 600 } });
    // The grid is put into the screen while the screen has no window, so it enters the window
    // through its parent and not by being added itself.
    screen->addSubview(shown);
    auto window = make<Window>(Rect { {}, { 375, 600 } });
    window->addSubview(screen);
    EXPECT_EQ(shown->numberOfItemsInSection(*shown, 0), 4u) << "the screen holding the grid entered a window";
    EXPECT_NE(shown->plusActionIcon(), addIcon) << "the add icon is drawn again in the colours of its new place";
    addIcon = shown->plusActionIcon();
    screen->removeFromSuperview();
    EXPECT_EQ(shown->plusActionIcon(), addIcon) << "leaving a window changes nothing";
}

} // namespace
