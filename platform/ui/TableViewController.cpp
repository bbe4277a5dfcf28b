/*
 * Builds a table of the given style as the screen's view, hands that view out typed as a table,
 * and clears its selected row once the screen has disappeared.
 */
#include "ui/TableViewController.h"

#include "runtime/ClassBuilder.h"

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(TableViewController, "UITableViewController")

TableViewController::TableViewController(TableView::Style style) : m_style(style)
{
}

TableViewController::~TableViewController() = default;

void TableViewController::loadView()
{
    setView(make<TableView>(Rect {}, m_style));
}

TableView& TableViewController::tableView()
{
    // The cast is unchecked, so a subclass with its own loadView() must set a TableView too.
    return static_cast<TableView&>(*view());
}

void TableViewController::viewDidDisappear(bool animated)
{
    ViewController::viewDidDisappear(animated);
    if (auto selected = tableView().indexPathForSelectedRow())
        tableView().deselectRowAtIndexPath(*selected, true);
}

} // namespace Orvex
