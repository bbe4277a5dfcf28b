#include "ui/TextField.h"

#include "image/GraphicsContext.h"
#include "runtime/ClassBuilder.h"
#include "ui/TextFieldDelegate.h"
#include <algorithm>

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(TextField, "UITextField", b.property<&TextField::text, &TextField::setText>("text");
                         b.property<&TextField::placeholder, &TextField::setPlaceholder>("placeholder");
                         b.property<&TextField::isSecureTextEntry, &TextField::setSecureTextEntry>("secureTextEntry"))

namespace {

bool isTrailingSurrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Moves a position off the middle of a surrogate pair, backwards or forwards.
size_t snap(const String& text, size_t position, bool forward)
{
    position = std::min(position, text.length());
    if (position > 0 && position < text.length() && isTrailingSurrogate(text[position]))
        return forward ? position + 1 : position - 1;
    return position;
}

} // namespace

void TextField::setText(const String& text)
{
    m_text = text;
    m_selection = { m_text.length(), 0 };
    setNeedsDisplay();
}

void TextField::setSelectedRange(TextRange range)
{
    size_t start = snap(m_text, range.location, false);
    size_t end = snap(m_text, std::max(range.location, std::min(range.end(), m_text.length())), true);
    m_selection = { start, std::max(start, end) - start };
}

bool TextField::replace(TextRange range, const String& replacement)
{
    if (m_delegate && !m_delegate->shouldChangeCharacters(*this, range, replacement))
        return false;
    m_text = m_text.substring(0, range.location) + replacement + m_text.substring(range.end());
    m_selection = { range.location + replacement.length(), 0 };
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEvent::EditingChanged);
    return true;
}

void TextField::insertText(const String& text)
{
    replace(m_selection, text.isNull() ? String::empty() : text);
}

void TextField::deleteBackward()
{
    TextRange range = m_selection;
    if (range.length == 0) {
        if (range.location == 0)
            return;
        size_t start = snap(m_text, range.location - 1, false);
        range = { start, range.location - start };
    }
    replace(range, String::empty());
}

void TextField::pressReturn()
{
    if (m_delegate && !m_delegate->shouldReturn(*this))
        return;
    sendActionsForControlEvents(ControlEvent::EditingDidEndOnExit | ControlEvent::PrimaryActionTriggered);
}

void TextField::tapped(Point)
{
    becomeFirstResponder();
}

void TextField::didBecomeFirstResponder()
{
    sendActionsForControlEvents(ControlEvent::EditingDidBegin);
    if (m_delegate)
        m_delegate->didBeginEditing(*this);
}

void TextField::didResignFirstResponder()
{
    sendActionsForControlEvents(ControlEvent::EditingDidEnd);
    if (m_delegate)
        m_delegate->didEndEditing(*this);
}

Size TextField::sizeThatFits(Size size) const
{
    Size text = TextLayout(m_text.isEmpty() ? m_placeholder : m_text, m_font).size();
    return { std::max(size.width, text.width), std::max(text.height, 34.0) };
}

String TextField::accessibilityLabel() const
{
    String label = View::accessibilityLabel();
    if (!label.isNull())
        return label;
    return m_text.isEmpty() || m_isSecureTextEntry ? m_placeholder : m_text;
}

void TextField::drawRect(GraphicsContext& context, Rect rect)
{
    String shown = m_text;
    RefPtr<Color> color = Color::create(0, 0, 0);
    if (m_text.isEmpty()) {
        shown = m_placeholder;
        color = Color::create(0.24, 0.24, 0.26, 0.3);
    } else if (m_isSecureTextEntry)
        shown = String(std::u16string(m_text.length(), u'\u2022'));
    if (shown.isEmpty())
        return;
    TextLayout layout(shown, m_font, color);
    layout.setWidth(rect.size.width);
    layout.setLineBreakMode(LineBreakMode::Clip);
    Size size = layout.size();
    context.drawText(layout, { rect.origin.x, rect.origin.y + (rect.size.height - size.height) / 2 });
}

} // namespace Orvex
