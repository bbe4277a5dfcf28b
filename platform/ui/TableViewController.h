#pragma once

#include "ui/TableView.h"
#include "ui/ViewController.h"

namespace Orvex {

// A screen that is one table ("UITableViewController"). When it has disappeared, the selected row
// (if any) is deselected, so that a screen coming back shows no stale selection; subclasses that
// override `viewDidDisappear` call this one.
class TableViewController : public ViewController {
    ORVEX_OBJECT(TableViewController, ViewController)
public:
    explicit TableViewController(TableView::Style = TableView::Style::Plain);
    ~TableViewController() override;

    TableView& tableView();
    void viewDidDisappear(bool animated) override;

protected:
    void loadView() override;

private:
    TableView::Style m_style;
};

} // namespace Orvex
