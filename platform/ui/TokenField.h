#pragma once

#include "text/TextAttributes.h"
#include "ui/Control.h"
#include "ui/TextRange.h"
#include <optional>
#include <vector>

namespace Orvex {

class Label;
class TextField;
class TokenFieldDelegate;

// One token of a token field: the title its chip shows and the text it stands for.
struct Token {
    String title;
    String representedObject;
    bool operator==(const Token&) const = default;
};

// How chips look: tinted (the default), or grey with the field's text colour.
enum class TokenStyle : uint8_t { Default, Gray };

// A text field that holds tokens as chips ahead of its own text entry, wrapped into lines. The field's
// text counts one object replacement character (U+FFFC) per token before the typed text, and its
// selection is a range of that text in UTF-16 units, so a selection takes tokens only whole: a
// backspace right after a token first selects it and then removes it, and typing replaces the tokens
// selected. Return, or typing a tokenizing character, turns the typed text into tokens. Tapping a chip
// selects its token; tapping it again asks the delegate to edit it. Every change of the tokens is told
// to the delegate. The text entry (`textField`) is an ordinary text field: screens give it a
// placeholder, a tag, a delegate of their own, or hide it for a field that only shows tokens. Main
// thread only.
class TokenField final : public Control {
    ORVEX_OBJECT(TokenField, Control)
public:
    static constexpr char16_t tokenCharacter = u'\uFFFC';

    TokenField();
    explicit TokenField(Rect);
    ~TokenField() override;

    const std::vector<Token>& tokens() const { return m_tokens; }
    // The represented objects in token order.
    std::vector<String> representedObjects() const;
    void addToken(Token);
    void removeTokenAtIndex(size_t);
    // Removes every token, then adds these.
    void setTokens(std::vector<Token>);

    TextField& textField() { return *m_textField; }
    const String& typedText() const;
    // The characters that end a token while typing (such as ";" or ","); none by default, when only
    // Return does.
    const String& tokenizingCharacters() const { return m_tokenizingCharacters; }
    void setTokenizingCharacters(const String& characters) { m_tokenizingCharacters = characters; }
    const Font& font() const;
    void setFont(const Font&);
    // Of the typed text and grey chips; black when none is set.
    RefPtr<Color> textColor() const;
    void setTextColor(RefPtr<Color>);
    TokenStyle tokenStyle() const { return m_tokenStyle; }
    void setTokenStyle(TokenStyle);

    // Not owned: the delegate outlives the field or is cleared first.
    TokenFieldDelegate* delegate() const { return m_delegate; }
    void setDelegate(TokenFieldDelegate* delegate) { m_delegate = delegate; }

    String text() const;
    TextRange selectedRange() const;
    // Clamped to the text; never splits a surrogate pair of the typed text.
    void setSelectedRange(TextRange);
    bool isTokenSelected(size_t index) const;

    // What the keyboard does: typing replaces the selection, a backspace removes it (or selects the
    // token before the caret).
    void insertText(const String&);
    void deleteBackward();
    // Splits the typed text at the tokenizing characters, trims each piece of white space, drops empty
    // pieces and adds a token for each of the others that the delegate accepts; the typed text is
    // emptied. Answers how many tokens were added.
    size_t tokenizeTypedText();

    // The height that shows every token (and the text entry) at the given width.
    Size sizeThatFits(Size) const override;

protected:
    void layoutSubviews() override;
    void tapped(Point) override;

private:
    struct Layout {
        std::vector<Rect> chips;
        Rect entry;
        Size size;
    };
    Layout layoutForWidth(double width) const;
    double lineHeight() const;
    void makeChip(const Token&, size_t index);
    void updateChipLook(size_t index);
    void removeTokens(size_t first, size_t end);
    void removeSelection();
    size_t addTokensFromText(const String&);

    std::vector<Token> m_tokens;
    std::vector<RefPtr<Label>> m_chips;
    RefPtr<TextField> m_textField;
    String m_tokenizingCharacters;
    RefPtr<Color> m_textColor;
    TokenStyle m_tokenStyle { TokenStyle::Default };
    TokenFieldDelegate* m_delegate { nullptr };
    // Set while the selection takes in tokens; otherwise the entry's selection is the field's.
    std::optional<TextRange> m_tokenSelection;
};

} // namespace Orvex
