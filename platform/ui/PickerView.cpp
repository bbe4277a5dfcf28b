/*
 * Draws wheels of rows and turns taps into selections. `m_counts` and `m_selected` run in
 * parallel, one entry per wheel, and are filled from the data source on a reload; drawing, hit
 * testing and selecting rely on these stored counts, so a change in the data source shows only
 * after a reload. A tap goes through `pickRow`, which selects the row and then tells the delegate,
 * while `selectRow` alone stays silent.
 */
#include "ui/PickerView.h"

#include "image/GraphicsContext.h"
#include "image/TextLayout.h"
#include "runtime/ClassBuilder.h"
#include "ui/Appearance.h"
#include "ui/Touch.h"
#include <algorithm>
#include <cmath>

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(PickerView, "UIPickerView")

PickerView::PickerView() : PickerView(Rect { {}, { 320, 216 } })
{
}

PickerView::PickerView(Rect frame) : View(frame)
{
}

PickerView::~PickerView() = default;

void PickerView::setDataSource(PickerViewDataSource* dataSource)
{
    m_dataSource = dataSource;
    reloadAllComponents();
}

void PickerView::setDelegate(PickerViewDelegate* delegate)
{
    // Titles are fetched while drawing, so a new delegate needs a redraw but no reload.
    m_delegate = delegate;
    setNeedsDisplay();
}

void PickerView::reloadAllComponents()
{
    size_t components = m_dataSource ? m_dataSource->numberOfComponentsInPickerView(*this) : 0;
    // Both arrays get their new size before the loop, as `reloadComponent` ignores a wheel beyond
    // them. `resize` keeps the selections of wheels that remain and starts new ones at row 0.
    m_counts.assign(components, 0);
    m_selected.resize(components, 0);
    for (size_t component = 0; component < components; ++component)
        reloadComponent(component);
}

// With row 9 selected and 5 rows left, the selection becomes row 4. With no rows it becomes 0, and
// −1 stays −1.
void PickerView::reloadComponent(size_t component)
{
    if (component >= m_counts.size() || !m_dataSource)
        return;
    m_counts[component] = m_dataSource->numberOfRowsInComponent(*this, component);
    // The selection stays where it was, within the rows there are now.
    if (m_selected[component] >= 0)
        m_selected[component] = m_counts[component] ? std::min(m_selected[component], static_cast<int64_t>(m_counts[component]) - 1) : 0;
    setNeedsDisplay();
}

size_t PickerView::numberOfRowsInComponent(size_t component) const
{
    return component < m_counts.size() ? m_counts[component] : 0;
}

int64_t PickerView::selectedRowInComponent(size_t component) const
{
    // An empty wheel may hold 0 in `m_selected`, so it needs this check to answer −1.
    if (component >= m_counts.size() || m_counts[component] == 0)
        return -1;
    return m_selected[component];
}

void PickerView::selectRow(size_t row, size_t component, bool)
{
    if (component >= m_counts.size() || row >= m_counts[component])
        return;
    m_selected[component] = static_cast<int64_t>(row);
    setNeedsDisplay();
}

void PickerView::deselectRowsInComponent(size_t component)
{
    if (component >= m_selected.size())
        return;
    m_selected[component] = -1;
    setNeedsDisplay();
}

void PickerView::pickRow(size_t row, size_t component)
{
    if (component >= m_counts.size() || row >= m_counts[component])
        return;
    selectRow(row, component, true);
    if (m_delegate) {
        // The delegate may release the last reference to the picker during the call.
        RefPtr<PickerView> protect(this);
        m_delegate->didSelectRow(*this, row, component);
    }
}

double PickerView::componentWidth() const
{
    return m_counts.empty() ? 0 : bounds().size.width / static_cast<double>(m_counts.size());
}

void PickerView::touchesEnded(const Touch& touch)
{
    Point point = touch.locationInView(this);
    double width = componentWidth();
    // A negative position must be turned away before the cast to an unsigned index.
    if (width <= 0 || point.x < 0)
        return;
    auto component = static_cast<size_t>(point.x / width);
    if (component >= m_counts.size())
        return;
    // Counts rows from the band. At height 216 the band spans 92 to 124: a tap at 130 gives 1.19,
    // so 1, and one at 80 gives −0.375, which `floor` takes to −1 where truncation would give 0.
    double offset = std::floor((point.y - bounds().size.height / 2 + rowHeight / 2) / rowHeight);
    double row = static_cast<double>(m_selected[component]) + offset;
    // Offset 0 is the band itself, where a tap changes nothing and tells nobody.
    if (offset != 0 && row >= 0 && row < static_cast<double>(m_counts[component]))
        pickRow(static_cast<size_t>(row), component);
}

void PickerView::drawRect(GraphicsContext& context, Rect)
{
    bool dark = Appearance::currentInterfaceStyle() == InterfaceStyle::Dark;
    double middle = bounds().size.height / 2;
    context.setFillColor(*Color::create(0.46, 0.46, 0.5, 0.12));
    context.fillRoundedRect({ { 8, middle - rowHeight / 2 }, { bounds().size.width - 16, rowHeight } }, 8);
    if (!m_delegate)
        return;
    double width = componentWidth();
    // Rounded up so that rows cut off by the edge are drawn too: 108 / 32 = 3.375 gives four rows
    // each way.
    auto visible = static_cast<int64_t>(std::ceil(middle / rowHeight));
    for (size_t component = 0; component < m_counts.size(); ++component) {
        for (int64_t offset = -visible; offset <= visible; ++offset) {
            int64_t row = m_selected[component] + offset;
            if (row < 0 || row >= static_cast<int64_t>(m_counts[component]))
                continue;
            // Rows fade away from the band, as on a wheel.
            double fade = 1 - std::min(0.8, std::abs(static_cast<double>(offset)) * 0.25);
            // The opacity is 1 in the band, then 0.75, 0.5 and 0.25, and stays at 0.2 from the
            // fourth row on.
            TextLayout layout(m_delegate->titleForRow(*this, static_cast<size_t>(row), component),
                Font::named("System", offset == 0 ? 21 : 18),
                dark ? Color::create(1, 1, 1, fade) : Color::create(0, 0, 0, fade));
            layout.setWidth(width);
            layout.setAlignment(TextAlignment::Center);
            layout.setLineBreakMode(LineBreakMode::TruncateTail);
            Size size = layout.size();
            double y = middle + static_cast<double>(offset) * rowHeight - size.height / 2;
            context.drawText(layout, { width * static_cast<double>(component), y });
        }
    }
}

} // namespace Orvex
