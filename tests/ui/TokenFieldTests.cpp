/*
 * Exercises a field that mixes finished tokens with a text entry, through typing, Return,
 * backspace, selection and taps. Typed text is cut at separators, and each non-blank piece goes to
 * the delegate, which returns a token or turns it down. In the field's combined text a token
 * counts as one unit, ahead of the typed text, and selection and deletion work on those positions.
 * A small screen structure builds the window, field and logging delegate for each test.
 */
#include "UITestSupport.h"
#include "ui/Label.h"
#include "ui/ScreenDriver.h"
#include "ui/TextField.h"
#include "ui/TextFieldDelegate.h"
#include "ui/TokenField.h"
#include "ui/TokenFieldDelegate.h"
#include "ui/Window.h"
#include <algorithm>

using namespace Orvex;
using namespace OrvexTest;

namespace {

// Titles recipients by the name before "<", drops those already present, and logs every event.
class RecipientDelegate final : public TokenFieldDelegate {
public:
    std::optional<Token> tokenForText(TokenField& field, const String& text) override
    {
        // Compares the whole text, not the title, so two people with the same name and different
        // addresses would both be accepted.
        auto objects = field.representedObjects();
        if (std::find(objects.begin(), objects.end(), text) != objects.end())
            return std::nullopt;
        int32_t bracket = text.find(u'<');
        return Token { bracket > 0 ? text.substring(0, bracket).trimmed() : text, text };
    }
    void didAddToken(TokenField&, const Token& token) override { log.push_back("add " + token.title.utf8()); }
    void didRemoveToken(TokenField&, const Token& token) override { log.push_back("remove " + token.title.utf8()); }
    void requestToEditToken(TokenField& field, size_t index) override
    {
        log.push_back("edit " + field.tokens()[index].title.utf8());
    }

    std::vector<std::string> log;
};

// Blocks Return in the entry until returns is set, to show that the entry's own delegate is asked
// before a token is made.
class ReturnGate final : public TextFieldDelegate {
public:
    bool shouldReturn(TextField&) override { return returns; }
    bool returns { false };
};

struct TokenScreen {
    RefPtr<Window> window = make<Window>(Rect { {}, { 320, 480 } });
    RefPtr<TokenField> field = make<TokenField>(Rect { { 10, 10 }, { 300, 44 } });
    RecipientDelegate delegate;

    TokenScreen()
    {
        window->setRootViewController(make<ViewController>());
        window->rootViewController()->view()->addSubview(field);
        field->setDelegate(&delegate);
        window->update();
    }
    // The delegate is declared last and destroyed first, so the field must forget it before the
    // members go.
    ~TokenScreen() { field->setDelegate(nullptr); }
    std::vector<String> titles() const
    {
        std::vector<String> titles;
        for (const Token& token : field->tokens())
            titles.push_back(token.title);
        return titles;
    }
};

} // namespace

TEST(TokenFieldTest, SeparatorsAndReturnTurnTypedTextIntoTokens)
{
    TokenScreen screen;
    TokenField& field = *screen.field;
    field.setTokenizingCharacters(";");
    ReturnGate gate;
    field.textField().setDelegate(&gate);
    ScreenDriver driver(screen.window);
    // Inside the field, which spans 10 to 310 across and 10 to 54 down; the tap hands the focus to
    // its entry.
    screen.window->tap({ 100, 30 });
    ASSERT_TRUE(field.textField().isFirstResponder());

    // The keyboard types into the entry; what precedes the last separator becomes tokens.
    driver.type("Ann <ann@example.org>;  ; Bob <bob");
    EXPECT_EQ(screen.titles(), (std::vector<String> { "Ann" }));
    EXPECT_EQ(field.typedText(), String(" Bob <bob"));
    driver.type("@example.org>");
    field.textField().pressReturn();
    EXPECT_EQ(field.typedText(), String(" Bob <bob@example.org>")) << "the entry's delegate refused Return";
    gate.returns = true;
    field.textField().pressReturn();
    // The leading space is gone: a piece is trimmed before it becomes a represented object.
    EXPECT_EQ(field.representedObjects(), (std::vector<String> { "Ann <ann@example.org>", "Bob <bob@example.org>" }));
    EXPECT_TRUE(field.typedText().isEmpty());

    // Pieces the delegate turns down (already present) and blank pieces make no token.
    field.textField().setText("Ann <ann@example.org> ;Cy");
    EXPECT_EQ(field.tokenizeTypedText(), 1u);
    EXPECT_EQ(screen.titles(), (std::vector<String> { "Ann", "Bob", "Cy" }));
    EXPECT_EQ(screen.delegate.log, (std::vector<std::string> { "add Ann", "add Bob", "add Cy" }));
    // Each of the three tokens stands in the text as one object replacement character.
    EXPECT_EQ(field.text(), String(u"\uFFFC\uFFFC\uFFFC"));
    // The gate is destroyed before the screen that owns the field, so it is detached first.
    field.textField().setDelegate(nullptr);
}

TEST(TokenFieldTest, SelectionCountsTokensAsOneUnitAndDeletesThemWhole)
{
    TokenScreen screen;
    TokenField& field = *screen.field;
    field.setTokens({ { "a", "a" }, { "b", "b" } });
    field.textField().setText(u"\U0001F600x");
    EXPECT_EQ(field.text(), String(u"\uFFFC\uFFFC\U0001F600x"));
    // Two tokens, two units for the emoji and one for "x" put the caret at 5.
    EXPECT_EQ(field.selectedRange(), (TextRange { 5, 0 }));

    // A range from a token into the middle of the emoji widens to the whole pair.
    field.setSelectedRange({ 1, 2 });
    EXPECT_EQ(field.selectedRange(), (TextRange { 1, 3 }));
    EXPECT_TRUE(field.isTokenSelected(1));
    EXPECT_FALSE(field.isTokenSelected(0));
    // Replaces the selected token and the emoji together, leaving "a", then "zx" with the caret
    // behind the "z" at 1 + 1.
    field.insertText("z");
    EXPECT_EQ(screen.titles(), (std::vector<String> { "a" }));
    EXPECT_EQ(field.typedText(), String("zx"));
    EXPECT_EQ(field.selectedRange(), (TextRange { 2, 0 }));

    // Backspace: a character, then at the start of the typed text the token before is selected, and
    // only the next backspace removes it.
    field.deleteBackward();
    EXPECT_EQ(field.typedText(), String("x"));
    field.deleteBackward();
    EXPECT_EQ(field.selectedRange(), (TextRange { 0, 1 }));
    EXPECT_EQ(field.tokens().size(), 1u);
    field.deleteBackward();
    EXPECT_TRUE(field.tokens().empty());
    EXPECT_EQ(field.text(), String("x"));
    field.deleteBackward();
    EXPECT_EQ(field.text(), String("x")) << "nothing stands before the caret";
    // Tokens set in bulk are reported like added ones, and a token replaced by typing is reported
    // as removed.
    EXPECT_EQ(screen.delegate.log, (std::vector<std::string> { "add a", "add b", "remove b", "remove a" }));

    // Out of range: clamped to the text.
    field.setSelectedRange({ 7, 3 });
    EXPECT_EQ(field.selectedRange(), (TextRange { 1, 0 }));
}

TEST(TokenFieldTest, ChipsWrapIntoLinesAndTapsSelectThenAskToEdit)
{
    TokenScreen screen;
    TokenField& field = *screen.field;
    // Measured while the field is still empty, as the height of a single line.
    double oneLine = field.sizeThatFits({ 300, 1000 }).height;
    for (const char* name : { "Groceries", "Work", "Holidays", "Someday", "Family", "Garden" })
        field.addToken({ name, name });
    double filled = field.sizeThatFits({ 300, 1000 }).height;
    EXPECT_GT(filled, oneLine);
    EXPECT_GT(field.sizeThatFits({ 150, 1000 }).height, filled) << "a narrower field takes more lines";
    // The frame takes the fitted height first, and the update lays out the chips in it, so the
    // loop checks final positions.
    field.setFrame({ { 10, 10 }, { 300, filled } });
    screen.window->update();
    for (const RefPtr<View>& chip : field.subviews())
        EXPECT_LE(chip->frame().origin.y + chip->frame().size.height, filled) << "every chip inside the fitted height";

    ScreenDriver driver(screen.window);
    ASSERT_TRUE(driver.tapLabel("Work"));
    // "Work" was added second, so it is the token at index 1.
    EXPECT_EQ(field.selectedRange(), (TextRange { 1, 1 }));
    EXPECT_TRUE(field.textField().isFirstResponder());
    // The token is already selected now, which turns the same tap into a request to edit.
    ASSERT_TRUE(driver.tapLabel("Work"));
    EXPECT_EQ(screen.delegate.log.back(), "edit Work");

    // A field that only shows tokens: no entry, no taps, as wide as its chips.
    field.textField().setHidden(true);
    field.setEnabled(false);
    field.textField().resignFirstResponder();
    // Offered far more room than needed, the chips fit on one line, so the height equals that of
    // the empty field.
    Size shown = field.sizeThatFits({ 10000, 10000 });
    EXPECT_LT(shown.width, 10000);
    EXPECT_EQ(shown.height, oneLine);
    // Drops the earlier "edit Work", so any entry found below would come from the tap on the
    // disabled field.
    screen.delegate.log.clear();
    driver.tapLabel("Work");
    EXPECT_TRUE(screen.delegate.log.empty());
    EXPECT_FALSE(field.textField().isFirstResponder());
}
