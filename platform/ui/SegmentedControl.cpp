/*
 * Keeps a row of titled segments with at most one selected, and turns taps into selection changes.
 * The segments lie in one vector and the selection is a position in it or noSegment, so inserting
 * and removing also adjust that position to stay on the same segment. Of the methods here only
 * tapped() sends ValueChanged; changes made from code send nothing. Tapping and drawing both
 * divide the width equally among the segments.
 */
#include "ui/SegmentedControl.h"

#include "image/GraphicsContext.h"
#include "image/TextLayout.h"
#include "runtime/ClassBuilder.h"
#include "ui/Appearance.h"
#include "ui/SystemColors.h"
#include <algorithm>

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(SegmentedControl, "UISegmentedControl",
    b.property<&SegmentedControl::selectedSegmentIndex, &SegmentedControl::setSelectedSegmentIndex>(
        "selectedSegmentIndex"))

SegmentedControl::SegmentedControl(const std::vector<String>& titles)
{
    for (auto& title : titles)
        m_segments.push_back({ title });
    sizeToFit();
}

void SegmentedControl::insertSegmentWithTitle(const String& title, size_t index)
{
    index = std::min(index, m_segments.size());
    m_segments.insert(m_segments.begin() + static_cast<ptrdiff_t>(index), { title });
    // With segment 1 selected, an insert at 0 or 1 moves the selection to 2, while an insert at 2
    // leaves it alone. noSegment is -1 and so below every index.
    if (m_selected >= static_cast<int64_t>(index))
        ++m_selected;
}

void SegmentedControl::removeSegmentAtIndex(size_t index)
{
    if (index >= m_segments.size())
        return;
    m_segments.erase(m_segments.begin() + static_cast<ptrdiff_t>(index));
    // Removing the selected segment leaves none selected rather than passing to a neighbour; with
    // 2 selected, removing 0 gives 1.
    if (m_selected == static_cast<int64_t>(index))
        m_selected = noSegment;
    else if (m_selected > static_cast<int64_t>(index))
        --m_selected;
}

void SegmentedControl::removeAllSegments()
{
    m_segments.clear();
    m_selected = noSegment;
}

String SegmentedControl::titleForSegmentAtIndex(size_t index) const
{
    return index < m_segments.size() ? m_segments[index].title : String();
}

void SegmentedControl::setTitle(const String& title, size_t index)
{
    if (index < m_segments.size())
        m_segments[index].title = title;
}

bool SegmentedControl::isEnabledForSegmentAtIndex(size_t index) const
{
    return index < m_segments.size() && m_segments[index].isEnabled;
}

void SegmentedControl::setEnabled(bool enabled, size_t index)
{
    if (index < m_segments.size())
        m_segments[index].isEnabled = enabled;
}

void SegmentedControl::setSelectedSegmentIndex(int64_t index)
{
    m_selected = index >= 0 && static_cast<size_t>(index) < m_segments.size() ? index : noSegment;
}

Size SegmentedControl::sizeThatFits(Size) const
{
    // Every segment gets the widest title's width plus 16: two titles 30 and 40 wide give 2 * 56 =
    // 112.
    double widest = 0;
    for (auto& segment : m_segments)
        widest = std::max(widest, TextLayout(segment.title, m_font).size().width);
    return { (widest + 16) * static_cast<double>(m_segments.size()), 32 };
}

String SegmentedControl::accessibilityLabel() const
{
    String label = View::accessibilityLabel();
    // noSegment cast to size_t becomes a huge index, which titleForSegmentAtIndex answers with
    // String().
    return label.isNull() ? titleForSegmentAtIndex(static_cast<size_t>(m_selected)) : label;
}

void SegmentedControl::tapped(Point point)
{
    // With no segments, size() - 1 below would wrap round; with no width, the position would be
    // divided by zero.
    if (m_segments.empty() || bounds().size.width <= 0)
        return;
    double width = bounds().size.width / static_cast<double>(m_segments.size());
    // At 300 points for 3 segments, x = 250 gives 2.5 and so segment 2; x = 300 gives 3, held to
    // 2.
    auto index = static_cast<int64_t>(
        std::clamp((point.x - bounds().origin.x) / width, 0.0, static_cast<double>(m_segments.size() - 1)));
    if (index == m_selected || !m_segments[static_cast<size_t>(index)].isEnabled)
        return;
    m_selected = index;
    sendActionsForControlEvents(ControlEvent::ValueChanged);
}

void SegmentedControl::drawRect(GraphicsContext& context, Rect rect)
{
    drawTrack(context, rect);
    if (m_segments.empty())
        return;
    double width = rect.size.width / static_cast<double>(m_segments.size());
    InterfaceStyle style = Appearance::currentInterfaceStyle();
    RefPtr<Color> title = SystemColors::label(style);
    for (size_t index = 0; index < m_segments.size(); ++index) {
        Rect cell { { rect.origin.x + width * static_cast<double>(index), rect.origin.y },
            { width, rect.size.height } };
        if (static_cast<int64_t>(index) == m_selected) {
            context.setFillColor(
                style == InterfaceStyle::Dark ? *Color::create(0.39, 0.39, 0.4) : *Color::create(1, 1, 1));
            context.fillRoundedRect(
                { { cell.origin.x + 2, cell.origin.y + 2 }, { cell.size.width - 4, cell.size.height - 4 } }, 7);
        }
        // A title is dimmed when either its segment or the whole control is disabled.
        double alpha = m_segments[index].isEnabled && isEnabled() ? 1 : 0.35;
        TextLayout layout(m_segments[index].title, m_font, Color::create(title->red(), title->green(), title->blue(), alpha));
        // The 8 points taken off are 4 at each side of the cell, matching the text's x offset
        // below.
        layout.setWidth(width - 8);
        layout.setAlignment(TextAlignment::Center);
        layout.setLineBreakMode(LineBreakMode::TruncateTail);
        layout.setMaximumNumberOfLines(1);
        Size text = layout.size();
        context.drawText(layout, { cell.origin.x + 4, cell.origin.y + (cell.size.height - text.height) / 2 });
    }
}

} // namespace Orvex
