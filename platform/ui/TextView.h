#pragma once

#include "image/TextLayout.h"
#include "ui/ScrollView.h"
#include "ui/TextRange.h"

namespace Orvex {

class TextViewDelegate;

// Editable text of many lines, wrapped to the view's width and scrolled ("UITextView"). A tap makes
// an editable one the window's first responder (the delegate may refuse); typing (`insertText`,
// `deleteBackward`, return as a new line) replaces the selection, counted in UTF-16 units and never
// splitting a surrogate pair, after asking the delegate, and tells it of the change. Setting the text
// in code tells nobody. The delegate is not owned. Main thread only.
class TextView final : public ScrollView {
    ORVEX_OBJECT(TextView, ScrollView)
public:
    TextView();
    explicit TextView(Rect);
    ~TextView() override;

    const String& text() const { return m_text; }
    // Puts the caret at the end.
    void setText(const String&);
    const Font& font() const { return m_font; }
    void setFont(const Font&);
    RefPtr<Color> textColor() const { return m_textColor; }
    void setTextColor(RefPtr<Color> color) { m_textColor = std::move(color); setNeedsDisplay(); }
    TextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(TextAlignment alignment) { m_alignment = alignment; setNeedsLayout(); }
    EdgeInsets textContainerInset() const { return m_inset; }
    void setTextContainerInset(EdgeInsets inset) { m_inset = inset; setNeedsLayout(); }
    // Shown in grey while the text is empty.
    const String& placeholder() const { return m_placeholder; }
    void setPlaceholder(const String& placeholder)
    {
        m_placeholder = placeholder;
        setNeedsDisplay();
    }
    bool isEditable() const { return m_isEditable; }
    void setEditable(bool editable) { m_isEditable = editable; }
    bool isSelectable() const { return m_isSelectable; }
    void setSelectable(bool selectable) { m_isSelectable = selectable; }
    int64_t keyboardType() const { return m_keyboardType; }
    void setKeyboardType(int64_t type) { m_keyboardType = type; }
    RefPtr<View> inputAccessoryView() const { return m_inputAccessoryView; }
    void setInputAccessoryView(RefPtr<View> view) { m_inputAccessoryView = std::move(view); }
    TextViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(TextViewDelegate*);

    TextRange selectedRange() const { return m_selection; }
    // Clamped to the text and widened to whole surrogate pairs; tells the delegate.
    void setSelectedRange(TextRange);
    bool isEditing() const { return isFirstResponder(); }
    void insertText(const String&);
    // Removes the selection, else the character before the caret.
    void deleteBackward();

    bool canBecomeFirstResponder() const override;
    Size sizeThatFits(Size) const override;
    void touchesEnded(const Touch&) override;
    String accessibilityLabel() const override;

protected:
    void layoutSubviews() override;
    void drawRect(GraphicsContext&, Rect) override;
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;

private:
    bool replace(TextRange, const String&);
    Size textSize(double width) const;

    String m_text;
    String m_placeholder;
    Font m_font { Font::named("System", 17) };
    RefPtr<Color> m_textColor;
    TextAlignment m_alignment { TextAlignment::Left };
    EdgeInsets m_inset { 8, 0, 8, 0 };
    bool m_isEditable { true };
    bool m_isSelectable { true };
    int64_t m_keyboardType { 0 };
    RefPtr<View> m_inputAccessoryView;
    TextViewDelegate* m_delegate { nullptr };
    TextRange m_selection;
};

} // namespace Orvex
