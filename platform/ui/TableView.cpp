/*
 * Shows a data source's rows in a scrolling list, keeping cells only for rows in view. rebuild
 * reads counts and heights into m_sections, the cache behind content size, row rects and point
 * lookup; layoutSubviews then recycles cells that left the visible band and requests those that
 * entered. Setters mark the cache stale through m_needsReload for the next layout to refresh. Row
 * and section edits gather in m_pending until the outermost endUpdates, when applyUpdates checks
 * them against the data source, which must hold its new content by then.
 */
#include "ui/TableView.h"

#include "image/GraphicsContext.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Exception.h"
#include "runtime/Format.h"
#include "ui/ContextMenuConfiguration.h"
#include "ui/ContextualAction.h"
#include "ui/Label.h"
#include "ui/TableViewCell.h"
#include "ui/TableViewHeaderFooterView.h"
#include "ui/Touch.h"
#include <algorithm>
#include <cmath>

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(TableView, "UITableView")

TableView::TableView() = default;

TableView::TableView(Rect frame, Style style) : ScrollView(frame), m_style(style)
{
    m_separatorColor = Color::create(0.24, 0.24, 0.26, 0.29);
}

TableView::~TableView() = default;

void TableView::setDataSource(TableViewDataSource* dataSource)
{
    m_dataSource = dataSource;
    // The cached counts came from the old source, so a later batch must read the new one afresh
    // instead of being checked against them.
    m_counted = false;
    m_needsReload = true;
    setNeedsLayout();
}

void TableView::setDelegate(TableViewDelegate* delegate)
{
    m_delegate = delegate;
    // The base class gets the same delegate, so both have to be set together.
    ScrollView::setDelegate(delegate);
    m_needsReload = true;
    setNeedsLayout();
}

void TableView::setRowHeight(double height)
{
    m_rowHeight = height;
    m_needsReload = true;
    setNeedsLayout();
}

void TableView::setSectionHeaderHeight(double height)
{
    m_sectionHeaderHeight = height;
    m_needsReload = true;
    setNeedsLayout();
}

void TableView::setTableHeaderView(RefPtr<View> header)
{
    // A header that has since moved into another view is left there.
    if (m_tableHeaderView && m_tableHeaderView->superview().get() == this)
        m_tableHeaderView->removeFromSuperview();
    m_tableHeaderView = std::move(header);
    double height = m_tableHeaderView ? m_tableHeaderView->frame().size.height : 0;
    // The sections move under the new header as they are: their rows are not counted again here,
    // which would upset a batch of updates under way.
    double delta = height - m_tableHeaderHeight;
    m_tableHeaderHeight = height;
    for (Section& section : m_sections)
        section.top += delta;
    // With a reload pending, rebuild sets the content size from the new header height anyway.
    // Otherwise a header going from 40 to 100 points moves each section down 60 and adds 60 to the
    // content.
    if (!m_needsReload)
        setContentSize({ contentSize().width, contentSize().height + delta });
    if (m_tableHeaderView)
        addSubview(m_tableHeaderView);
    setNeedsLayout();
}

void TableView::registerCell(const String& identifier, CellFactory factory)
{
    m_reusePool.registerFactory(identifier, std::move(factory));
}

RefPtr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const String& identifier)
{
    return m_reusePool.dequeue(identifier);
}

void TableView::dropVisibleCells()
{
    auto visible = std::move(m_visible);
    m_visible.clear();
    // The cells go to the pool rather than being dropped, so the next layout can dequeue them.
    for (auto& entry : visible)
        m_reusePool.recycle(std::move(entry.second));
}

void TableView::reloadData()
{
    // Swipe actions are put away first, while the old rows are still in place for the delegate's
    // callback.
    hideSwipeActions();
    dropVisibleCells();
    m_selected.clear();
    m_needsReload = true;
    setNeedsLayout();
    // Counts and content size are current on return; the cells wait for the next layout pass.
    rebuild();
}

// Stacks the sections from the bottom of the table header down, asking the data source and the
// delegate for their content. A list in remeasured limits only the row height queries; counts,
// titles and footers are read again in either case.
void TableView::rebuild(const std::vector<IndexPath>* remeasured)
{
    // Rows of the same width and sections of the same counts keep their heights when only some rows
    // are to be measured again.
    std::vector<Section> previous;
    // At another width the old heights no longer hold, so previous stays empty and each row is
    // measured in full.
    if (remeasured && m_builtWidth == bounds().size.width)
        previous = std::move(m_sections);
    m_needsReload = false;
    m_counted = m_dataSource != nullptr;
    m_builtWidth = bounds().size.width;
    m_sections.clear();
    // Without a data source only the table header takes up room.
    if (!m_dataSource) {
        setContentSize({ bounds().size.width, m_tableHeaderHeight });
        return;
    }
    size_t count = m_dataSource->numberOfSections(*this);
    double y = m_tableHeaderHeight;
    bool variable = false;
    // Asking for the height of the very first row picks the mode: a value means the delegate is
    // asked row by row, no value means the fixed row height and no further height calls. Old
    // sections that already carry row tops settle the question without asking.
    if (!previous.empty() && !previous.front().rowTops.empty())
        variable = true;
    else if (m_delegate && count > 0 && m_dataSource->numberOfRowsInSection(*this, 0) > 0)
        variable = m_delegate->heightForRowAtIndexPath(*this, { 0, 0 }).has_value();
    std::vector<bool> measure;
    for (size_t index = 0; index < count; ++index) {
        Section section;
        section.rows = m_dataSource->numberOfRowsInSection(*this, index);
        section.header = m_dataSource->titleForHeaderInSection(*this, index);
        // A section without a title still gets an 18-point gap in the grouped style and nothing in
        // the plain one.
        section.headerHeight = section.header.isNull() ? (m_style == Style::Grouped ? 18 : 0) : m_sectionHeaderHeight;
        section.top = y;
        double height = 0;
        // Old heights are looked up by row number, so they are used only for a section whose row
        // count is unchanged. The size test also makes reading the top after the last row valid.
        const Section* before = index < previous.size() && previous[index].rows == section.rows
                && previous[index].rowTops.size() == section.rows + 1
            ? &previous[index]
            : nullptr;
        if (variable && before) {
            measure.assign(section.rows, false);
            for (IndexPath path : *remeasured) {
                // Paths in other sections or past the end are passed over.
                if (path.section == index && path.row < section.rows)
                    measure[path.row] = true;
            }
            section.rowTops.reserve(section.rows + 1);
            for (size_t row = 0; row < section.rows; ++row) {
                section.rowTops.push_back(height);
                // An unmarked row's height is the difference of its old tops. With old tops 0, 44,
                // 100, measuring row 0 again as 60 gives 0, 60, 116: row 1 keeps its 56.
                height += measure[row] ? m_delegate->heightForRowAtIndexPath(*this, { index, row }).value_or(m_rowHeight)
                                       : before->rowTops[row + 1] - before->rowTops[row];
            }
            // The extra entry is the bottom of the last row, which heightOfRow and the next
            // partial rebuild read at row + 1.
            section.rowTops.push_back(height);
        } else if (variable) {
            section.rowTops.reserve(section.rows + 1);
            for (size_t row = 0; row < section.rows; ++row) {
                section.rowTops.push_back(height);
                height += m_delegate->heightForRowAtIndexPath(*this, { index, row }).value_or(m_rowHeight);
            }
            // As above, n rows need n + 1 tops; even an empty section stores one, which marks it
            // as individually measured.
            section.rowTops.push_back(height);
        } else
            height = m_rowHeight * static_cast<double>(section.rows);
        section.footer = m_delegate ? m_delegate->viewForFooterInSection(*this, index) : nullptr;
        section.footerHeight = m_delegate ? m_delegate->heightForFooterInSection(*this, index).value_or(0) : 0;
        // An 18-point header, three rows of 44 and a 10-point footer make 160, and the next
        // section starts that much lower.
        section.height = section.headerHeight + height + section.footerHeight;
        y += section.height;
        m_sections.push_back(std::move(section));
    }
    setContentSize({ bounds().size.width, y });
}

size_t TableView::numberOfRowsInSection(size_t section) const
{
    return section < m_sections.size() ? m_sections[section].rows : 0;
}

double TableView::topOfRow(const Section& section, size_t row) const
{
    // Empty rowTops stand for the fixed height; tops count from the end of the section header.
    return section.rowTops.empty() ? m_rowHeight * static_cast<double>(row) : section.rowTops[row];
}

double TableView::heightOfRow(const Section& section, size_t row) const
{
    // The caller must pass a row below the section's count, since row + 1 is read.
    return section.rowTops.empty() ? m_rowHeight : section.rowTops[row + 1] - section.rowTops[row];
}

Rect TableView::rectForRowAtIndexPath(IndexPath path) const
{
    // An unknown path gives an empty rect; layoutSubviews and scrollToRowAtIndexPath recognise it
    // by its zero height.
    if (path.section >= m_sections.size() || path.row >= m_sections[path.section].rows)
        return {};
    const Section& section = m_sections[path.section];
    // In content coordinates: a section at 100 with a 28-point header puts row 2 of height 44 at
    // 100 + 28 + 88 = 216.
    return { { 0, section.top + section.headerHeight + topOfRow(section, path.row) },
        { bounds().size.width, heightOfRow(section, path.row) } };
}

RefPtr<TableViewHeaderFooterView> TableView::headerViewForSection(size_t section) const
{
    for (const auto& header : m_headers) {
        if (header.first == section)
            return header.second;
    }
    return nullptr;
}

Rect TableView::rectForHeaderInSection(size_t index) const
{
    if (index >= m_sections.size())
        return {};
    return { { 0, m_sections[index].top }, { bounds().size.width, m_sections[index].headerHeight } };
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point point) const
{
    // The search finds the first section that starts below the point, and the one before it is the
    // candidate. With tops 0, 200, 450, a y of 300 finds 450 and steps back to section 1. Where
    // sections share a top, the last of them is taken.
    auto section = std::upper_bound(
        m_sections.begin(), m_sections.end(), point.y, [](double y, auto& each) { return y < each.top; });
    if (section == m_sections.begin() || point.x < 0 || point.x >= bounds().size.width)
        return std::nullopt;
    --section;
    double y = point.y - section->top - section->headerHeight;
    // A negative y means that the point is on the section's header.
    if (y < 0 || section->rows == 0)
        return std::nullopt;
    // With row tops 0, 44, 100, a y of 50 finds the entry 100 at position 2, and one less gives
    // row 1.
    size_t row;
    if (section->rowTops.empty())
        row = static_cast<size_t>(y / m_rowHeight);
    else
        row = static_cast<size_t>(
                  std::upper_bound(section->rowTops.begin(), section->rowTops.end(), y) - section->rowTops.begin())
            - 1;
    // A point below the last row, such as on the footer, works out to a row number at or past the
    // count.
    if (row >= section->rows)
        return std::nullopt;
    return IndexPath { static_cast<size_t>(section - m_sections.begin()), row };
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const
{
    return visibleIndexPaths(m_visible);
}

RefPtr<TableViewCell> TableView::cellForRowAtIndexPath(IndexPath path) const
{
    return visibleCellAt(m_visible, path);
}

std::vector<RefPtr<TableViewCell>> TableView::visibleCells() const
{
    return visibleCellsInOrder(m_visible);
}

void TableView::layoutSubviews()
{
    // Heights a delegate gives may depend on the width (wrapped footers), so a new width measures again.
    if (m_needsReload || bounds().size.width != m_builtWidth)
        rebuild();
    // The origin of the bounds is the scroll position, so the band is in the same coordinates as
    // the row rects.
    Rect visible = bounds();
    double top = visible.origin.y;
    double bottom = top + visible.size.height;
    // Rows that left the visible band go back to the pool first, so that new rows can reuse them.
    std::vector<std::pair<IndexPath, RefPtr<TableViewCell>>> kept;
    for (auto& entry : m_visible) {
        Rect rect = rectForRowAtIndexPath(entry.first);
        // A row that only touches an edge of the band counts as out, and so does a path that no
        // longer exists, because its rect has no height.
        if (rect.size.height > 0 && rect.origin.y < bottom && rect.origin.y + rect.size.height > top)
            kept.push_back(std::move(entry));
        else
            m_reusePool.recycle(std::move(entry.second));
    }
    m_visible = std::move(kept);
    if (m_tableHeaderView) {
        m_tableHeaderView->setFrame({ { 0, 0 }, { bounds().size.width, m_tableHeaderHeight } });
        if (m_tableHeaderView->superview().get() != this)
            addSubview(m_tableHeaderView);
    }
    // Headers are taken down and handed out again in each pass, so the delegate's
    // willDisplayHeaderView runs in each pass for a header in view.
    for (auto& header : m_headers) {
        header.second->removeFromSuperview();
        m_spareHeaders.push_back(std::move(header.second));
    }
    m_headers.clear();
    for (const auto& section : m_sections) {
        // Footers come down as well and return below only if their section meets the band; one
        // that sits in another view is left alone.
        if (section.footer && section.footer->superview().get() == this)
            section.footer->removeFromSuperview();
    }
    for (size_t sectionIndex = 0; sectionIndex < m_sections.size(); ++sectionIndex) {
        const Section& section = m_sections[sectionIndex];
        // Sections wholly above or below the band need no views.
        if (section.top >= bottom || section.top + section.height <= top)
            continue;
        if (!section.header.isNull() && section.top + section.headerHeight > top) {
            RefPtr<TableViewHeaderFooterView> header;
            if (m_spareHeaders.empty())
                header = make<TableViewHeaderFooterView>();
            else {
                header = std::move(m_spareHeaders.back());
                m_spareHeaders.pop_back();
            }
            // A reused header starts from the table's own look; the delegate restyles it each time.
            Label& label = header->textLabel();
            label.setFont(Font::named("System-Bold", 13));
            label.setTextColor(Color::create(0.24, 0.24, 0.26, 0.6));
            label.setText(m_style == Style::Grouped ? section.header.uppercased() : section.header);
            header->setFrame({ { 0, section.top }, { bounds().size.width, section.headerHeight } });
            // The delegate is called after font, colour, text and frame are set, so its changes
            // win.
            if (m_delegate)
                m_delegate->willDisplayHeaderView(*this, *header, sectionIndex);
            addSubview(header);
            m_headers.emplace_back(sectionIndex, std::move(header));
        }
        double rowsTop = section.top + section.headerHeight;
        if (section.footer) {
            // Section height includes the footer, so this is where the rows end.
            double footerTop = section.top + section.height - section.footerHeight;
            section.footer->setFrame({ { 0, footerTop }, { bounds().size.width, section.footerHeight } });
            addSubview(section.footer);
        }
        // Skips straight to the first row that reaches into the band. With 44-point rows and a
        // band starting 100 below rowsTop, 100 / 44 gives row 2, which spans 88 to 132. Once the
        // band is past the last row, first is at least the row count and the loop does not run.
        size_t first = 0;
        if (section.rowTops.empty())
            first = top > rowsTop ? static_cast<size_t>((top - rowsTop) / m_rowHeight) : 0;
        else if (top > rowsTop)
            first = static_cast<size_t>(std::upper_bound(section.rowTops.begin(), section.rowTops.end(), top - rowsTop)
                        - section.rowTops.begin())
                - 1;
        for (size_t row = first; row < section.rows; ++row) {
            IndexPath path { sectionIndex, row };
            Rect rect = rectForRowAtIndexPath(path);
            // Rows run downwards, so the first one that starts below the band ends the section.
            if (rect.origin.y >= bottom)
                break;
            // A row already on show keeps its cell; only a row without one goes to the data
            // source.
            RefPtr<TableViewCell> cell = cellForRowAtIndexPath(path);
            if (!cell && m_dataSource) {
                cell = m_dataSource->cellForRowAtIndexPath(*this, path);
                // A null cell is not recorded, so the row is asked for again in the next pass.
                if (!cell)
                    continue;
                // Selection is kept by path in m_selected, not in the cells, so a reused cell has
                // to be set either way or it would show its former row's state.
                cell->setSelected(std::find(m_selected.begin(), m_selected.end(), path) != m_selected.end());
                m_visible.emplace_back(path, cell);
                if (m_delegate)
                    m_delegate->willDisplayCell(*this, *cell, path);
            }
            cell->setFrame(rect);
            // Cells go in at the back, which leaves headers and footers in front of them.
            if (cell->superview().get() != this)
                insertSubview(cell, 0);
        }
    }
}

void TableView::drawRect(GraphicsContext& context, Rect rect)
{
    if (!m_separatorColor)
        return;
    context.setFillColor(*m_separatorColor);
    for (auto& entry : m_visible) {
        Rect row = rectForRowAtIndexPath(entry.first);
        // The last row of a grouped section gets a line that ignores the left inset.
        bool last = entry.first.row + 1 == numberOfRowsInSection(entry.first.section);
        double inset = last && m_style == Style::Grouped ? 0 : m_separatorInset.left;
        // The line covers the bottom half point of the row: a row ending at 88 is ruled from 87.5
        // to 88.
        context.fillRect({ { inset, row.origin.y + row.size.height - 0.5 },
            { row.size.width - inset - m_separatorInset.right, 0.5 } });
    }
}

void TableView::scrollToRowAtIndexPath(IndexPath path, ScrollPosition position, bool)
{
    Rect row = rectForRowAtIndexPath(path);
    // A path outside the table has an empty rect and causes no scrolling.
    if (row.size.height <= 0)
        return;
    // The row is placed within the part the insets leave visible (a bar or a compose area over the table).
    EdgeInsets inset = adjustedContentInset();
    // With bounds 600 high and insets of 60 above and 40 below, 500 points are visible. A row at
    // 1000, 50 high, then gets the offset 940 for Top, 715 for Middle and 490 for Bottom; at 490
    // its lower edge sits at 560, just above the lower inset.
    double visible = bounds().size.height - inset.top - inset.bottom;
    switch (position) {
    case ScrollPosition::None:
        scrollRectToVisible(row);
        return;
    case ScrollPosition::Top:
        setContentOffset({ contentOffset().x, row.origin.y - inset.top });
        return;
    case ScrollPosition::Middle:
        setContentOffset({ contentOffset().x, row.origin.y + row.size.height / 2 - visible / 2 - inset.top });
        return;
    case ScrollPosition::Bottom:
        setContentOffset({ contentOffset().x, row.origin.y + row.size.height - visible - inset.top });
        return;
    }
}

std::optional<IndexPath> TableView::indexPathForSelectedRow() const
{
    if (m_selected.empty())
        return std::nullopt;
    // With several rows selected this is the one selected earliest.
    return m_selected.front();
}

void TableView::selectRowAtIndexPath(std::optional<IndexPath> path, bool animated, ScrollPosition position)
{
    // A null path clears the selection even when several rows may be selected. In single selection
    // the old row is cleared before the new path is checked, so a path outside the table leaves
    // nothing selected.
    if (!path || !m_allowsMultipleSelection) {
        for (auto& selected : m_selected) {
            if (auto cell = cellForRowAtIndexPath(selected))
                cell->setSelected(false);
        }
        m_selected.clear();
    }
    if (!path || path->section >= m_sections.size() || path->row >= m_sections[path->section].rows)
        return;
    // Selecting a row twice must not list it twice.
    if (std::find(m_selected.begin(), m_selected.end(), *path) == m_selected.end())
        m_selected.push_back(*path);
    if (auto cell = cellForRowAtIndexPath(*path))
        cell->setSelected(true);
    // None means no scrolling here, whereas scrollToRowAtIndexPath takes it as the least scrolling
    // that shows the row.
    if (position != ScrollPosition::None)
        scrollToRowAtIndexPath(*path, position, animated);
}

void TableView::deselectRowAtIndexPath(IndexPath path, bool)
{
    m_selected.erase(std::remove(m_selected.begin(), m_selected.end(), path), m_selected.end());
    // Only a cell on show is touched; a row out of view gets its state from m_selected when it is
    // laid out.
    if (auto cell = cellForRowAtIndexPath(path))
        cell->setSelected(false);
}

// Handles a selection made by the user, with delegate calls; selectRowAtIndexPath and
// deselectRowAtIndexPath change the selection without telling the delegate.
void TableView::tapRowAtIndexPath(IndexPath path)
{
    if (!m_allowsSelection)
        return;
    // A delegate callback may release the last outside reference to the table, so this one keeps
    // it alive until the method ends.
    RefPtr<TableView> protect(this);
    bool selected = std::find(m_selected.begin(), m_selected.end(), path) != m_selected.end();
    // In multiple selection a tap on a selected row takes it out again, without asking
    // willSelectRowAtIndexPath.
    if (m_allowsMultipleSelection && selected) {
        deselectRowAtIndexPath(path, true);
        if (m_delegate)
            m_delegate->didDeselectRowAtIndexPath(*this, path);
        return;
    }
    // The delegate may veto the selection with no value or send it to another row, so the code
    // below uses target and not path.
    std::optional<IndexPath> target = m_delegate ? m_delegate->willSelectRowAtIndexPath(*this, path) : path;
    if (!target)
        return;
    // Copied now because the selection call below clears m_selected in single selection.
    std::vector<IndexPath> previous = m_allowsMultipleSelection ? std::vector<IndexPath> {} : m_selected;
    selectRowAtIndexPath(target, true, ScrollPosition::None);
    if (!m_delegate)
        return;
    for (auto& old : previous) {
        // Tapping the row that is already selected reports no deselection but does report the
        // selection again. Going from row 1 to row 3 reports 1 deselected, then 3 selected.
        if (old != *target)
            m_delegate->didDeselectRowAtIndexPath(*this, old);
    }
    m_delegate->didSelectRowAtIndexPath(*this, *target);
}

RefPtr<ContextMenuConfiguration> TableView::contextMenuConfigurationAtPoint(Point point)
{
    auto path = indexPathForRowAtPoint(point);
    if (!path || !m_delegate)
        return nullptr;
    return m_delegate->contextMenuConfigurationForRowAtIndexPath(*this, *path, point);
}

void TableView::setEditing(bool editing, bool)
{
    m_isEditing = editing;
    hideSwipeActions();
}

RefPtr<View> TableView::hitTest(Point point)
{
    RefPtr<View> hit = ScrollView::hitTest(point);
    // While swipe actions show, the rows' own controls get no touch: it only puts the actions away.
    if (hit && m_swipedRow)
        return this;
    return hit;
}

void TableView::touchesEnded(const Touch& touch)
{
    // The touch that puts the actions away is used up by that and selects nothing.
    if (m_swipedRow) {
        hideSwipeActions();
        return;
    }
    Point point = touch.locationInView(this);
    std::optional<IndexPath> path = indexPathForRowAtPoint(point);
    if (!path)
        return;
    RefPtr<TableViewCell> cell = cellForRowAtIndexPath(*path);
    // Only the strip at the right edge as wide as the accessory counts as the button: in a
    // 320-point table with a 40-point accessory, x from 280 on. Such a tap does not select the
    // row.
    bool detail = cell
        && (cell->accessoryType() == TableViewCell::AccessoryType::DetailDisclosureButton
            || cell->accessoryType() == TableViewCell::AccessoryType::DetailButton)
        && point.x >= bounds().size.width - cell->accessoryWidth();
    if (detail) {
        if (m_delegate)
            m_delegate->accessoryButtonTappedForRowWithIndexPath(*this, *path);
        return;
    }
    tapRowAtIndexPath(*path);
}

void TableView::beginUpdates()
{
    ++m_updateDepth;
}

void TableView::endUpdates()
{
    // A call without a matching beginUpdates is ignored, and an inner one only lowers the depth;
    // the batch is applied when the depth reaches 0.
    if (m_updateDepth == 0 || --m_updateDepth > 0)
        return;
    // The batch is moved out before it is applied, so edits recorded by callbacks meanwhile start
    // a new batch instead of changing the one in use.
    BatchUpdate pending = std::move(m_pending);
    m_pending = {};
    applyUpdates(pending);
}

void TableView::performBatchUpdates(const std::function<void()>& updates)
{
    beginUpdates();
    try {
        if (updates)
            updates();
    } catch (...) {
        // A throw abandons the whole batch, including the edits and the depth of enclosing
        // beginUpdates calls; their later endUpdates then finds depth 0 and does nothing.
        m_updateDepth = 0;
        m_pending = {};
        throw;
    }
    // Outside the try block, so an exception raised while applying goes to the caller; by then
    // m_pending has already been emptied.
    endUpdates();
}

// The member pointer picks which list of the batch to extend. The begin and end pair makes a lone
// call apply at once, while inside an open batch it only adds to the list.
template<typename T> void TableView::record(std::vector<T> BatchUpdate::*list, const std::vector<T>& items)
{
    beginUpdates();
    auto& pending = m_pending.*list;
    pending.insert(pending.end(), items.begin(), items.end());
    endUpdates();
}

void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& paths)
{
    record(&BatchUpdate::inserted, paths);
}

void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths)
{
    record(&BatchUpdate::deleted, paths);
}

void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths)
{
    record(&BatchUpdate::reloaded, paths);
}

// A move is stored as a deletion at the old path and an insertion at the new one, in one batch so
// that the row counts balance.
void TableView::moveRowAtIndexPath(IndexPath from, IndexPath to)
{
    beginUpdates();
    m_pending.deleted.push_back(from);
    m_pending.inserted.push_back(to);
    endUpdates();
}

void TableView::insertSections(const std::vector<size_t>& sections)
{
    record(&BatchUpdate::insertedSections, sections);
}

void TableView::deleteSections(const std::vector<size_t>& sections)
{
    record(&BatchUpdate::deletedSections, sections);
}

void TableView::applyUpdates(const BatchUpdate& pending)
{
    hideSwipeActions();
    // A table that never counted its rows has nothing to check the update against: it reads them now.
    if (!m_counted) {
        dropVisibleCells();
        m_selected.clear();
        rebuild();
        setNeedsLayout();
        layoutIfNeeded();
        return;
    }
    if (m_needsReload)
        rebuild();
    // The counts before the batch come from the cache, since the data source already answers with
    // the new ones.
    std::vector<size_t> before;
    for (auto& section : m_sections)
        before.push_back(section.rows);
    size_t sectionsAfter = m_dataSource ? m_dataSource->numberOfSections(*this) : 0;
    // The resulting newIndex is what follow uses below to carry old paths to new ones.
    auto newIndex = pending.check(
        before, sectionsAfter, [&](size_t section) { return m_dataSource->numberOfRowsInSection(*this, section); },
        "table view", "rows");
    // Selected rows follow their rows.
    std::vector<IndexPath> selected;
    for (IndexPath path : m_selected) {
        // A selected row with no new path drops out of the selection.
        if (auto moved = pending.follow(path, newIndex))
            selected.push_back(*moved);
    }
    m_selected = std::move(selected);
    // As on the platform, a row that the batch neither deletes nor reloads keeps its cell (and a text
    // being edited in it) at its new place; the others are made again.
    auto visible = std::move(m_visible);
    m_visible.clear();
    for (auto& entry : visible) {
        // Visible entries still carry paths from before the batch, and the reloaded paths are
        // matched against those.
        bool reloaded = std::find(pending.reloaded.begin(), pending.reloaded.end(), entry.first) != pending.reloaded.end();
        std::optional<IndexPath> moved = reloaded ? std::nullopt : pending.follow(entry.first, newIndex);
        if (moved)
            m_visible.emplace_back(*moved, std::move(entry.second));
        else
            m_reusePool.recycle(std::move(entry.second));
    }
    // A batch that only reloads rows measures those again; the others keep their heights.
    bool onlyReloads = pending.inserted.empty() && pending.deleted.empty() && pending.insertedSections.empty()
        && pending.deletedSections.empty() && !pending.reloaded.empty();
    // With nothing inserted or deleted, old and new paths coincide, so the reloaded paths fit the
    // rebuilt sections.
    rebuild(onlyReloads ? &pending.reloaded : nullptr);
    setContentOffset(contentOffset());
    setNeedsLayout();
    // Laying out at once means the cells match the new rows when the call returns.
    layoutIfNeeded();
}

std::vector<String> TableView::sectionIndexTitles()
{
    return m_dataSource ? m_dataSource->sectionIndexTitles(*this) : std::vector<String> {};
}

void TableView::scrollToSectionIndexTitle(size_t index)
{
    auto titles = sectionIndexTitles();
    if (index >= titles.size())
        return;
    // The jump reads section tops from the cache, so a pending reload has to be done first.
    if (m_needsReload)
        rebuild();
    // The data source exists here, because without one the list of titles is empty and the method
    // has already returned.
    size_t section = m_dataSource->sectionForSectionIndexTitle(*this, titles[index], index);
    if (section < m_sections.size())
        setContentOffset({ contentOffset().x, m_sections[section].top });
}

std::vector<RefPtr<ContextualAction>> TableView::trailingSwipeActions(IndexPath path)
{
    // A data source can refuse editing for a row; without one the delegate alone decides.
    if (!m_delegate || (m_dataSource && !m_dataSource->canEditRowAtIndexPath(*this, path)))
        return {};
    return m_delegate->trailingSwipeActionsForRowAtIndexPath(*this, path);
}

bool TableView::performTrailingSwipeAction(IndexPath path, size_t index, std::function<void(bool)> completion)
{
    RefPtr<SwipeActionsConfiguration> configuration = trailingSwipeActionsConfiguration(path);
    // On false the completion is not called, so the caller must handle that case itself.
    if (!configuration || index >= configuration->actions().size())
        return false;
    // The actions are put away before the action runs, since it may change the rows and the
    // delegate should get the path as it was. The local reference to the configuration keeps the
    // action alive meanwhile.
    hideSwipeActions();
    configuration->actions()[index]->perform(std::move(completion));
    return true;
}

RefPtr<SwipeActionsConfiguration> TableView::leadingSwipeActionsConfiguration(IndexPath path)
{
    if (!m_delegate || (m_dataSource && !m_dataSource->canEditRowAtIndexPath(*this, path)))
        return nullptr;
    return m_delegate->leadingSwipeActionsConfigurationForRowAtIndexPath(*this, path);
}

RefPtr<SwipeActionsConfiguration> TableView::trailingSwipeActionsConfiguration(IndexPath path)
{
    if (!m_delegate || (m_dataSource && !m_dataSource->canEditRowAtIndexPath(*this, path)))
        return nullptr;
    // A configuration takes precedence over the plain list, even when it has no actions; the list
    // is asked for only when there is none.
    if (RefPtr<SwipeActionsConfiguration> configuration = m_delegate->trailingSwipeActionsConfigurationForRowAtIndexPath(*this, path))
        return configuration;
    auto actions = m_delegate->trailingSwipeActionsForRowAtIndexPath(*this, path);
    return actions.empty() ? nullptr : SwipeActionsConfiguration::create(std::move(actions));
}

bool TableView::performLeadingSwipeAction(IndexPath path, size_t index, std::function<void(bool)> completion)
{
    RefPtr<SwipeActionsConfiguration> configuration = leadingSwipeActionsConfiguration(path);
    if (!configuration || index >= configuration->actions().size())
        return false;
    hideSwipeActions();
    configuration->actions()[index]->perform(std::move(completion));
    return true;
}

bool TableView::performFullSwipe(IndexPath path, bool leading, std::function<void(bool)> completion)
{
    RefPtr<SwipeActionsConfiguration> configuration = leading ? leadingSwipeActionsConfiguration(path) : trailingSwipeActionsConfiguration(path);
    // A full swipe performs the first action only where the configuration allows it; otherwise the
    // caller gets false and nothing is put away.
    if (!configuration || configuration->actions().empty() || !configuration->performsFirstActionWithFullSwipe())
        return false;
    hideSwipeActions();
    configuration->actions().front()->perform(std::move(completion));
    return true;
}

bool TableView::showSwipeActions(IndexPath path, bool leading)
{
    RefPtr<SwipeActionsConfiguration> configuration = leading ? leadingSwipeActionsConfiguration(path) : trailingSwipeActionsConfiguration(path);
    if (!configuration || configuration->actions().empty())
        return false;
    // A row already swiped open stays as it is, so the delegate is not told twice.
    if (m_swipedRow == path)
        return true;
    RefPtr<TableView> protect(this);
    // Another open row is closed first, so the delegate hears the end of the old row before the
    // start of the new one.
    hideSwipeActions();
    m_swipedRow = path;
    if (m_delegate)
        m_delegate->willBeginEditingRowAtIndexPath(*this, path);
    return true;
}

void TableView::hideSwipeActions()
{
    if (!m_swipedRow)
        return;
    // The path is copied and the state cleared before the delegate is called; if the callback
    // reloads the table and comes back here, the method returns at once instead of reporting the
    // end again.
    IndexPath path = *m_swipedRow;
    m_swipedRow.reset();
    if (m_delegate)
        m_delegate->didEndEditingRowAtIndexPath(*this, path);
}

} // namespace Orvex
