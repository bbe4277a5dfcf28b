/*
 * Checks a table view's layout, cell reuse, selection, batch updates, scrolling, swipe actions and
 * headers. In most tests one Rows object is both data source and delegate: it supplies counts and
 * heights and logs the calls it gets, while the table is asked for rectangles, cells and index
 * paths. A test changes the counts first and then tells the table, since an update is checked
 * against what the data source says by then. The expected positions are built from a header of 28
 * points and rows of 44 unless heights vary.
 */
#include "UITestSupport.h"
#include "runtime/Exception.h"
#include "ui/Button.h"
#include "ui/ContextualAction.h"
#include "ui/Label.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "ui/TableViewHeaderFooterView.h"
#include "ui/Window.h"
#include <map>

using namespace Orvex;
using namespace OrvexTest;

namespace {

// Sections of rows named "s.r", with headers, index titles and one swipe action per row.
class Rows final : public TableViewDataSource, public TableViewDelegate {
public:
    // One entry per section, each the number of its rows. The parameter hides the member of the
    // same name, so the initializer moves the argument into the member.
    explicit Rows(std::vector<size_t> counts) : counts(std::move(counts)) { }
    size_t numberOfSections(TableView&) override { return counts.size(); }
    size_t numberOfRowsInSection(TableView&, size_t section) override { return counts[section]; }
    RefPtr<TableViewCell> cellForRowAtIndexPath(TableView& table, IndexPath path) override
    {
        auto cell = table.dequeueReusableCellWithIdentifier("row");
        cell->textLabel().setText(String::fromUTF8(std::to_string(path.section) + "." + std::to_string(path.row)));
        // Text and accessory are both set on every call, None included, because a dequeued cell
        // may come from another row; a cell once used for row 0 would otherwise keep its
        // disclosure button.
        cell->setAccessoryType(
            path.row == 0 ? TableViewCell::AccessoryType::DetailDisclosureButton : TableViewCell::AccessoryType::None);
        return cell;
    }
    String titleForHeaderInSection(TableView&, size_t section) override
    {
        return String::fromUTF8("Section " + std::to_string(section));
    }
    // The number of titles is fixed and does not follow counts, so a test that scrolls by index
    // title needs three sections.
    std::vector<String> sectionIndexTitles(TableView&) override { return { "A", "B", "C" }; }
    std::optional<double> heightForRowAtIndexPath(TableView&, IndexPath path) override
    {
        // Without a height of its own a row gets the table's 44 points, and such calls are not
        // recorded as measurements.
        if (!variable)
            return std::nullopt;
        // Recorded before the lookup, so rows with an overridden height are counted as well.
        // Without an override, even rows are 30 high and odd ones 60.
        measured.push_back(name(path));
        if (auto found = heights.find(name(path)); found != heights.end())
            return found->second;
        return path.row % 2 ? 60.0 : 30.0;
    }
    // Covers the three possible answers: row 3 refuses to be selected, row 4 hands the selection
    // on to row 5, and other rows accept it themselves.
    std::optional<IndexPath> willSelectRowAtIndexPath(TableView&, IndexPath path) override
    {
        if (path.row == 3)
            return std::nullopt;
        if (path.row == 4)
            return IndexPath { path.section, 5 };
        return path;
    }
    void didSelectRowAtIndexPath(TableView&, IndexPath path) override { events.push_back("select " + name(path)); }
    void didDeselectRowAtIndexPath(TableView&, IndexPath path) override { events.push_back("deselect " + name(path)); }
    void accessoryButtonTappedForRowWithIndexPath(TableView&, IndexPath path) override
    {
        events.push_back("accessory " + name(path));
    }
    std::vector<RefPtr<ContextualAction>> trailingSwipeActionsForRowAtIndexPath(TableView&, IndexPath path) override
    {
        // The handler keeps a copy of the path it was made for, so it logs that row even if rows
        // have moved since. It calls done itself, which is how the table's completion learns that
        // the action finished.
        return { ContextualAction::create(
            ContextualAction::Style::Destructive, "Delete", [this, path](ContextualAction&, auto done) {
                events.push_back("swipe " + name(path));
                done(true);
            }) };
    }
    void willBeginEditingRowAtIndexPath(TableView&, IndexPath path) override { events.push_back("shown " + name(path)); }
    void didEndEditingRowAtIndexPath(TableView&, IndexPath path) override { events.push_back("gone " + name(path)); }
    static std::string name(IndexPath path) { return std::to_string(path.section) + "." + std::to_string(path.row); }

    // Changed directly by the tests; the table does not notice until it is reloaded or told of an
    // update.
    std::vector<size_t> counts;
    bool variable { false };
    // Heights other than the alternating ones, by row name, and every row measured.
    std::map<std::string, double> heights;
    std::vector<std::string> measured;
    std::vector<std::string> events;
};

// The table is given the address of rows for both roles, so callers declare rows first and it
// outlives the table. The layout at the end makes the table count its rows, and from then on
// updates are checked against that count.
RefPtr<TableView> makeTable(Rows& rows, Size size = { 320, 200 })
{
    auto table = make<TableView>(Rect { {}, size });
    table->registerCell("row", [] { return make<TableViewCell>(TableViewCell::Style::Default, "row"); });
    table->setDataSource(&rows);
    table->setDelegate(&rows);
    table->layoutIfNeeded();
    return table;
}

// Names the visible cells by their text, which tells which row a cell was filled for, not where it
// is now.
std::vector<std::string> titles(const TableView& table)
{
    std::vector<std::string> names;
    for (auto& cell : table.visibleCells())
        names.push_back(cell->textLabel().text().utf8());
    return names;
}

} // namespace

TEST(TableViewTest, LaysOutVisibleRowsOnlyAndReusesCellsWhileScrolling)
{
    Rows rows({ 3, 100 });
    auto table = makeTable(rows);
    // Header 28, rows 44: section 0 takes 28 + 132, section 1 starts at 160.
    EXPECT_EQ(table->contentSize().height, 28 + 3 * 44 + 28 + 100 * 44);
    // The table is 200 high and row 1.0 spans 188 to 232, so it is cut off by the lower edge and
    // still counts as visible.
    EXPECT_EQ(titles(*table), (std::vector<std::string> { "0.0", "0.1", "0.2", "1.0" }));
    EXPECT_EQ(table->rectForRowAtIndexPath({ 1, 2 }), (Rect { { 0, 160 + 28 + 88 }, { 320, 44 } }));
    // Row 1.2 spans 276 to 320, and the point is at 278. The next point, at 170, falls into
    // section 1's header, which runs from 160 to 188.
    EXPECT_EQ(table->indexPathForRowAtPoint({ 10, 160 + 28 + 90 }), (IndexPath { 1, 2 }));
    EXPECT_EQ(table->indexPathForRowAtPoint({ 10, 170 }), std::nullopt) << "a header";

    // Fifty steps of 70 points scroll to 3500, with a layout after each so that cells leaving the
    // view can be reused on the way.
    for (int step = 0; step < 50; ++step) {
        table->setContentOffset({ 0, table->contentOffset().y + 70 });
        table->layoutIfNeeded();
    }
    // At most six rows of 44 can touch a window of 200 points, so the limit leaves room for one
    // spare cell.
    EXPECT_LE(table->numberOfCellsMade(), 7u);
    // Section 1's rows start at 188, and 3312 / 44 is a little over 75, so row 75 is cut by the
    // upper edge and comes first.
    EXPECT_EQ(table->indexPathsForVisibleRows().front(), (IndexPath { 1, static_cast<size_t>((3500 - 188) / 44) }));
    EXPECT_EQ(table->cellForRowAtIndexPath({ 0, 0 }), nullptr);

    rows.variable = true;
    // The table keeps the heights it has measured, so it must be reloaded before the varying ones
    // count.
    table->reloadData();
    EXPECT_EQ(table->rectForRowAtIndexPath({ 0, 2 }), (Rect { { 0, 28 + 30 + 60 }, { 320, 30 } }));
    EXPECT_EQ(table->indexPathForRowAtPoint({ 5, 28 + 31 }), (IndexPath { 0, 1 }));
}

TEST(TableViewTest, TapsSelectThroughTheDelegate)
{
    Rows rows({ 10 });
    auto window = make<Window>(Rect { {}, { 320, 480 } });
    auto table = makeTable(rows, { 320, 480 });
    window->addSubview(table);

    // The taps aim at rows 1 to 4 in turn, 20 points below each row's top, and then at the right
    // end of row 0, where the accessory button is.
    window->tap({ 100, 28 + 44 + 20 });
    window->tap({ 100, 28 + 2 * 44 + 20 });
    window->tap({ 100, 28 + 3 * 44 + 20 });
    window->tap({ 100, 28 + 4 * 44 + 20 });
    window->tap({ 310, 28 + 20 });
    // The old row is deselected before the new one is selected. The refused tap on row 3 leaves no
    // trace and keeps 0.2 selected, row 4 turns into 0.5, and the accessory tap leaves the
    // selection alone.
    EXPECT_EQ(rows.events,
        (std::vector<std::string> {
            "select 0.1", "deselect 0.1", "select 0.2", "deselect 0.2", "select 0.5", "accessory 0.0" }));
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath { 0, 5 }));
    EXPECT_TRUE(table->cellForRowAtIndexPath({ 0, 5 })->isSelected());

    rows.events.clear();
    // Switching modes keeps row 5 selected. In the new mode a second tap on the same row takes it
    // out again without touching the others.
    table->setAllowsMultipleSelection(true);
    table->tapRowAtIndexPath({ 0, 6 });
    table->tapRowAtIndexPath({ 0, 6 });
    EXPECT_EQ(rows.events, (std::vector<std::string> { "select 0.6", "deselect 0.6" }));
    EXPECT_EQ(table->indexPathsForSelectedRows(), (std::vector<IndexPath> { { 0, 5 } }));
}

TEST(TableViewTest, BatchUpdatesAreCheckedAgainstTheDataSource)
{
    Rows rows({ 5, 2 });
    auto table = makeTable(rows, { 320, 1000 });
    table->selectRowAtIndexPath(IndexPath { 0, 3 }, false, TableView::ScrollPosition::None);

    // Two deleted (by old paths), one inserted (by its new path) before the selected row.
    rows.counts[0] = 4;
    // The counts must add up: 5 - 2 + 1 = 4. The selected row 3 falls to 1 when the two rows above
    // it go, and rises to 2 with the one inserted at the top.
    table->performBatchUpdates([&] {
        table->deleteRowsAtIndexPaths({ { 0, 0 }, { 0, 1 } });
        table->insertRowsAtIndexPaths({ { 0, 0 } });
    });
    EXPECT_EQ(table->numberOfRowsInSection(0), 4u);
    EXPECT_EQ(table->indexPathsForSelectedRows(), (std::vector<IndexPath> { { 0, 2 } }));

    rows.counts[1] = 3;
    try {
        // The table knows 2 rows in section 1, so deleting one should leave 1, but the data source
        // now says 3. The update is refused with an exception that names both counts.
        table->deleteRowsAtIndexPaths({ { 1, 0 } });
        FAIL() << "no exception";
    } catch (const Exception& exception) {
        EXPECT_EQ(exception.name(), String("NSInternalInconsistencyException"));
        EXPECT_TRUE(exception.reason().contains("invalid number of rows in section 1")) << exception.reason().utf8();
        EXPECT_TRUE(exception.reason().contains(
            "(3) must be equal to the number of rows contained in that section before the update (2)"))
            << exception.reason().utf8();
    }
    // The table keeps what it showed before the refused update.
    EXPECT_EQ(table->numberOfRowsInSection(1), 2u);
    // Puts section 1 back to what the table still shows, so that the section added next is the
    // sole difference.
    rows.counts[1] = 2;
    rows.counts.push_back(1);
    table->insertSections({ 2 });
    EXPECT_EQ(table->numberOfSections(), 3u);
    rows.counts.erase(rows.counts.begin());
    // The data source is down to two sections, but taking two from the table's three would leave
    // one, so this is refused as well.
    EXPECT_THROW(table->deleteSections({ 0, 1 }), Exception);
}

// As on the platform, a row that a batch neither deletes nor reloads keeps its cell (and whatever is
// being edited in it) at its new place; deleted and reloaded rows are made again.
TEST(TableViewTest, BatchUpdatesKeepTheCellsOfRowsTheyLeaveAlone)
{
    Rows rows({ 4 });
    auto table = makeTable(rows, { 320, 1000 });
    // Holding references keeps the old cells alive, so a new cell cannot turn up at the same
    // address and pass for the kept one.
    RefPtr<TableViewCell> kept = table->cellForRowAtIndexPath({ 0, 2 });
    RefPtr<TableViewCell> reloaded = table->cellForRowAtIndexPath({ 0, 3 });
    RefPtr<TableViewCell> deleted = table->cellForRowAtIndexPath({ 0, 1 });
    ASSERT_TRUE(kept && reloaded && deleted);

    rows.counts[0] = 5;
    // Deletions and reloads name rows by their old paths, insertions by the new ones. Old row 2
    // moves to 1 after the deletion and to 3 after the two insertions; the reloaded old row 3 ends
    // up at 4.
    table->performBatchUpdates([&] {
        table->deleteRowsAtIndexPaths({ { 0, 1 } });
        table->insertRowsAtIndexPaths({ { 0, 0 }, { 0, 1 } });
        table->reloadRowsAtIndexPaths({ { 0, 3 } });
    });
    EXPECT_EQ(table->cellForRowAtIndexPath({ 0, 3 }), kept) << "old row 2 moved down by one";
    // The cell now stands at row 3 but still carries its old text, which proves that the data
    // source was not asked to fill it again.
    EXPECT_EQ(kept->textLabel().text(), "0.2") << "a kept cell is not asked for again";
    EXPECT_EQ(table->cellForRowAtIndexPath({ 0, 4 })->textLabel().text(), "0.4") << "the reloaded row is read again";
    EXPECT_EQ(table->visibleCells().size(), 5u);
}

// A batch that only reloads rows measures just those again, and the rows below move by the change;
// any other batch, or a new width, measures every row.
TEST(TableViewTest, ReloadedRowsAloneAreMeasuredAgain)
{
    Rows rows({ 3, 4 });
    rows.variable = true;
    auto table = makeTable(rows, { 320, 1000 });
    double belowBefore = table->rectForRowAtIndexPath({ 1, 0 }).origin.y;
    double lastBefore = table->rectForRowAtIndexPath({ 1, 3 }).origin.y;

    rows.heights["0.1"] = 100;
    // The first layout measured every row, so the record is emptied before the call under test.
    rows.measured.clear();
    table->reloadRowsAtIndexPaths({ { 0, 1 } });
    EXPECT_EQ(rows.measured, std::vector<std::string> { "0.1" });
    EXPECT_EQ(table->rectForRowAtIndexPath({ 0, 1 }).size.height, 100);
    // Row 0.1 grows from its default 60 to 100, and so everything below it moves down by 40.
    EXPECT_EQ(table->rectForRowAtIndexPath({ 1, 0 }).origin.y, belowBefore + 40);
    EXPECT_EQ(table->rectForRowAtIndexPath({ 1, 3 }).origin.y, lastBefore + 40);
    EXPECT_EQ(table->contentSize().height, table->rectForRowAtIndexPath({ 1, 3 }).origin.y + 60);

    // Changed without reloading that row. The insertion below measures everything again, and so it
    // must pick up the new height.
    rows.heights["1.2"] = 10;
    rows.counts[1] = 5;
    rows.measured.clear();
    table->insertRowsAtIndexPaths({ { 1, 4 } });
    EXPECT_EQ(rows.measured.size(), 9u) << "the first row's probe and all eight rows";
    EXPECT_EQ(table->rectForRowAtIndexPath({ 1, 2 }).size.height, 10);

    rows.measured.clear();
    // A row's height may depend on the width it is given, so heights measured at 320 cannot be
    // kept at 300.
    table->setFrame({ {}, { 300, 1000 } });
    table->layoutIfNeeded();
    EXPECT_EQ(rows.measured.size(), 9u) << "the probe and all eight rows at the new width";
}

TEST(TableViewTest, AnUpdateBeforeTheRowsWereCountedReadsThemAsTheyAre)
{
    // A screen's data may change between the table's making and its first layout: there is nothing to
    // check the update against yet.
    Rows rows({ 2 });
    // Built by hand because makeTable ends with a layout, which would already have counted the
    // rows.
    auto table = make<TableView>(Rect { {}, { 320, 200 } });
    table->registerCell("row", [] { return make<TableViewCell>(TableViewCell::Style::Default, "row"); });
    table->setDataSource(&rows);
    rows.counts[0] = 1;
    // If the table first counted its rows here, it would find 1 and expect 0 after the deletion,
    // and would refuse a correct update. It takes the current count as it stands instead.
    EXPECT_NO_THROW(table->deleteRowsAtIndexPaths({ { 0, 1 } }));
    EXPECT_EQ(table->numberOfRowsInSection(0), 1u);
    // Counted once, updates are checked again.
    rows.counts[0] = 3;
    // One known row plus one inserted makes 2, but the data source says 3.
    EXPECT_THROW(table->insertRowsAtIndexPaths({ { 0, 0 } }), Exception);
    table->setDataSource(nullptr);
}

TEST(TableViewTest, RowsScrolledToAPlaceLandInThePartTheInsetsLeaveVisible)
{
    // A compose area over the table's foot and a bar over its head: a row scrolled to the bottom ends
    // above the compose area, one scrolled to the top starts below the bar.
    Rows rows({ 40 });
    auto table = make<TableView>(Rect { {}, { 320, 200 } });
    table->registerCell("row", [] { return make<TableViewCell>(TableViewCell::Style::Default, "row"); });
    table->setDataSource(&rows);
    table->setDelegate(&rows);
    // Keeps the table from adding insets of its own, so that the 10 above and 50 below are the
    // full amount.
    table->setContentInsetAdjustmentBehavior(ScrollView::ContentInsetAdjustmentBehavior::Never);
    table->setContentInset({ 10, 0, 50, 0 });
    table->layoutIfNeeded();
    struct Case {
        size_t row;
        TableView::ScrollPosition position;
    };
    // Row 39 is the last one, so it can end above the lower inset only if the table scrolls past
    // the end of its content by that inset.
    for (const Case& c : { Case { 39, TableView::ScrollPosition::Bottom }, Case { 20, TableView::ScrollPosition::Bottom },
             Case { 5, TableView::ScrollPosition::Top }, Case { 12, TableView::ScrollPosition::Middle } }) {
        table->scrollToRowAtIndexPath({ 0, c.row }, c.position, false);
        Rect row = table->rectForRowAtIndexPath({ 0, c.row });
        // The part left visible runs from 10 to 150 points below the offset, 140 high. Row 5, for
        // example, starts at 248 and so needs an offset of 238.
        double top = table->contentOffset().y + 10;
        double bottom = table->contentOffset().y + 200 - 50;
        switch (c.position) {
        case TableView::ScrollPosition::Bottom:
            EXPECT_DOUBLE_EQ(row.origin.y + row.size.height, bottom) << c.row;
            break;
        case TableView::ScrollPosition::Top:
            EXPECT_DOUBLE_EQ(row.origin.y, top) << c.row;
            break;
        default:
            // The middle is that of the uncovered part, 80 points below the offset, and not that
            // of the whole table, which would be 100.
            EXPECT_DOUBLE_EQ(row.origin.y + row.size.height / 2, (top + bottom) / 2) << c.row;
        }
    }
    table->setDataSource(nullptr);
}

TEST(TableViewTest, SwipeActionsAndIndexTitles)
{
    Rows rows({ 20, 20, 20 });
    auto table = makeTable(rows);
    bool done = false;
    EXPECT_TRUE(table->performTrailingSwipeAction({ 1, 4 }, 0, [&](bool finished) { done = finished; }));
    // Each row has a single action, so index 1 does not exist; the call reports false and runs
    // nothing.
    EXPECT_FALSE(table->performTrailingSwipeAction({ 1, 4 }, 1));
    EXPECT_TRUE(done);
    // Performing an action without revealing it first sends the delegate neither of the editing
    // callbacks.
    EXPECT_EQ(rows.events, (std::vector<std::string> { "swipe 1.4" }));
    EXPECT_EQ(table->trailingSwipeActions({ 0, 0 }).front()->backgroundColor()->red(), 1);

    table->scrollToSectionIndexTitle(2);
    EXPECT_EQ(table->contentOffset().y, table->rectForHeaderInSection(2).origin.y);
    table->scrollToRowAtIndexPath({ 0, 10 }, TableView::ScrollPosition::Middle);
    Rect row = table->rectForRowAtIndexPath({ 0, 10 });
    // Half a row is 22 and half the table 100, so row 10, which starts at 468, is centred at an
    // offset of 390.
    EXPECT_EQ(table->contentOffset().y, row.origin.y + 22 - 100);
}

// Swipe actions revealed part of the way stay until something puts them away, and the delegate hears
// both ends; a touch meanwhile only puts them away, even one on a control of the row.
TEST(TableViewTest, PartlySwipedActionsStayUntilPutAway)
{
    Point rowCenter = { 100, 28 + 2 * 44 + 20 };
    // What is done to a table whose row 0.2 shows its actions, the events this must add, and the
    // row that shows actions afterwards, if one does.
    struct Case {
        const char* name;
        std::function<void(Window&, TableView&, Rows&)> act;
        std::vector<std::string> events;
        std::optional<IndexPath> stillShown;
    };
    // Order matters in the expected events: a row is put away before its action runs, and before
    // another row's actions are shown. Asking for a side that has no actions fails and leaves the
    // open row as it was, without a callback.
    const Case cases[] = {
        { "its action is performed", [](Window&, TableView& table, Rows&) { EXPECT_TRUE(table.performTrailingSwipeAction({ 0, 2 }, 0)); },
            { "gone 0.2", "swipe 0.2" }, std::nullopt },
        { "a full swipe", [](Window&, TableView& table, Rows&) { EXPECT_TRUE(table.performFullSwipe({ 0, 2 }, false)); },
            { "gone 0.2", "swipe 0.2" }, std::nullopt },
        { "swiped back", [](Window&, TableView& table, Rows&) { table.hideSwipeActions(); }, { "gone 0.2" }, std::nullopt },
        { "a tap on another row", [](Window& window, TableView&, Rows&) { window.tap({ 100, 28 + 5 * 44 + 20 }); },
            { "gone 0.2" }, std::nullopt },
        { "a tap on the row's button", [](Window& window, TableView& table, Rows& rows) {
             auto button = make<Button>(Rect { { 200, 5 }, { 80, 30 } });
             // Pressing the button would log "button". The expected events lack it, so the tap
             // must be used up by putting the actions away.
             button->addTarget([&rows](Control&) { rows.events.push_back("button"); }, ControlEvent::TouchUpInside);
             table.cellForRowAtIndexPath({ 0, 2 })->contentView().addSubview(button);
             // Converting to a null view gives window coordinates, which is what tap takes; the
             // point is the middle of the button.
             window.tap(button->convertPointToView({ 40, 15 }, nullptr));
         },
            { "gone 0.2" }, std::nullopt },
        { "another row swiped", [](Window&, TableView& table, Rows&) { EXPECT_TRUE(table.showSwipeActions({ 0, 6 }, false)); },
            { "gone 0.2", "shown 0.6" }, IndexPath { 0, 6 } },
        { "the same row swiped again", [](Window&, TableView& table, Rows&) { EXPECT_TRUE(table.showSwipeActions({ 0, 2 }, false)); },
            {}, IndexPath { 0, 2 } },
        { "a side without actions", [](Window&, TableView& table, Rows&) { EXPECT_FALSE(table.showSwipeActions({ 0, 4 }, true)); },
            {}, IndexPath { 0, 2 } },
        { "a reload", [](Window&, TableView& table, Rows&) { table.reloadData(); }, { "gone 0.2" }, std::nullopt },
        { "an update", [](Window&, TableView& table, Rows& rows) {
             // The count is raised before the insertion, or the update would be refused before it
             // could show anything about swipes.
             rows.counts[0] = 11;
             table.insertRowsAtIndexPaths({ { 0, 0 } });
         },
            { "gone 0.2" }, std::nullopt },
        { "edit mode", [](Window&, TableView& table, Rows&) { table.setEditing(true); }, { "gone 0.2" }, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rows rows({ 10 });
        auto window = make<Window>(Rect { {}, { 320, 480 } });
        auto table = makeTable(rows, { 320, 480 });
        window->addSubview(table);
        // False stands for the trailing side, the one Rows has actions for; the case about a side
        // without actions passes true.
        EXPECT_TRUE(table->showSwipeActions({ 0, 2 }, false));
        EXPECT_EQ(table->indexPathForRowShowingSwipeActions(), (IndexPath { 0, 2 }));
        EXPECT_EQ(rows.events, (std::vector<std::string> { "shown 0.2" }));
        rows.events.clear();
        c.act(*window, *table, rows);
        EXPECT_EQ(rows.events, c.events);
        EXPECT_EQ(table->indexPathForRowShowingSwipeActions(), c.stillShown);
        // Holds for every case, so a tap that puts the actions away must not select the row under
        // it.
        EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
    }

    // Once they are gone a tap selects again.
    Rows rows({ 10 });
    auto window = make<Window>(Rect { {}, { 320, 480 } });
    auto table = makeTable(rows, { 320, 480 });
    window->addSubview(table);
    EXPECT_TRUE(table->showSwipeActions({ 0, 2 }, false));
    window->tap(rowCenter);
    window->tap(rowCenter);
    // The first tap is spent on hiding the actions and the second selects, although both land on
    // the same point of the same row.
    EXPECT_EQ(rows.events, (std::vector<std::string> { "shown 0.2", "gone 0.2", "select 0.2" }));
}

TEST(TableViewTest, TheDelegateRestylesEachHeaderBeforeItShowsAndReusedHeadersStartPlain)
{
    struct Styled final : TableViewDelegate {
        // Changes colour, font and text in even sections and returns early in odd ones. A header
        // that moves from an even to an odd section therefore shows whether the table resets each
        // of the three.
        void willDisplayHeaderView(TableView&, TableViewHeaderFooterView& header, size_t section) override
        {
            shown.push_back(section);
            if (section % 2)
                return;
            header.textLabel().setTextColor(Color::create(1, 0, 0));
            header.textLabel().setFont(Font::named("System", 20));
            header.textLabel().setText(String::fromUTF8("Even " + std::to_string(section)));
        }
        std::vector<size_t> shown;
    } styled;
    Rows rows({ 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 });
    auto table = makeTable(rows, { 320, 150 });
    // The table was already laid out with rows as its delegate. The new delegate must still be
    // called for headers that are on screen at that moment.
    table->setDelegate(&styled);
    table->layoutIfNeeded();
    // 72 points a section: sections 0 and 1 and the top of 2 are visible.
    EXPECT_EQ(styled.shown, (std::vector<size_t> { 0, 1, 2 }));
    RefPtr<TableViewHeaderFooterView> even = table->headerViewForSection(0);
    ASSERT_TRUE(even);
    EXPECT_EQ(even->frame(), (Rect { { 0, 0 }, { 320, 28 } }));
    EXPECT_EQ(even->textLabel().text(), String("Even 0"));
    EXPECT_TRUE(even->textLabel().textColor()->isEqual(*Color::create(1, 0, 0)));
    EXPECT_EQ(even->textLabel().font().pointSize, 20);
    RefPtr<TableViewHeaderFooterView> odd = table->headerViewForSection(1);
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->textLabel().text(), String("Section 1"));
    EXPECT_EQ(odd->textLabel().font().pointSize, 13);
    EXPECT_FALSE(table->headerViewForSection(5)) << "not visible";

    // Scrolled on, the headers are reused: an odd section shows the table's own look again.
    styled.shown.clear();
    // The offset is 216, the top of section 3. The 150 visible points reach 366, just past the
    // start of section 5 at 360.
    table->setContentOffset({ 0, 72 * 3 });
    table->layoutIfNeeded();
    EXPECT_EQ(styled.shown, (std::vector<size_t> { 3, 4, 5 }));
    RefPtr<TableViewHeaderFooterView> three = table->headerViewForSection(3);
    ASSERT_TRUE(three);
    EXPECT_EQ(three->textLabel().text(), String("Section 3"));
    // The table's own size is 13; 20 here would mean that the style of an even section had stayed
    // on a reused header.
    EXPECT_EQ(three->textLabel().font().pointSize, 13);
    EXPECT_FALSE(three->textLabel().textColor()->isEqual(*Color::create(1, 0, 0)));
    EXPECT_EQ(table->headerViewForSection(4)->textLabel().text(), String("Even 4"));
}

// A table header sits above the first section at the table's width and its own height; the sections
// start under it, also when it comes after the rows were laid out and while a batch of updates is
// checked; a header replaced leaves the table.
TEST(TableViewTest, TheTableHeaderViewSitsAboveTheSections)
{
    Rows rows({ 2, 3 });
    auto table = makeTable(rows);
    EXPECT_EQ(table->rectForRowAtIndexPath({ 0, 0 }).origin.y, 28);
    // The width of 100 is wrong on purpose of the check: the table must stretch the view to 320
    // and keep its height of 40.
    auto header = make<View>(Rect { {}, { 100, 40 } });
    table->setTableHeaderView(header);
    table->layoutIfNeeded();
    EXPECT_EQ(header->superview().get(), table.get());
    EXPECT_EQ(header->frame(), (Rect { {}, { 320, 40 } }));
    EXPECT_EQ(table->rectForRowAtIndexPath({ 0, 0 }), (Rect { { 0, 40 + 28 }, { 320, 44 } }));
    EXPECT_EQ(table->rectForRowAtIndexPath({ 1, 2 }).origin.y, 40 + 28 + 88 + 28 + 88);
    EXPECT_EQ(table->contentSize().height, 40 + 28 + 2 * 44 + 28 + 3 * 44);
    // Row 0 spans 68 to 112 under the header, so the point at 118 is in row 1.
    EXPECT_EQ(table->indexPathForRowAtPoint({ 10, 40 + 28 + 50 }), (IndexPath { 0, 1 }));
    EXPECT_EQ(table->indexPathForRowAtPoint({ 10, 20 }), std::nullopt) << "the header is no row";
    // Asks the cell itself, because the rectangles could be right while cells laid out earlier
    // stayed where they were.
    EXPECT_EQ(table->cellForRowAtIndexPath({ 0, 0 })->frame().origin.y, 40 + 28);

    rows.counts[0] = 3;
    table->insertRowsAtIndexPaths({ { 0, 2 } });
    EXPECT_EQ(table->rectForRowAtIndexPath({ 0, 2 }).origin.y, 40 + 28 + 88) << "rebuilt under the header";
    table->reloadData();
    EXPECT_EQ(table->contentSize().height, 40 + 28 + 3 * 44 + 28 + 3 * 44);

    auto taller = make<View>(Rect { {}, { 320, 60 } });
    // The old header is not removed first; the table has to take it out when it is given another,
    // and also when it is given null.
    table->setTableHeaderView(taller);
    table->layoutIfNeeded();
    EXPECT_FALSE(header->superview());
    EXPECT_EQ(table->rectForRowAtIndexPath({ 0, 0 }).origin.y, 60 + 28);
    table->setTableHeaderView(nullptr);
    table->layoutIfNeeded();
    EXPECT_FALSE(taller->superview());
    EXPECT_EQ(table->rectForRowAtIndexPath({ 0, 0 }).origin.y, 28);
    // With the header gone the content is 320 high again, two sections of 28 + 132, with no gap
    // left at the top.
    EXPECT_EQ(table->contentSize().height, 28 + 3 * 44 + 28 + 3 * 44);
}
