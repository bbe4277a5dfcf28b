#include "ui/TextView.h"

#include "image/GraphicsContext.h"
#include "runtime/ClassBuilder.h"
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

void TextView::setDelegate(TextViewDelegate* delegate)
{
    m_delegate = delegate;
    ScrollView::setDelegate(delegate);
}

void TextView::setText(const String& text)
{
    m_text = text.isNull() ? String::empty() : text;
    m_selection = { m_text.length(), 0 };
    setNeedsLayout();
    setNeedsDisplay();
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
    if (clamped == m_selection)
        return;
    m_selection = clamped;
    if (m_delegate)
        m_delegate->textViewDidChangeSelection(*this);
}

bool TextView::replace(TextRange range, const String& replacement)
{
    if (!m_isEditable)
        return false;
    RefPtr<TextView> protect(this);
    if (m_delegate && !m_delegate->shouldChangeTextInRange(*this, range, replacement))
        return false;
    m_text = m_text.substring(0, range.location) + replacement + m_text.substring(range.end());
    m_selection = { range.location + replacement.length(), 0 };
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
    if (auto range = TextEditing::deletionRange(m_text, m_selection))
        replace(*range, String::empty());
}

bool TextView::canBecomeFirstResponder() const
{
    if (!m_isEditable)
        return false;
    return !m_delegate || m_delegate->textViewShouldBeginEditing(const_cast<TextView&>(*this));
}

void TextView::touchesEnded(const Touch& touch)
{
    ScrollView::touchesEnded(touch);
    if (m_isEditable && !isFirstResponder())
        becomeFirstResponder();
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
    TextLayout layout(m_text, m_font);
    layout.setWidth(std::max(0.0, width - m_inset.left - m_inset.right));
    layout.setAlignment(m_alignment);
    Size size = layout.size();
    return { size.width + m_inset.left + m_inset.right, size.height + m_inset.top + m_inset.bottom };
}

Size TextView::sizeThatFits(Size size) const
{
    double width = size.width > 0 ? size.width : bounds().size.width;
    return { width, textSize(width).height };
}

void TextView::layoutSubviews()
{
    ScrollView::layoutSubviews();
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
    RefPtr<Color> color = m_textColor ? m_textColor : Color::create(0, 0, 0);
    if (showsPlaceholder)
        color = Color::create(0.6, 0.6, 0.6);
    TextLayout layout(showsPlaceholder ? m_placeholder : m_text, m_font, color);
    layout.setWidth(std::max(0.0, bounds().size.width - m_inset.left - m_inset.right));
    layout.setAlignment(m_alignment);
    context.drawText(layout, { m_inset.left, m_inset.top });
}

} // namespace Orvex
