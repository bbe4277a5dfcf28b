#pragma once

#include "image/TextLayout.h"
#include "text/DataDetector.h"
#include "ui/ScrollView.h"
#include "ui/TextRange.h"
#include <optional>
#include <vector>

namespace Orvex {

class TextViewDelegate;

// Editable text of many lines, wrapped to the view's width and scrolled ("UITextView"). A tap makes
// an editable one the window's first responder (the delegate may refuse); typing (`insertText`,
// `deleteBackward`, return as a new line) replaces the selection, counted in UTF-16 units and never
// splitting a surrogate pair, after asking the delegate, and tells it of the change. Setting the text
// in code tells nobody. A view that cannot be edited may show the data it finds in its text (links,
// phone numbers, addresses, dates) in the link colour; a tap on a link or a phone number offers its
// link to the delegate. A range may be drawn highlighted, on a colour of its own, apart from the
// selection. The delegate is not owned. Main thread only.
class TextView final : public ScrollView {
    ORVEX_OBJECT(TextView, ScrollView)
public:
    // What the view finds in its text ("UIDataDetectorTypes").
    enum DataDetectorType : uint64_t { PhoneNumber = 1, Link = 2, Address = 4, CalendarEvent = 8, FlightNumber = 32, AllTypes = ~uint64_t(0) };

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
    uint64_t dataDetectorTypes() const { return m_dataDetectorTypes; }
    void setDataDetectorTypes(uint64_t);
    // The data shown as found: none while the text can be edited or no type is asked for.
    std::vector<DataDetector::Match> detectedData() const;
    // The link a found item stands for: its own for a link, "tel:" for a phone number; null for others.
    static RefPtr<URL> linkForDetectedData(const DataDetector::Match&);

    // The highlighted range and its colours (a background, and the text's colour within it).
    std::optional<TextRange> highlightedRange() const { return m_highlightedRange; }
    void setHighlightedRange(std::optional<TextRange>, RefPtr<Color> background = nullptr, RefPtr<Color> foreground = nullptr);
    // Scrolls the least that brings the range's first line into view.
    void scrollRangeToVisible(TextRange);
    // The text as drawn: the text colour, found data in the link colour, the highlighted range on its own.
    RefPtr<AttributedString> styledText() const;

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
    TextLayout shownLayout() const;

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
    uint64_t m_dataDetectorTypes { 0 };
    // Found in the text as last set, when asked for; cleared by a change of text or types.
    mutable std::optional<std::vector<DataDetector::Match>> m_detected;
    std::optional<TextRange> m_highlightedRange;
    RefPtr<Color> m_highlightBackground;
    RefPtr<Color> m_highlightForeground;
};

} // namespace Orvex
