/*
 * Holds a field's text and selection, reports edits and draws the result. Typing and backspace
 * both pass through replace(), where the delegate can refuse; an accepted edit updates text and
 * caret before EditingChanged is sent. setText() changes the text without asking the delegate or
 * sending that event. On gaining or losing first responder, the control event goes out before the
 * delegate is told.
 */
#include "ui/TextField.h"

#include "image/GraphicsContext.h"
#include "runtime/ClassBuilder.h"
#include "ui/Appearance.h"
#include "ui/SystemColors.h"
#include "ui/TextEditing.h"
#include "ui/TextFieldDelegate.h"
#include <algorithm>

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(TextField, "UITextField", b.property<&TextField::text, &TextField::setText>("text");
                         b.property<&TextField::placeholder, &TextField::setPlaceholder>("placeholder");
                         b.property<&TextField::isSecureTextEntry, &TextField::setSecureTextEntry>("secureTextEntry"))

void TextField::setText(const String& text)
{
    m_text = text;
    m_selection = { m_text.length(), 0 };
    setNeedsDisplay();
}

void TextField::setSelectedRange(TextRange range)
{
    // Clamped here, so that insertText() and deleteBackward() can use the stored selection as it
    // is.
    m_selection = TextEditing::clampSelection(m_text, range);
}

bool TextField::replace(TextRange range, const String& replacement)
{
    if (m_delegate && !m_delegate->shouldChangeCharacters(*this, range, replacement))
        return false;
    // Replacing {1, 3} of "hello" by "a" gives "hao" with the caret at 2.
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
    // At the start with nothing selected there is no range, so the delegate is not asked.
    if (auto range = TextEditing::deletionRange(m_text, m_selection))
        replace(*range, String::empty());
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
    // The offered width is a minimum, and the height does not go below 34.
    return { std::max(size.width, text.width), std::max(text.height, 34.0) };
}

String TextField::accessibilityLabel() const
{
    String label = View::accessibilityLabel();
    if (!label.isNull())
        return label;
    // A secure field gives its placeholder, so that the typed text is not read out.
    return m_text.isEmpty() || m_isSecureTextEntry ? m_placeholder : m_text;
}

RefPtr<Color> TextField::textColor() const
{
    return m_textColor ? m_textColor : SystemColors::label(Appearance::currentInterfaceStyle());
}

void TextField::drawRect(GraphicsContext& context, Rect rect)
{
    // An empty field shows the placeholder in a fainter colour; a secure one shows a bullet for
    // each UTF-16 unit, so a surrogate pair gives two.
    String shown = m_text;
    RefPtr<Color> color = textColor();
    if (m_text.isEmpty()) {
        shown = m_placeholder;
        color = m_textColor ? Color::create(m_textColor->red(), m_textColor->green(), m_textColor->blue(), 0.3)
                            : SystemColors::tertiaryLabel(Appearance::currentInterfaceStyle());
    } else if (m_isSecureTextEntry)
        shown = String(std::u16string(m_text.length(), u'\u2022'));
    if (shown.isEmpty())
        return;
    TextLayout layout(shown, m_font, color);
    layout.setWidth(rect.size.width);
    layout.setAlignment(m_alignment);
    layout.setLineBreakMode(LineBreakMode::Clip);
    Size size = layout.size();
    // Centred vertically: a text 20 high in a height of 34 starts 7 down.
    context.drawText(layout, { rect.origin.x, rect.origin.y + (rect.size.height - size.height) / 2 });
}

} // namespace Orvex
