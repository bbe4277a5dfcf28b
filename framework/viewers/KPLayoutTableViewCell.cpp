/*
 * Runs the stored callback after the base layout, so the frames it sets are the last ones applied;
 * an empty callback is skipped.
 */
#include "viewers/KPLayoutTableViewCell.h"

#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPLayoutTableViewCell)

KPLayoutTableViewCell::KPLayoutTableViewCell(const String& reuseIdentifier, Layout layout)
    : TableViewCell(Style::Default, reuseIdentifier)
    , m_layout(std::move(layout))
{
}

void KPLayoutTableViewCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    if (m_layout)
        m_layout(*this, bounds().size);
}
