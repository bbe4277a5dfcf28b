/*
 * Shows wrapped, scrolling text and edits it along one path: typing and deletion both end in
 * replace, which asks the delegate, swaps the text, moves the caret and then reports. Drawing, tap
 * lookup and scrolling to a range share shownLayout, built from styledText, so they agree on where
 * a character sits. The scrollable height comes from textSize, which measures with the same font,
 * width and alignment. Found data is computed on demand and kept in m_detected, so code that
 * changes the text or the types must reset it.
 */
#include "ui/TextView.h"

#include "image/GraphicsContext.h"
#include "runtime/ClassBuilder.h"
#include "text/AttributedString.h"
#include "ui/TextEditing.h"
#include "ui/TextViewDelegate.h"
#include "ui/Touch.h"
#include <algorithm>

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(TextView, "UITextView", b.property<&TextView::text, &TextView::setText>("text"))

TextView::TextView() : TextView(Rect {})
{
}

TextView::TextView(Rect frame) : ScrollView(frame)
{
}

TextView::~TextView() = default;

// The pointer is kept twice: here with its full type for the text calls, and in the base class for
// the scrolling ones. Both must change together, also when the delegate is cleared.
void TextView::setDelegate(TextViewDelegate* delegate)
{
    m_delegate = delegate;
    ScrollView::setDelegate(delegate);
}

void TextView::setText(const String& text)
{
    // A null string is stored as an empty one, as insertText does too. The highlighted range is
    // left alone; styledText cuts it to the new length.
    m_text = text.isNull() ? String::empty() : text;
    m_selection = { m_text.length(), 0 };
    m_detected.reset();
    setNeedsLayout();
    setNeedsDisplay();
}

void TextView::setDataDetectorTypes(uint64_t types)
{
    m_dataDetectorTypes = types;
    m_detected.reset();
    setNeedsDisplay();
}

// The cached matches survive a switch to editable and back, because each change of text drops
// them; while editable the early return hides them.
std::vector<DataDetector::Match> TextView::detectedData() const
{
    if (m_isEditable || !m_dataDetectorTypes || m_text.isEmpty())
        return {};
    if (!m_detected) {
        static constexpr std::pair<uint64_t, uint64_t> kinds[] = {
            { PhoneNumber, DataDetector::PhoneNumber },
            { Link, DataDetector::Link },
            { Address, DataDetector::Address },
            { CalendarEvent, DataDetector::Date },
            { FlightNumber, DataDetector::TransitInformation },
        };
        // The view's type bits differ from the detector's, so they are translated one by one:
        // PhoneNumber | Link (3) asks for the detector's phone number and link kinds. Bits without
        // a row in the table, as in AllTypes, are ignored.
        uint64_t asked = 0;
        for (auto [kind, checking] : kinds) {
            if (m_dataDetectorTypes & kind)
                asked |= checking;
        }
        m_detected = DataDetector::matches(m_text, asked);
    }
    return *m_detected;
}

RefPtr<URL> TextView::linkForDetectedData(const DataDetector::Match& match)
{
    if (match.type == DataDetector::Link)
        return match.url;
    if (match.type != DataDetector::PhoneNumber)
        return nullptr;
    // Keeps the ASCII digits and a plus sign in first place, so "+1 (555) 0100" becomes
    // "tel:+15550100". A number with nothing left to dial gives null.
    std::u16string dialled;
    for (char16_t unit : match.phoneNumber.view()) {
        if ((unit >= u'0' && unit <= u'9') || (unit == u'+' && dialled.empty()))
            dialled += unit;
    }
    return dialled.empty() ? nullptr : URL::create("tel:" + String(dialled));
}

void TextView::setHighlightedRange(std::optional<TextRange> range, RefPtr<Color> background, RefPtr<Color> foreground)
{
    m_highlightedRange = range;
    m_highlightBackground = std::move(background);
    m_highlightForeground = std::move(foreground);
    setNeedsDisplay();
}

// Gives every UTF-16 unit a look, then joins neighbours with equal looks into runs. The highlight
// is applied last, so its colours win over the link colour; without a highlight foreground, found
// data keeps the link colour on the new background.
RefPtr<AttributedString> TextView::styledText() const
{
    size_t length = m_text.length();
    // Each position's look, by the stretch it falls in: found data, then the highlighted range over it.
    std::vector<TextAttributes> looks(length);
    auto linkColor = Color::create(0, 0.478, 1);
    for (const auto& match : detectedData()) {
        for (size_t index = match.location; index < std::min(length, match.location + match.length); ++index)
            looks[index].foregroundColor = linkColor;
    }
    if (m_highlightedRange) {
        for (size_t index = m_highlightedRange->location; index < std::min(length, m_highlightedRange->end()); ++index) {
            looks[index].backgroundColor = m_highlightBackground;
            if (m_highlightForeground)
                looks[index].foregroundColor = m_highlightForeground;
        }
    }
    AttributedString::Builder builder;
    auto units = m_text.view();
    size_t start = 0;
    // Runs one step past the last unit to flush the final run. With five units and a link on the
    // first two, index 2 appends units 0 to 1 and index 5 appends units 2 to 4. Empty text appends
    // nothing.
    for (size_t index = 1; index <= length; ++index) {
        if (index < length && looks[index] == looks[start])
            continue;
        builder.append(units.substr(start, index - start), looks[start]);
        start = index;
    }
    return builder.build();
}

// Positions in this layout do not include the insets: drawing adds them, and a tap has to subtract
// them before asking for an index.
TextLayout TextView::shownLayout() const
{
    TextLayout layout(*styledText(), m_font, m_textColor ? m_textColor : Color::create(0, 0, 0));
    layout.setWidth(std::max(0.0, bounds().size.width - m_inset.left - m_inset.right));
    layout.setAlignment(m_alignment);
    return layout;
}

void TextView::scrollRangeToVisible(TextRange range)
{
    // The line with the text's insets around it.
    Rect line = shownLayout().rectForIndex(std::min(range.location, m_text.length()));
    // The layout's y lies one top inset above the line's place in the content, which leaves that
    // inset visible over the line. With insets of 8, a line at 100 that is 20 high and a view 50
    // high at offset 0, bottom is 136 and the offset becomes 86.
    double top = line.origin.y;
    double bottom = line.origin.y + line.size.height + m_inset.top + m_inset.bottom;
    Point offset = contentOffset();
    if (top < offset.y)
        offset.y = top;
    else if (bottom > offset.y + bounds().size.height)
        offset.y = bottom - bounds().size.height;
    // The upper bound is raised to the minimum offset because std::clamp needs ordered bounds, and
    // content shorter than the view could put the maximum below the minimum.
    offset.y = std::clamp(offset.y, minimumContentOffset().y, std::max(minimumContentOffset().y, maximumContentOffset().y));
    setContentOffset(offset);
}

void TextView::setFont(const Font& font)
{
    m_font = font;
    setNeedsLayout();
    setNeedsDisplay();
}

void TextView::setSelectedRange(TextRange range)
{
    TextRange clamped = TextEditing::clampSelection(m_text, range);
    // An unchanged selection is not reported, so a delegate that sets the same range again from
    // its callback does not recurse.
    if (clamped == m_selection)
        return;
    m_selection = clamped;
    if (m_delegate)
        m_delegate->textViewDidChangeSelection(*this);
}

// Returns false, with nothing changed, when the view is read-only or the delegate refuses. The
// range must already lie within the text and on whole characters; the callers pass the selection
// or a range from TextEditing.
bool TextView::replace(TextRange range, const String& replacement)
{
    if (!m_isEditable)
        return false;
    // Holds the view through the delegate calls, any of which may drop the last other reference to
    // it.
    RefPtr<TextView> protect(this);
    if (m_delegate && !m_delegate->shouldChangeTextInRange(*this, range, replacement))
        return false;
    m_text = m_text.substring(0, range.location) + replacement + m_text.substring(range.end());
    // The caret goes behind the new text: replacing {1, 3} in "hello" with "ipp" gives "hippo" and
    // a caret at 4.
    m_selection = { range.location + replacement.length(), 0 };
    m_detected.reset();
    setNeedsLayout();
    setNeedsDisplay();
    if (m_delegate) {
        m_delegate->textViewDidChange(*this);
        m_delegate->textViewDidChangeSelection(*this);
    }
    return true;
}

void TextView::insertText(const String& text)
{
    replace(m_selection, text.isNull() ? String::empty() : text);
}

void TextView::deleteBackward()
{
    // With nothing to delete there is no range, and the delegate is not asked.
    if (auto range = TextEditing::deletionRange(m_text, m_selection))
        replace(*range, String::empty());
}

bool TextView::canBecomeFirstResponder() const
{
    // Checked first, so the delegate is not asked about a read-only view. Otherwise each call asks
    // it, even one that does not go on to start editing.
    if (!m_isEditable)
        return false;
    return !m_delegate || m_delegate->textViewShouldBeginEditing(const_cast<TextView&>(*this));
}

void TextView::touchesEnded(const Touch& touch)
{
    ScrollView::touchesEnded(touch);
    if (m_isEditable && !isFirstResponder())
        becomeFirstResponder();
    if (m_isEditable || !m_delegate)
        return;
    Point point = touch.locationInView(this);
    size_t index = shownLayout().indexAtPoint({ point.x - m_inset.left, point.y - m_inset.top });
    for (const auto& match : detectedData()) {
        // The end is exclusive. The first match that holds the index settles the tap, so an
        // address or a date, which has no link, ends the search without a call.
        if (index < match.location || index >= match.location + match.length)
            continue;
        if (RefPtr<URL> link = linkForDetectedData(match)) {
            RefPtr<TextView> protect(this);
            m_delegate->textViewDidTapLink(*this, *link, { match.location, match.length });
        }
        return;
    }
}

void TextView::didBecomeFirstResponder()
{
    if (m_delegate)
        m_delegate->textViewDidBeginEditing(*this);
}

void TextView::didResignFirstResponder()
{
    if (m_delegate)
        m_delegate->textViewDidEndEditing(*this);
}

Size TextView::textSize(double width) const
{
    // The plain text is enough for measuring, since styledText varies colours and not the font.
    TextLayout layout(m_text, m_font);
    layout.setWidth(std::max(0.0, width - m_inset.left - m_inset.right));
    layout.setAlignment(m_alignment);
    Size size = layout.size();
    return { size.width + m_inset.left + m_inset.right, size.height + m_inset.top + m_inset.bottom };
}

Size TextView::sizeThatFits(Size size) const
{
    // A width of zero or less means the current width. The offered height is ignored, and the
    // width is returned as used, not shrunk to the text.
    double width = size.width > 0 ? size.width : bounds().size.width;
    return { width, textSize(width).height };
}

void TextView::layoutSubviews()
{
    ScrollView::layoutSubviews();
    // The content is as wide as the view, so the text overflows downwards and not sideways.
    setContentSize({ bounds().size.width, textSize(bounds().size.width).height });
}

String TextView::accessibilityLabel() const
{
    String label = View::accessibilityLabel();
    return label.isNull() ? m_text : label;
}

void TextView::drawRect(GraphicsContext& context, Rect)
{
    bool showsPlaceholder = m_text.isEmpty();
    if (showsPlaceholder && m_placeholder.isEmpty())
        return;
    if (!showsPlaceholder) {
        context.drawText(shownLayout(), { m_inset.left, m_inset.top });
        return;
    }
    // The placeholder needs a layout of its own because shownLayout is built from the text, which
    // is empty here. Width, alignment and origin match, so typed text starts in the same place.
    TextLayout layout(m_placeholder, m_font, Color::create(0.6, 0.6, 0.6));
    layout.setWidth(std::max(0.0, bounds().size.width - m_inset.left - m_inset.right));
    layout.setAlignment(m_alignment);
    context.drawText(layout, { m_inset.left, m_inset.top });
}

} // namespace Orvex
