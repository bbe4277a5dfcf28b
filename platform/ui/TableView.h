#pragma once

#include "ui/BatchUpdate.h"
#include "ui/IndexPath.h"
#include "ui/ReusePool.h"
#include "ui/ScrollView.h"
#include "ui/TableViewDataSource.h"
#include "ui/TableViewDelegate.h"
#include "ui/VisibleCells.h"
#include <functional>
#include <optional>
#include <vector>

namespace Orvex {

class ContextMenuConfiguration;
class ContextualAction;
class TableViewCell;
class TableViewHeaderFooterView;

// Rows in sections ("UITableView"), asked of a data source and laid out only where they are visible:
// cells that scroll away go to a reuse pool per identifier and come back from
// `dequeueReusableCellWithIdentifier`. A tap on a row selects it through the delegate (a tap on a
// detail button reports the accessory instead). Updates between `beginUpdates` and `endUpdates` (or in
// `performBatchUpdates`) name deleted rows by their old index paths and inserted ones by their new
// ones; the table then checks the data source's new counts against them and raises
// "NSInternalInconsistencyException" when they disagree, as the platform does. The data source and the
// delegate are not owned. Main thread only.
class TableView : public ScrollView {
    ORVEX_OBJECT(TableView, ScrollView)
public:
    enum class Style : uint8_t { Plain, Grouped };
    enum class ScrollPosition : uint8_t { None, Top, Middle, Bottom };
    using CellFactory = ReusePool<TableViewCell>::Factory;

    TableView();
    explicit TableView(Rect, Style = Style::Plain);
    ~TableView() override;

    Style style() const { return m_style; }
    TableViewDataSource* dataSource() const { return m_dataSource; }
    void setDataSource(TableViewDataSource*);
    TableViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(TableViewDelegate*);
    double rowHeight() const { return m_rowHeight; }
    void setRowHeight(double);
    double sectionHeaderHeight() const { return m_sectionHeaderHeight; }
    void setSectionHeaderHeight(double);
    RefPtr<Color> separatorColor() const { return m_separatorColor; }
    void setSeparatorColor(RefPtr<Color> color) { m_separatorColor = std::move(color); }
    EdgeInsets separatorInset() const { return m_separatorInset; }
    void setSeparatorInset(EdgeInsets inset) { m_separatorInset = inset; }
    // A view above the first section ("tableHeaderView"): as wide as the table and as high as its frame
    // when it was set; the sections start under it.
    RefPtr<View> tableHeaderView() const { return m_tableHeaderView; }
    void setTableHeaderView(RefPtr<View>);

    void registerCell(const String& reuseIdentifier, CellFactory);
    // A cell that scrolled away, else a new one from the registered factory; null for neither.
    RefPtr<TableViewCell> dequeueReusableCellWithIdentifier(const String&);
    // Cells the registered factories have made so far.
    size_t numberOfCellsMade() const { return m_reusePool.cellsMade(); }

    void reloadData();
    size_t numberOfSections() const { return m_sections.size(); }
    size_t numberOfRowsInSection(size_t) const;
    Rect rectForRowAtIndexPath(IndexPath) const;
    Rect rectForHeaderInSection(size_t) const;
    // The header view shown for the section; null when it is not visible or has no title.
    RefPtr<TableViewHeaderFooterView> headerViewForSection(size_t) const;
    std::optional<IndexPath> indexPathForRowAtPoint(Point) const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;
    // Visible rows only.
    RefPtr<TableViewCell> cellForRowAtIndexPath(IndexPath) const;
    std::vector<RefPtr<TableViewCell>> visibleCells() const;
    void scrollToRowAtIndexPath(IndexPath, ScrollPosition, bool animated = false);

    bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool allows) { m_allowsSelection = allows; }
    bool allowsMultipleSelection() const { return m_allowsMultipleSelection; }
    void setAllowsMultipleSelection(bool allows) { m_allowsMultipleSelection = allows; }
    std::optional<IndexPath> indexPathForSelectedRow() const;
    const std::vector<IndexPath>& indexPathsForSelectedRows() const { return m_selected; }
    // Selects without asking or telling the delegate, as on the platform.
    void selectRowAtIndexPath(std::optional<IndexPath>, bool animated, ScrollPosition);
    void deselectRowAtIndexPath(IndexPath, bool animated);
    // What a tap on the row does: asks, selects (or deselects in multiple selection) and tells.
    void tapRowAtIndexPath(IndexPath);

    bool isEditing() const { return m_isEditing; }
    // Also puts away the swipe actions that show.
    void setEditing(bool editing, bool animated = false);

    void beginUpdates();
    void endUpdates();
    void performBatchUpdates(const std::function<void()>&);
    void insertRowsAtIndexPaths(const std::vector<IndexPath>&);
    void deleteRowsAtIndexPaths(const std::vector<IndexPath>&);
    void reloadRowsAtIndexPaths(const std::vector<IndexPath>&);
    void moveRowAtIndexPath(IndexPath from, IndexPath to);
    void insertSections(const std::vector<size_t>&);
    void deleteSections(const std::vector<size_t>&);

    std::vector<String> sectionIndexTitles();
    // Scrolls to the section that the index title stands for.
    void scrollToSectionIndexTitle(size_t index);

    std::vector<RefPtr<ContextualAction>> trailingSwipeActions(IndexPath);
    // Swipes the row and taps its action; false when there is no such action.
    bool performTrailingSwipeAction(IndexPath, size_t index, std::function<void(bool)> completion = {});
    // What a swipe on either side reveals: null when the side offers nothing at all.
    RefPtr<SwipeActionsConfiguration> leadingSwipeActionsConfiguration(IndexPath);
    RefPtr<SwipeActionsConfiguration> trailingSwipeActionsConfiguration(IndexPath);
    bool performLeadingSwipeAction(IndexPath, size_t index, std::function<void(bool)> completion = {});
    // Swipes the row all the way across: performs the side's first action when its configuration lets a
    // full swipe do that; false otherwise.
    bool performFullSwipe(IndexPath, bool leading, std::function<void(bool)> completion = {});
    // Swipes the row part of the way: its side's actions show until one is performed, the row is
    // swiped back or a touch on the table puts them away (a touch that does nothing else); reloads and
    // updates put them away too. The delegate hears when they show and when they go. False when the
    // side offers nothing.
    bool showSwipeActions(IndexPath, bool leading);
    void hideSwipeActions();
    std::optional<IndexPath> indexPathForRowShowingSwipeActions() const { return m_swipedRow; }

    // What a long press at the point shows: the delegate's configuration for the row there, if any.
    RefPtr<ContextMenuConfiguration> contextMenuConfigurationAtPoint(Point);

    RefPtr<View> hitTest(Point) override;
    void touchesEnded(const Touch&) override;

protected:
    void layoutSubviews() override;
    void drawRect(GraphicsContext&, Rect) override;

private:
    struct Section {
        size_t rows { 0 };
        String header;
        double top { 0 };
        double headerHeight { 0 };
        RefPtr<View> footer;
        double footerHeight { 0 };
        // Row tops when the delegate gives heights; empty for uniform rows.
        std::vector<double> rowTops;
        double height { 0 };
    };
    // Counts the rows and measures them; with `remeasured`, only those rows are measured again.
    void rebuild(const std::vector<IndexPath>* remeasured = nullptr);
    // Adds to one list of the pending update, as one update of its own outside a batch.
    template<typename T> void record(std::vector<T> BatchUpdate::*list, const std::vector<T>&);
    void applyUpdates(const BatchUpdate&);
    double heightOfRow(const Section&, size_t row) const;
    double topOfRow(const Section&, size_t row) const;
    void dropVisibleCells();

    Style m_style { Style::Plain };
    TableViewDataSource* m_dataSource { nullptr };
    TableViewDelegate* m_delegate { nullptr };
    double m_rowHeight { 44 };
    double m_sectionHeaderHeight { 28 };
    RefPtr<Color> m_separatorColor;
    RefPtr<View> m_tableHeaderView;
    double m_tableHeaderHeight { 0 };
    EdgeInsets m_separatorInset { 0, 16, 0, 0 };
    bool m_allowsSelection { true };
    bool m_allowsMultipleSelection { false };
    bool m_isEditing { false };
    bool m_needsReload { true };
    // Whether the rows were counted since the data source was set.
    bool m_counted { false };
    double m_builtWidth { 0 };
    std::vector<Section> m_sections;
    ReusePool<TableViewCell> m_reusePool;
    VisibleCells<TableViewCell> m_visible;
    // Header views in use for visible sections, and those waiting to be reused.
    std::vector<std::pair<size_t, RefPtr<TableViewHeaderFooterView>>> m_headers;
    std::vector<RefPtr<TableViewHeaderFooterView>> m_spareHeaders;
    std::vector<IndexPath> m_selected;
    std::optional<IndexPath> m_swipedRow;
    int m_updateDepth { 0 };
    BatchUpdate m_pending;
};

} // namespace Orvex
