#pragma once

#include "core/RefPtr.h"
#include "ui/IndexPath.h"
#include <utility>

namespace Orvex {
class TableView;
class TableViewCell;
class View;
} // namespace Orvex

// Hand-drawn separators of table rows (views tagged 10001 at the top and 10002 at the bottom of a
// cell, 0.5 points high in the table's separator colour) and a visibility test. Main thread only.
namespace UITableViewExtended {

constexpr int64_t topSeparatorTag = 10001;
constexpr int64_t bottomSeparatorTag = 10002;

Orvex::RefPtr<Orvex::View> topSeparatorForCell(Orvex::TableViewCell&);
Orvex::RefPtr<Orvex::View> bottomSeparatorForCell(Orvex::TableViewCell&);
// Finds or makes both separators and lays them out for the row: the top one shows on row 0 only; the
// bottom one starts at the separator inset except under the section's last row. Top, then bottom.
std::pair<Orvex::RefPtr<Orvex::View>, Orvex::RefPtr<Orvex::View>> setupSeparatorsForCell(
    Orvex::TableView&, Orvex::TableViewCell&, Orvex::IndexPath);
// Whether the row, moved up by the table's top safe-area inset, lies wholly inside the bounds.
bool isCellCompletelyVisible(const Orvex::TableView&, Orvex::IndexPath);

} // namespace UITableViewExtended
