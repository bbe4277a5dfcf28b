#pragma once

#include "image/TextLayout.h"
#include "ui/Control.h"
#include "ui/TextRange.h"

namespace Orvex {

class TextFieldDelegate;

// A single line of editable text ("UITextField"). Tapping it makes it the window's first responder;
// typing (`insertText`, `deleteBackward`, `pressReturn`, what the keyboard or a test driver calls)
// replaces the selection, counted in UTF-16 units and never splitting a surrogate pair, asks the
// delegate first and reports EditingChanged. Secure entry shows bullets. Main thread only. Fields that
// hold more than text (a token field's) override the editing calls.
class TextField : public Control {
    ORVEX_OBJECT(TextField, Control)
public:
    TextField() = default;
    explicit TextField(Rect frame) : Control(frame) { }

    const String& text() const { return m_text; }
    // Puts the caret at the end.
    void setText(const String&);
    const String& placeholder() const { return m_placeholder; }
    void setPlaceholder(const String& placeholder) { m_placeholder = placeholder; }
    bool isSecureTextEntry() const { return m_isSecureTextEntry; }
    void setSecureTextEntry(bool secure) { m_isSecureTextEntry = secure; }
    const Font& font() const { return m_font; }
    void setFont(const Font& font) { m_font = font; }
    // The colour set, else the appearance's label colour. The placeholder is the set colour at 30%,
    // else the appearance's faint grey.
    RefPtr<Color> textColor() const;
    void setTextColor(RefPtr<Color> color) { m_textColor = std::move(color); }
    TextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(TextAlignment alignment) { m_alignment = alignment; }
    // The platform's keyboard kinds (0 default … 10); shown keyboards are the host's business.
    int64_t keyboardType() const { return m_keyboardType; }
    void setKeyboardType(int64_t type) { m_keyboardType = type; }
    RefPtr<View> inputAccessoryView() const { return m_inputAccessoryView; }
    void setInputAccessoryView(RefPtr<View> view) { m_inputAccessoryView = std::move(view); }

    // Not owned: the delegate outlives the field or is cleared first.
    TextFieldDelegate* delegate() const { return m_delegate; }
    void setDelegate(TextFieldDelegate* delegate) { m_delegate = delegate; }

    TextRange selectedRange() const { return m_selection; }
    // Clamped to the text and widened to whole surrogate pairs.
    void setSelectedRange(TextRange);
    bool isEditing() const { return isFirstResponder(); }

    virtual void insertText(const String&);
    // Removes the selection, else the character before the caret.
    virtual void deleteBackward();
    void pressReturn();

    bool canBecomeFirstResponder() const override { return isEnabled(); }
    Size sizeThatFits(Size) const override;
    String accessibilityLabel() const override;

protected:
    void tapped(Point) override;
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;
    void drawRect(GraphicsContext&, Rect) override;

private:
    bool replace(TextRange, const String&);

    String m_text;
    String m_placeholder;
    bool m_isSecureTextEntry { false };
    Font m_font { Font::named("System", 17) };
    RefPtr<Color> m_textColor;
    TextAlignment m_alignment { TextAlignment::Left };
    int64_t m_keyboardType { 0 };
    RefPtr<View> m_inputAccessoryView;
    TextFieldDelegate* m_delegate { nullptr };
    TextRange m_selection;
};

} // namespace Orvex
