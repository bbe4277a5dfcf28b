/*
 * Tests the collection view with three layouts, and then cell reuse, selection, batch updates and
 * context menus. Delegates and data sources defined here supply counts, sizes and menus and record
 * the calls they receive. Most checks compare exact frames worked out from the item size, spacing
 * and view size, so changing one of these numbers means working the expected values out again.
 * Work that the view puts off, such as completions, is checked once before and once after draining
 * the main loop.
 */
#include "UITestSupport.h"
#include "runtime/Exception.h"
#include "ui/CollectionView.h"
#include "ui/CollectionViewFlowLayout.h"
#include "ui/ContextMenuConfiguration.h"
#include "ui/Menu.h"
#include "ui/MenuAction.h"
#include "ui/PagedFlowLayout.h"
#include "ui/QuiltLayout.h"
#include "ui/Window.h"

using namespace Orvex;
using namespace OrvexTest;

namespace {

// One object plays data source, delegate and quilt delegate, and tests steer it through its public
// fields. These must be set before the view asks for them; the count in particular has to match
// the updates that the view is told about.
class Items final : public CollectionViewDataSource, public CollectionViewDelegate, public QuiltLayoutDelegate {
public:
    size_t numberOfItemsInSection(CollectionView&, size_t) override { return count; }
    RefPtr<CollectionViewCell> cellForItemAtIndexPath(CollectionView& view, IndexPath path) override
    {
        auto cell = view.dequeueReusableCellWithReuseIdentifier("actionCell", path);
        // Set on every request, including for a reused cell, so a cell that kept its old content
        // would be caught by its identifier.
        cell->setAccessibilityIdentifier(String(std::to_string(path.row)));
        return cell;
    }
    std::optional<Size> sizeForItemAtIndexPath(CollectionView&, CollectionViewLayout&, IndexPath path) override
    {
        // Rows beyond the list give no size, which leaves them with the layout's own item size. An
        // empty list therefore means a uniform grid.
        if (path.row < sizes.size())
            return sizes[path.row];
        return std::nullopt;
    }
    Size blockSizeForItemAtIndexPath(CollectionView&, QuiltLayout&, IndexPath path) override
    {
        // Items without an entry take up a single block.
        return path.row < blocks.size() ? blocks[path.row] : Size { 1, 1 };
    }
    bool shouldSelectItemAtIndexPath(CollectionView&, IndexPath path) override { return path.row != vetoed; }
    void didSelectItemAtIndexPath(CollectionView&, IndexPath path) override
    {
        events.push_back("select " + std::to_string(path.row));
    }
    void didDeselectItemAtIndexPath(CollectionView&, IndexPath path) override
    {
        events.push_back("deselect " + std::to_string(path.row));
    }
    void scrollViewWillBeginDragging(ScrollView&) override { events.push_back("begin dragging"); }

    size_t count { 0 };
    // The largest size_t value matches no real row, so nothing is vetoed unless a test sets this.
    size_t vetoed { SIZE_MAX };
    std::vector<Size> sizes;
    std::vector<Size> blocks;
    std::vector<std::string> events;
};

class CollectionViewTest : public ScriptedUITest {
protected:
    // The order matters: the count and the cell registration must be in place before
    // layoutIfNeeded, which asks for the count and dequeues cells. The view points to the
    // fixture's items, so a second collection made in the same test shares them and changes the
    // count for both.
    RefPtr<CollectionView> makeCollection(Rect frame, RefPtr<CollectionViewLayout> layout, size_t count)
    {
        items.count = count;
        auto view = make<CollectionView>(frame, std::move(layout));
        view->registerCell("actionCell", [] { return make<CollectionViewCell>(); });
        view->setDataSource(&items);
        view->setDelegate(&items);
        view->layoutIfNeeded();
        return view;
    }
    // Looks in section 0 and dereferences the attributes directly, so the item must exist in the
    // layout.
    static Rect frameOf(CollectionView& view, size_t item) { return view.layoutAttributesForItemAtIndexPath({ 0, item })->frame; }

    Items items;
};

} // namespace

// Four items of 80 use 320 of the 340 points, and 20 / 3 goes into each gap, so item 1 starts at
// 80 + 6.67. Item 5 is second on the second line, at the same x and at y = 4 + 84 = 88.
TEST_F(CollectionViewTest, FlowLayoutsFillLinesAndSpreadFullOnes)
{
    auto grid = make<CollectionViewFlowLayout>();
    grid->setItemSize({ 80, 84 });
    grid->setSectionInset({ 4, 0, 0, 0 });
    grid->setMinimumInteritemSpacing(0);
    grid->setMinimumLineSpacing(0);
    auto view = makeCollection({ {}, { 340, 200 } }, grid, 6);
    // Four fit a line; the 20 points left spread over its three gaps, and the last line keeps them.
    EXPECT_EQ(frameOf(*view, 1), (Rect { { 80 + 20.0 / 3, 4 }, { 80, 84 } }));
    EXPECT_EQ(frameOf(*view, 5), (Rect { { 80 + 20.0 / 3, 88 }, { 80, 84 } }));
    EXPECT_EQ(view->contentSize(), (Size { 340, 4 + 2 * 84 }));

    // Sideways, items fill columns; the delegate's sizes win, and a short item sits mid-column.
    auto flow = make<CollectionViewFlowLayout>();
    flow->setScrollDirection(CollectionViewFlowLayout::ScrollDirection::Horizontal);
    flow->setItemSize({ 100, 100 });
    flow->setMinimumInteritemSpacing(0);
    flow->setMinimumLineSpacing(10);
    // Set before the collection is made because its first layout asks for the sizes. Two items fit
    // the height of 200, so the first column holds items 0 and 1 and is 100 wide; item 1 is 60
    // wide and sits at (100 - 60) / 2 = 20. Item 2 starts the next column at 100 + 10 = 110.
    items.sizes = { { 100, 100 }, { 60, 100 }, { 100, 100 } };
    auto strip = makeCollection({ {}, { 150, 200 } }, flow, 3);
    EXPECT_EQ(frameOf(*strip, 1), (Rect { { 20, 100 }, { 60, 100 } }));
    EXPECT_EQ(frameOf(*strip, 2), (Rect { { 110, 0 }, { 100, 100 } }));
    EXPECT_EQ(strip->contentSize(), (Size { 210, 200 }));
}

TEST_F(CollectionViewTest, PagedLayoutRunsSlotsRowByRowWithinEachPage)
{
    auto paged = make<PagedFlowLayout>();
    paged->setItemSize({ 80, 84 });
    paged->setSectionInset({ 4, 0, 0, 0 });
    paged->setMinimumInteritemSpacing(0);
    paged->setMinimumLineSpacing(0);
    auto view = makeCollection({ {}, { 320, 4 + 5 * 84 } }, paged, 40);
    view->setPagingEnabled(true);
    // Derived from the view's size: 320 / 80 gives four columns, and the 420 points left under the
    // inset, divided by 84, give five lines. A page thus holds 20 items.
    EXPECT_EQ(paged->columns(), 4);
    EXPECT_EQ(paged->lines(), 5);
    struct Case {
        size_t item;
        Point origin;
    };
    for (auto [item, origin] : std::vector<Case> {
             { 0, { 0, 4 } },
             { 1, { 80, 4 } }, { 3, { 240, 4 } }, { 4, { 0, 88 } }, { 19, { 240, 340 } }, { 21, { 400, 4 } } }) {
        EXPECT_EQ(frameOf(*view, item).origin, origin) << item;
    }
    // Two pages of items, and the content always one page wider than the flow's whole pages.
    EXPECT_EQ(view->contentSize(), (Size { 960, 424 }));

    // Dragging 200 points to the left passes the middle of the 320 point page, so paging settles
    // on the second page, which shows items 20 to 39.
    view->dragBy({ -200, 0 });
    EXPECT_EQ(view->contentOffset().x, 320);
    view->layoutIfNeeded();
    auto visible = view->indexPathsForVisibleItems();
    ASSERT_EQ(visible.size(), 20u);
    EXPECT_EQ(visible.front().row, 20u);
    EXPECT_EQ(items.events, (std::vector<std::string> { "begin dragging" }));

    paged->setNbColumns(2);
    paged->setNbLines(2);
    paged->invalidateLayout();
    // Pages of two by two over a flow that still fills its columns with five.
    EXPECT_EQ(frameOf(*view, 1).origin, (Point { 0, 172 }));
    EXPECT_EQ(frameOf(*view, 2).origin, (Point { 0, 88 }));
}

TEST_F(CollectionViewTest, QuiltLayoutPacksEachItemIntoTheFirstFreePlace)
{
    auto quilt = make<QuiltLayout>();
    quilt->setBlockPixels({ 100, 100 });
    quilt->setDelegate(&items);
    // Sizes are in blocks of 100 points, and the 450 point width holds four whole columns. The
    // item five blocks wide is therefore cut to four and needs an empty row, the one at y = 300.
    // The last item still goes back to the free block at (100, 200), so a later item can lie above
    // an earlier one.
    items.blocks = { { 2, 2 }, { 1, 1 }, { 1, 1 }, { 2, 1 }, { 1, 1 }, { 5, 1 }, { 1, 1 } };
    auto view = makeCollection({ {}, { 450, 250 } }, quilt, 7);
    std::vector<Rect> expected { { { 0, 0 }, { 200, 200 } }, { { 200, 0 }, { 100, 100 } },
        { { 300, 0 }, { 100, 100 } }, { { 200, 100 }, { 200, 100 } }, { { 0, 200 }, { 100, 100 } },
        { { 0, 300 }, { 400, 100 } }, { { 100, 200 }, { 100, 100 } } };
    for (size_t item = 0; item < expected.size(); ++item)
        EXPECT_EQ(frameOf(*view, item), expected[item]) << item;
    EXPECT_EQ(view->contentSize(), (Size { 450, 400 }));
    // Laid out in advance, but cells only for what shows.
    EXPECT_EQ(view->indexPathsForVisibleItems().size(), 6u);
}

TEST_F(CollectionViewTest, CellsAreMadeForVisibleItemsAndReused)
{
    auto flow = make<CollectionViewFlowLayout>();
    flow->setItemSize({ 100, 100 });
    flow->setMinimumInteritemSpacing(0);
    flow->setMinimumLineSpacing(0);
    auto view = makeCollection({ {}, { 300, 300 } }, flow, 3000);
    // Three items fit a row and three rows fit the height exactly, giving nine cells.
    EXPECT_EQ(view->visibleCells().size(), 9u);
    for (int step = 0; step < 100; ++step) {
        // Steps of 250 often stop halfway through a row, where four rows or 12 cells show at once.
        // The limit of 15 made cells leaves one spare row, far below the number of items passed on
        // the way.
        view->setContentOffset({ 0, view->contentOffset().y + 250 });
        view->layoutIfNeeded();
    }
    EXPECT_LE(view->numberOfCellsMade(), 15u);
    // After 100 steps the offset is 25000, so the point lies in row 250, second column, which is
    // item 250 * 3 + 1 = 751. The cell found there must carry that number and not one from an
    // earlier use.
    auto path = view->indexPathForItemAtPoint({ 150, view->contentOffset().y + 10 });
    ASSERT_TRUE(path);
    EXPECT_EQ(view->cellForItemAtIndexPath(*path)->accessibilityIdentifier(), String(std::to_string(path->row)));

    view->scrollToItemAtIndexPath({ 0, 1500 }, CollectionView::ScrollPosition::CenteredVertically, false);
    // Item 1500 is in row 500, whose middle is at 50050; taking off half the view height gives
    // 49900.
    EXPECT_EQ(view->contentOffset().y, 500 * 100 + 50 - 150);
    view->scrollToItemAtIndexPath({ 0, 2999 }, CollectionView::ScrollPosition::Bottom, false);
    // The 1000 rows are 100000 points high, so the last row touches the bottom edge at an offset
    // of 99700.
    EXPECT_EQ(view->contentOffset().y, 1000 * 100 - 300);
}

TEST_F(CollectionViewTest, TapsSelectThroughTheDelegate)
{
    auto flow = make<CollectionViewFlowLayout>();
    flow->setItemSize({ 100, 100 });
    flow->setMinimumInteritemSpacing(0);
    auto view = makeCollection({ {}, { 300, 300 } }, flow, 5);
    auto window = make<Window>(Rect { {}, { 300, 300 } });
    window->addSubview(view);
    // The second tap lands on item 2 and is refused. It leaves no event and must not clear item 1
    // either, which is deselected only when the third tap picks item 0.
    items.vetoed = 2;
    window->tap({ 150, 50 });
    window->tap({ 250, 50 });
    window->tap({ 50, 50 });
    EXPECT_EQ(items.events, (std::vector<std::string> { "select 1", "deselect 1", "select 0" }));
    EXPECT_EQ(view->indexPathsForSelectedItems(), (std::vector<IndexPath> { { 0, 0 } }));
    EXPECT_TRUE(view->cellForItemAtIndexPath({ 0, 0 })->isSelected());
}

TEST_F(CollectionViewTest, BatchUpdatesAreCheckedAgainstTheCounts)
{
    auto flow = make<CollectionViewFlowLayout>();
    flow->setItemSize({ 100, 100 });
    flow->setMinimumInteritemSpacing(0);
    auto view = makeCollection({ {}, { 300, 300 } }, flow, 5);
    view->selectItemAtIndexPath(IndexPath { 0, 3 }, false, CollectionView::ScrollPosition::None);

    std::vector<bool> completions;
    // One deletion and one insertion cancel out, so the count that the data source reports stays
    // at five.
    items.count = 5;
    view->performBatchUpdates(
        [&] {
            // Deleted rows and the source of a move are indexes from before the update; inserted
            // rows and the target of a move are indexes from after it. So b moves from old index 1
            // to new index 0, and the selected d goes from 3 to 2.
            view->deleteItemsAtIndexPaths({ { 0, 0 } });
            view->insertItemsAtIndexPaths({ { 0, 4 } });
            view->moveItemAtIndexPath({ 0, 1 }, { 0, 0 });
        },
        [&](bool finished) { completions.push_back(finished); });
    EXPECT_TRUE(completions.empty()) << "the completion runs on the main loop";
    // Runs the completion while the local vector it refers to still exists.
    drain();
    EXPECT_EQ(completions, std::vector<bool> { true });
    EXPECT_EQ(view->indexPathsForSelectedItems(), (std::vector<IndexPath> { { 0, 2 } })) << "a b c d e became b c d e _";

    // Counts that do not add up are the caller's fault, told as the platform tells it.
    items.count = 7;
    try {
        view->insertItemsAtIndexPaths({ { 0, 5 } });
        // Reached only if nothing was thrown; FAIL also returns from the test, so the checks
        // further down are skipped in that case.
        FAIL() << "no exception";
    } catch (const Exception& exception) {
        EXPECT_EQ(exception.name(), String("NSInternalInconsistencyException"));
        EXPECT_TRUE(exception.reason().contains("The number of items contained in an existing section after the update (7) "
                                          "must be equal to the number of items contained in that section before the "
                                          "update (5), plus or minus the number of items inserted or deleted from "
                                          "that section (1 inserted, 0 deleted)."))
            << exception.reason().utf8();
    }
    // The collection stays usable after the failed update.
    items.count = 6;
    view->insertItemsAtIndexPaths({ { 0, 5 } });
    EXPECT_EQ(view->numberOfItemsInSection(0), 6u);
}

namespace {

// Answers menus for single items and does not override the method for several items. It remembers
// the row of the last menu it gave, so that the commit can be traced back to that row.
class MenuItems final : public CollectionViewDataSource, public CollectionViewDelegate {
public:
    size_t numberOfItemsInSection(CollectionView&, size_t) override { return 4; }
    RefPtr<CollectionViewCell> cellForItemAtIndexPath(CollectionView& view, IndexPath path) override
    {
        return view.dequeueReusableCellWithReuseIdentifier("actionCell", path);
    }
    RefPtr<ContextMenuConfiguration> contextMenuConfigurationForItemAtIndexPath(CollectionView&, IndexPath path, Point) override
    {
        // Returning null means that this item has no menu; previewed then keeps its earlier value.
        if (path.row == 3)
            return nullptr;
        previewed = path.row;
        return make<ContextMenuConfiguration>(Value(static_cast<int64_t>(path.row)), nullptr,
            [](auto&) { return Menu::create({}, { MenuAction::create("Share", nullptr, "share", {}) }); });
    }
    void willPerformPreviewActionForMenuWithConfiguration(
        CollectionView&, ContextMenuConfiguration&, ContextMenuAnimator& animator) override
    {
        // The completion reads previewed when it runs, not when it is added, and it holds this
        // object's address. The object must therefore live until the main loop has run it.
        animator.addCompletion([this] { performed.push_back(previewed); });
    }

    size_t previewed { SIZE_MAX };
    std::vector<size_t> performed;
};

} // namespace

TEST_F(CollectionViewTest, ContextMenusComeFromTheDelegateAndCommitAfterwards)
{
    MenuItems menus;
    auto flow = make<CollectionViewFlowLayout>();
    flow->setItemSize({ 100, 100 });
    flow->setMinimumInteritemSpacing(0);
    auto view = make<CollectionView>(Rect { {}, { 400, 100 } }, flow);
    view->registerCell("actionCell", [] { return make<CollectionViewCell>(); });
    view->setDataSource(&menus);
    view->setDelegate(&menus);
    // Items are 100 wide in a single row, so x = 350 is item 3, the one without a menu, and x =
    // 150 below is item 1.
    EXPECT_FALSE(view->contextMenuConfigurationAtPoint({ 350, 50 })) << "the delegate gives none for the last";
    auto configuration = view->contextMenuConfigurationAtPoint({ 150, 50 });
    ASSERT_TRUE(configuration);
    // The menu is built by the configuration's closure when makeMenu is called, so this also
    // checks that the closure was kept.
    EXPECT_EQ(configuration->makeMenu()->children().front()->title(), String("Share"));
    view->commitContextMenuPreview(*configuration);
    EXPECT_TRUE(menus.performed.empty()) << "completions wait for the main loop";
    drain();
    EXPECT_EQ(menus.performed, std::vector<size_t> { 1 });

    // In multiple selection a press on a selected item is a press on the whole selection, for which a
    // delegate answering single items only has no menu; a press beside the selection is one on its item.
    view->setAllowsMultipleSelection(true);
    view->selectItemAtIndexPath(IndexPath { 0, 0 }, false, CollectionView::ScrollPosition::None);
    view->selectItemAtIndexPath(IndexPath { 0, 2 }, false, CollectionView::ScrollPosition::None);
    // Item 2 at x = 250 is selected together with item 0, so the question covers both items. Item
    // 1 at x = 150 is outside the selection and is asked about alone.
    EXPECT_FALSE(view->contextMenuConfigurationAtPoint({ 250, 50 }));
    EXPECT_TRUE(view->contextMenuConfigurationAtPoint({ 150, 50 }));
}

namespace {

// Answers menus for several items, recording the items of each press.
class SelectionMenus final : public CollectionViewDataSource, public CollectionViewDelegate {
public:
    size_t numberOfItemsInSection(CollectionView&, size_t) override { return 4; }
    RefPtr<CollectionViewCell> cellForItemAtIndexPath(CollectionView& view, IndexPath path) override
    {
        return view.dequeueReusableCellWithReuseIdentifier("actionCell", path);
    }
    RefPtr<ContextMenuConfiguration> contextMenuConfigurationForItemsAtIndexPaths(
        CollectionView&, const std::vector<IndexPath>& paths, Point) override
    {
        std::vector<size_t> items;
        for (const auto& path : paths)
            items.push_back(path.row);
        // Recorded before the decision, so a press on empty space leaves an empty list behind as
        // well as giving no menu.
        pressed.push_back(items);
        return paths.empty() ? nullptr : make<ContextMenuConfiguration>();
    }

    std::vector<std::vector<size_t>> pressed;
};

} // namespace

TEST_F(CollectionViewTest, AMenuOverASelectedItemCoversTheWholeSelection)
{
    SelectionMenus menus;
    auto flow = make<CollectionViewFlowLayout>();
    flow->setItemSize({ 100, 100 });
    flow->setMinimumInteritemSpacing(0);
    // The view is 200 high but its four items fill a single row of 100, which leaves empty space
    // below for the press at y = 150.
    auto view = make<CollectionView>(Rect { {}, { 400, 200 } }, flow);
    view->registerCell("actionCell", [] { return make<CollectionViewCell>(); });
    view->setDataSource(&menus);
    view->setDelegate(&menus);
    view->setAllowsMultipleSelection(true);
    for (size_t item : { 0, 1, 3 })
        view->selectItemAtIndexPath(IndexPath { 0, item }, false, CollectionView::ScrollPosition::None);
    EXPECT_TRUE(view->contextMenuConfigurationAtPoint({ 150, 50 }));
    EXPECT_TRUE(view->contextMenuConfigurationAtPoint({ 250, 50 }));
    EXPECT_FALSE(view->contextMenuConfigurationAtPoint({ 150, 150 })) << "no item there";
    // Back in single selection, selecting item 1 must leave it as the whole selection. The last
    // press then records { 1 } and no longer includes items 0 and 3.
    view->setAllowsMultipleSelection(false);
    view->selectItemAtIndexPath(IndexPath { 0, 1 }, false, CollectionView::ScrollPosition::None);
    // The result is ignored because the recorded list of items is what the test compares.
    view->contextMenuConfigurationAtPoint({ 150, 50 });
    std::vector<std::vector<size_t>> expected { { 1, 0, 3 }, { 2 }, {}, { 1 } };
    EXPECT_EQ(menus.pressed, expected) << "the pressed item first, then the rest of the selection";
}
