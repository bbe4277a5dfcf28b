/*
 * Keeps one label as a subview and, at layout, gives it the full height and the width less both
 * side margins.
 */
#include "ui/TableViewHeaderFooterView.h"

#include "runtime/ClassBuilder.h"
#include "ui/Label.h"
#include <algorithm>

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(TableViewHeaderFooterView, "UITableViewHeaderFooterView")

TableViewHeaderFooterView::TableViewHeaderFooterView() : m_textLabel(make<Label>())
{
    addSubview(m_textLabel);
}

TableViewHeaderFooterView::~TableViewHeaderFooterView() = default;

void TableViewHeaderFooterView::layoutSubviews()
{
    Size size = bounds().size;
    // A width of 100 leaves 68 for the label; under 32 it stops at 0.
    m_textLabel->setFrame({ { sideMargin, 0 }, { std::max(0.0, size.width - 2 * sideMargin), size.height } });
}

} // namespace Orvex
