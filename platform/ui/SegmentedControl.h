#pragma once

#include "text/TextAttributes.h"
#include "ui/Control.h"

namespace Orvex {

// A row of segments of equal width, one selected ("UISegmentedControl"); tapping an enabled segment
// other than the selected one selects it and reports ValueChanged.
class SegmentedControl final : public Control {
    ORVEX_OBJECT(SegmentedControl, Control)
public:
    static constexpr int64_t noSegment = -1;

    SegmentedControl() = default;
    explicit SegmentedControl(const std::vector<String>& titles);

    size_t numberOfSegments() const { return m_segments.size(); }
    // An index past the end appends.
    void insertSegmentWithTitle(const String&, size_t index);
    void removeSegmentAtIndex(size_t);
    void removeAllSegments();
    String titleForSegmentAtIndex(size_t) const;
    void setTitle(const String&, size_t index);
    bool isEnabledForSegmentAtIndex(size_t) const;
    void setEnabled(bool, size_t index);
    using Control::setEnabled;

    int64_t selectedSegmentIndex() const { return m_selected; }
    // Out-of-range indexes select nothing.
    void setSelectedSegmentIndex(int64_t);

    Size sizeThatFits(Size) const override;
    String accessibilityLabel() const override;

protected:
    void tapped(Point) override;
    void drawRect(GraphicsContext&, Rect) override;

private:
    struct Segment {
        String title;
        bool isEnabled { true };
    };
    std::vector<Segment> m_segments;
    int64_t m_selected { noSegment };
    Font m_font { Font::named("System", 13) };
};

} // namespace Orvex
