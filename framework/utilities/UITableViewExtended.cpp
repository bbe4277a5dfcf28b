/*
 * Gives table cells thin separator views that are found again by tag rather than stored, so a cell
 * set up repeatedly keeps the same pair. setupSeparatorsForCell makes or reuses them and then
 * works out frames and visibility for the row, while the two getters just look and return null
 * before the first setup. The visibility test does not depend on the separators.
 */
#include "utilities/UITableViewExtended.h"

#include "ui/TableView.h"
#include "ui/TableViewCell.h"

using namespace Orvex;

namespace UITableViewExtended {

namespace {

RefPtr<View> separator(TableView& table, TableViewCell& cell, int64_t tag)
{
    for (auto& subview : cell.subviews()) {
        if (subview->tag() == tag)
            return subview;
    }
    auto made = make<View>();
    made->setTag(tag);
    // The colour is given on creation, so a later call does not bring an existing separator up to
    // date with the table.
    made->setBackgroundColor(table.separatorColor());
    cell.addSubview(made);
    return made;
}

RefPtr<View> subviewWithTag(TableViewCell& cell, int64_t tag)
{
    for (auto& subview : cell.subviews()) {
        if (subview->tag() == tag)
            return subview;
    }
    return nullptr;
}

} // namespace

RefPtr<View> topSeparatorForCell(TableViewCell& cell)
{
    return subviewWithTag(cell, topSeparatorTag);
}

RefPtr<View> bottomSeparatorForCell(TableViewCell& cell)
{
    return subviewWithTag(cell, bottomSeparatorTag);
}

std::pair<RefPtr<View>, RefPtr<View>> setupSeparatorsForCell(TableView& table, TableViewCell& cell, IndexPath path)
{
    RefPtr<View> top = separator(table, cell, topSeparatorTag);
    RefPtr<View> bottom = separator(table, cell, bottomSeparatorTag);
    double width = table.bounds().size.width;
    double height = cell.bounds().size.height;
    top->setFrame({ { 0, 0 }, { width, 0.5 } });
    // Set on each call, because a reused cell may last have stood for a different row.
    top->setHidden(path.row != 0);
    // With 3 rows, row 2 gives 3 >= 3 and is the last; row 1 gives 2 and gets the inset line.
    bool last = path.row + 1 >= table.numberOfRowsInSection(path.section);
    double inset = table.separatorInset().left;
    bottom->setFrame(
        last ? Rect { { 0, height }, { width, 0.5 } } : Rect { { inset, height - 1 }, { width - inset, 0.5 } });
    return { top, bottom };
}

bool isCellCompletelyVisible(const TableView& table, IndexPath path)
{
    Rect row = table.rectForRowAtIndexPath(path);
    row.origin.y -= table.safeAreaInsets().top;
    Rect visible = table.bounds();
    return row.origin.y >= visible.origin.y && row.origin.x >= visible.origin.x
        && row.origin.y + row.size.height <= visible.origin.y + visible.size.height
        && row.origin.x + row.size.width <= visible.origin.x + visible.size.width;
}

} // namespace UITableViewExtended
