/*
 * Lays out tokens as label chips followed by a text entry, and edits both as one run of text in
 * which a token counts as one UTF-16 unit. m_tokens and m_chips run in parallel and must change
 * together. A selection that starts among the tokens is held in m_tokenSelection, one that starts
 * in the typed text by the entry itself. Keyboard edits reach the entry, are handed up to the
 * field and come back through qualified TextField calls. Tokenizing characters then turn typed
 * text into tokens, which the delegate may supply or refuse.
 */
#include "ui/TokenField.h"

#include "image/TextLayout.h"
#include "runtime/ClassBuilder.h"
#include "ui/Label.h"
#include "ui/TextEditing.h"
#include "ui/TextField.h"
#include "ui/TokenFieldDelegate.h"
#include <algorithm>
#include <cmath>

namespace Orvex {

ORVEX_DEFINE_CLASS(TokenField)

namespace {

constexpr double tokenFieldInset = 4;
constexpr double tokenFieldSpacing = 4;
constexpr double tokenChipPadding = 8;
// Narrower room than this at the end of a line puts the text entry on a line of its own.
constexpr double tokenEntryMinimumWidth = 60;

} // namespace

// The field's own text entry: the keyboard's editing goes through the field, which selects and removes
// whole tokens before the typed text.
class TokenFieldEntry final : public TextField {
public:
    void insertText(const String& text) override
    {
        // The field calls back with TextField::insertText, qualified, so the call does not land in
        // this override again. Outside a token field the entry acts as a plain text field.
        if (TokenField* field = owner())
            field->insertText(text);
        else
            TextField::insertText(text);
    }
    void deleteBackward() override
    {
        if (TokenField* field = owner())
            field->deleteBackward();
        else
            TextField::deleteBackward();
    }
    bool canBecomeFirstResponder() const override
    {
        TokenField* field = owner();
        // The entry is a control with its own enabled state, so a disabled field has to be checked
        // as well.
        return TextField::canBecomeFirstResponder() && (!field || field->isEnabled());
    }

private:
    TokenField* owner() const
    {
        RefPtr<View> parent = superview();
        // The cast is made after the kind check; any other parent, or none, gives null.
        return parent && parent->isKindOf(TokenField::staticClass()) ? static_cast<TokenField*>(parent.get()) : nullptr;
    }
};

TokenField::TokenField()
    : m_textField(make<TokenFieldEntry>())
{
    addSubview(m_textField);
    // Return ends the typed token once the entry's own delegate let it.
    m_textField->addTarget([this](Control&) { tokenizeTypedText(); }, ControlEvent::EditingDidEndOnExit);
    m_textField->addTarget(
        [this](Control&) {
            // A token selection does not outlast editing, so the chips go back to their unselected
            // look.
            m_tokenSelection.reset();
            for (size_t index = 0; index < m_chips.size(); ++index)
                updateChipLook(index);
        },
        ControlEvent::EditingDidEnd);
}

TokenField::TokenField(Rect frame)
    : TokenField()
{
    setFrame(frame);
}

TokenField::~TokenField()
{
    // The targets capture this field, while the entry is reference counted and may outlive it.
    m_textField->removeAllTargets();
}

std::vector<String> TokenField::representedObjects() const
{
    std::vector<String> objects;
    objects.reserve(m_tokens.size());
    for (const Token& token : m_tokens)
        objects.push_back(token.representedObject);
    return objects;
}

void TokenField::addToken(Token token)
{
    m_tokens.push_back(std::move(token));
    // The chip is made before the delegate hears of the token, so both lists already agree when it
    // is called.
    makeChip(m_tokens.back(), m_tokens.size() - 1);
    setNeedsLayout();
    if (m_delegate)
        m_delegate->didAddToken(*this, m_tokens.back());
}

void TokenField::removeTokenAtIndex(size_t index)
{
    // An index past the end is ignored.
    if (index < m_tokens.size())
        removeTokens(index, index + 1);
}

void TokenField::setTokens(std::vector<Token> tokens)
{
    // The delegate hears of each old token going, last one first, and then of each new one in
    // order. Typed text stays.
    removeTokens(0, m_tokens.size());
    for (Token& token : tokens)
        addToken(std::move(token));
}

// Removes the half-open range from first to end; an empty range removes nothing but still clears
// the token selection.
void TokenField::removeTokens(size_t first, size_t end)
{
    m_tokenSelection.reset();
    // From the last, so that the indexes of the others stay valid while the delegate hears of each.
    for (size_t index = end; index-- > first;) {
        // Moved out before the erase, so the delegate can still be given the token once both lists
        // have let go of it.
        Token removed = std::move(m_tokens[index]);
        m_tokens.erase(m_tokens.begin() + static_cast<ptrdiff_t>(index));
        m_chips[index]->removeFromSuperview();
        m_chips.erase(m_chips.begin() + static_cast<ptrdiff_t>(index));
        setNeedsLayout();
        if (m_delegate)
            m_delegate->didRemoveToken(*this, removed);
    }
    // Chips that were selected but not removed still have the selected look.
    for (size_t index = 0; index < m_chips.size(); ++index)
        updateChipLook(index);
}

const String& TokenField::typedText() const
{
    return m_textField->text();
}

const Font& TokenField::font() const
{
    return m_textField->font();
}

void TokenField::setFont(const Font& font)
{
    m_textField->setFont(font);
    for (const RefPtr<Label>& chip : m_chips)
        chip->setFont(font);
    // Chip widths and the line height are measured with the font, so the lines may break
    // elsewhere.
    setNeedsLayout();
}

RefPtr<Color> TokenField::textColor() const
{
    return m_textColor ? m_textColor : Color::create(0, 0, 0);
}

void TokenField::setTextColor(RefPtr<Color> color)
{
    m_textColor = std::move(color);
    for (size_t index = 0; index < m_chips.size(); ++index)
        updateChipLook(index);
}

void TokenField::setTokenStyle(TokenStyle style)
{
    m_tokenStyle = style;
    for (size_t index = 0; index < m_chips.size(); ++index)
        updateChipLook(index);
}

void TokenField::makeChip(const Token& token, size_t index)
{
    auto chip = make<Label>();
    chip->setText(token.title);
    chip->setFont(font());
    chip->setTextAlignment(TextAlignment::Center);
    chip->setLineBreakMode(LineBreakMode::TruncateTail);
    chip->setClipsToBounds(true);
    // Placed at the token's own index, ahead of the entry, which was added first and so moves
    // behind the chips.
    insertSubview(chip, index);
    // The chip must be in the list before updateChipLook, which finds it by index.
    m_chips.insert(m_chips.begin() + static_cast<ptrdiff_t>(index), chip);
    updateChipLook(index);
}

void TokenField::updateChipLook(size_t index)
{
    Label& chip = *m_chips[index];
    bool selected = isTokenSelected(index);
    RefPtr<Color> tint = tintColor();
    if (m_tokenStyle == TokenStyle::Gray) {
        chip.setBackgroundColor(selected ? Color::create(0.56, 0.56, 0.58) : Color::create(0.9, 0.9, 0.92));
        chip.setTextColor(selected ? Color::create(1, 1, 1) : textColor());
    } else {
        // An unselected chip has the tint at 15% as its background and the full tint as its text;
        // selection fills it with the tint and turns the text white.
        chip.setBackgroundColor(selected ? tint : Color::create(tint->red(), tint->green(), tint->blue(), 0.15));
        chip.setTextColor(selected ? Color::create(1, 1, 1) : tint);
    }
    chip.setNeedsDisplay();
}

String TokenField::text() const
{
    // Two tokens and the typed text "ab" give four units: two token characters, then "ab".
    // Selected ranges count in this text.
    return String(std::u16string(m_tokens.size(), tokenCharacter)) + typedText();
}

TextRange TokenField::selectedRange() const
{
    if (m_tokenSelection)
        return *m_tokenSelection;
    TextRange typed = m_textField->selectedRange();
    // Shifts the entry's range past the tokens: with three tokens, {1, 2} in the entry is {4, 2}
    // in the field.
    return { m_tokens.size() + typed.location, typed.length };
}

// Clamps the range to tokens plus typed text, then splits it. With three tokens and "abcd" typed,
// {1, 4} selects the last two tokens and "ab": the entry gets {0, 2} and m_tokenSelection holds
// the whole {1, 4}. A range of tokens alone leaves the entry's caret at its start.
void TokenField::setSelectedRange(TextRange range)
{
    size_t count = m_tokens.size();
    size_t location = std::min(range.location, count + typedText().length());
    size_t end = std::max(location, std::min(range.end(), count + typedText().length()));
    if (location >= count) {
        m_tokenSelection.reset();
        m_textField->setSelectedRange({ location - count, end - location });
    } else {
        // The typed part of the selection, widened to whole surrogate pairs.
        TextRange typed = TextEditing::clampSelection(typedText(), { 0, end > count ? end - count : 0 });
        m_textField->setSelectedRange(typed);
        m_tokenSelection = TextRange { location, (end > count ? count + typed.length : end) - location };
    }
    for (size_t index = 0; index < m_chips.size(); ++index)
        updateChipLook(index);
}

bool TokenField::isTokenSelected(size_t index) const
{
    return m_tokenSelection && index >= m_tokenSelection->location && index < m_tokenSelection->end();
}

// Needs m_tokenSelection to be set. The range is copied and its typed part worked out first,
// because removeTokens resets the selection and changes the token count. For {1, 4} with three
// tokens, tokens 1 and 2 go, then the first two typed units.
void TokenField::removeSelection()
{
    TextRange selection = *m_tokenSelection;
    size_t count = m_tokens.size();
    TextRange typed = { 0, selection.end() > count ? selection.end() - count : 0 };
    removeTokens(selection.location, std::min(selection.end(), count));
    m_textField->setSelectedRange(typed);
    if (typed.length > 0)
        m_textField->TextField::deleteBackward();
}

void TokenField::insertText(const String& text)
{
    if (m_tokenSelection)
        removeSelection();
    m_textField->TextField::insertText(text);
    // Whatever stands before the last tokenizing character becomes tokens; the rest stays typed.
    const String& typed = typedText();
    for (size_t index = typed.length(); index-- > 0;) {
        // The whole typed text is searched, from its end, not just the inserted part. With a comma
        // as tokenizing character, "a, b, c" splits at the second comma: "a" and "b" are offered
        // as tokens and " c" stays typed.
        if (m_tokenizingCharacters.find(typed[index]) < 0)
            continue;
        // Copied before setText, because typed refers to the entry's live text, which the next
        // line replaces. The loop must then stop, as its index belonged to the old text.
        String head = typed.substring(0, index);
        m_textField->setText(typed.substring(index + 1));
        addTokensFromText(head);
        break;
    }
}

// At the very start of the typed text, the first press selects the last token and the next one
// removes it. Elsewhere the entry deletes as usual.
void TokenField::deleteBackward()
{
    if (m_tokenSelection)
        removeSelection();
    else if (m_textField->selectedRange() == TextRange {} && !m_tokens.empty())
        setSelectedRange({ m_tokens.size() - 1, 1 });
    else
        m_textField->TextField::deleteBackward();
}

size_t TokenField::tokenizeTypedText()
{
    // A copy, since the entry is cleared before the tokens are made. The delegate therefore does
    // not see the same text both as typed text and as a token.
    String typed = typedText();
    if (typed.isEmpty())
        return 0;
    m_textField->setText(String::empty());
    return addTokensFromText(typed);
}

// Returns how many tokens were added. Pieces are trimmed and empty ones skipped, so with a comma
// as separator " a,,b " yields "a" and "b". A piece the delegate refuses is dropped, not put back
// into the entry.
size_t TokenField::addTokensFromText(const String& text)
{
    size_t added = 0;
    size_t start = 0;
    // The step at index == length stands for a closing separator and handles the last piece.
    for (size_t index = 0; index <= text.length(); ++index) {
        if (index < text.length() && m_tokenizingCharacters.find(text[index]) < 0)
            continue;
        String piece = text.substring(start, index - start).trimmed();
        start = index + 1;
        if (piece.isEmpty())
            continue;
        std::optional<Token> token = m_delegate ? m_delegate->tokenForText(*this, piece) : Token { piece, piece };
        if (!token)
            continue;
        addToken(std::move(*token));
        ++added;
    }
    return added;
}

double TokenField::lineHeight() const
{
    // Measured from a sample with a capital and a descender, not from the titles, so chips and
    // entry share one height.
    return std::ceil(TextLayout(String("Xg"), font()).size().height) + 8;
}

// Works out the frames without touching any view, so sizeThatFits and layoutSubviews break lines
// alike. Items fill a line from the left and wrap at the right inset.
TokenField::Layout TokenField::layoutForWidth(double width) const
{
    Layout layout;
    double line = lineHeight();
    // Keeps the right edge from falling left of the inset when the width is tiny, so item widths
    // do not become negative.
    double right = std::max(width - tokenFieldInset, tokenFieldInset);
    Point next { tokenFieldInset, tokenFieldInset };
    double widest = 0;
    auto place = [&](double itemWidth) {
        // The first item of a line does not wrap; if too wide, it is cut to the line. At width 100
        // the right edge is 96: chips of 40, 40 and 30 start at 4, 48 and, since 92 + 30 passes
        // 96, at 4 on the next line.
        if (next.x > tokenFieldInset && next.x + itemWidth > right) {
            next.x = tokenFieldInset;
            next.y += line + tokenFieldSpacing;
        }
        Rect frame { next, { std::min(itemWidth, right - next.x), line } };
        next.x += frame.size.width + tokenFieldSpacing;
        widest = std::max(widest, frame.origin.x + frame.size.width);
        return frame;
    };
    for (const Token& token : m_tokens)
        layout.chips.push_back(place(std::ceil(TextLayout(token.title, font()).size().width) + 2 * tokenChipPadding));
    if (!m_textField->isHidden()) {
        layout.entry = place(tokenEntryMinimumWidth);
        // Placed with its minimum width to decide the line, then stretched to the right edge. The
        // field then needs the full width; with the entry hidden, the widest line of chips counts.
        layout.entry.size.width = std::max(right - layout.entry.origin.x, 0.0);
        widest = right;
    }
    layout.size = { widest + tokenFieldInset, next.y + line + tokenFieldInset };
    return layout;
}

Size TokenField::sizeThatFits(Size size) const
{
    return layoutForWidth(size.width).size;
}

void TokenField::layoutSubviews()
{
    Layout layout = layoutForWidth(bounds().size.width);
    for (size_t index = 0; index < m_chips.size(); ++index) {
        // Relies on one chip per token, as layout.chips has one frame per token.
        m_chips[index]->setFrame(layout.chips[index]);
        m_chips[index]->setCornerRadius(layout.chips[index].size.height / 2);
    }
    if (!m_textField->isHidden())
        m_textField->setFrame(layout.entry);
}

void TokenField::tapped(Point point)
{
    for (size_t index = 0; index < m_chips.size(); ++index) {
        Label& chip = *m_chips[index];
        if (!chip.pointInside(chip.convertPointFromView(point, this)))
            continue;
        // A tap on the one selected token asks to edit it. A tap on a chip within a wider
        // selection narrows the selection to that chip.
        if (isTokenSelected(index) && m_tokenSelection->length == 1) {
            if (m_delegate)
                m_delegate->requestToEditToken(*this, index);
            return;
        }
        m_textField->becomeFirstResponder();
        setSelectedRange({ index, 1 });
        return;
    }
    // A tap beside the chips goes to the entry without setting a selection here.
    m_textField->becomeFirstResponder();
}

} // namespace Orvex
