/*
 * Drives a real variable keyboard attached to a text field and a fake screen. A test types into
 * the field or hands the keyboard a key's text, then looks at the field, the caret, the keys on
 * offer and the popups the screen was asked for. What the screen answers is set before typing,
 * because a text change is what makes the keyboard ask again. Popups that open by themselves
 * depend on a virtual clock, so those tests advance it and run the loop once.
 */
#include "forms/KPKeyboardButton.h"
#include "forms/KPKeyboardCell.h"
#include "forms/KPSupplementalKeyboardRow.h"
#include "forms/KPVariableKeyboard.h"
#include "KeyboardTestSupport.h"
#include "forms/KPVariableKeyboardFilter.h"
#include "loop/RunLoop.h"
#include "model/KPVariableClass.h"
#include "runtime/Array.h"
#include "runtime/ClassInfo.h"
#include "runtime/Exception.h"
#include "support/VirtualClock.h"
#include "ui/TextField.h"
#include <gtest/gtest.h>

using namespace Orvex;
namespace Filter = KPVariableKeyboardFilter;

namespace {

class VariableKeyboardTest : public testing::Test {
protected:
    void SetUp() override
    {
        keyboard->setFrame({ {}, { 375, KPSupplementalKeyboard::firstRowHeight } });
        keyboard->setTableViewEditor(&editor);
        keyboard->setTextComponent(field);
        keyboard->setItems({ Value(String("name")), Value(String("list.count")), Value(String("list")), Value(String("a:x")) });
    }
    // The keyboard refers to the editor member by address, so the link is cut while that member is
    // still alive.
    void TearDown() override { keyboard->setTableViewEditor(nullptr); }

    // Sets the text and caret before reporting the change, since the keyboard reads both from the
    // field. Without a caret it goes to the end, counted in UTF-16 units.
    void type(const String& text, std::optional<size_t> caret = std::nullopt)
    {
        field->setText(text);
        field->setSelectedRange({ caret ? *caret : text.length(), 0 });
        keyboard->textChanged();
    }
    // Command prefixes are removed but the shift arrow of the group keys stays, so the expected
    // strings have to include it.
    std::string keys() const
    {
        std::string text;
        for (auto& item : keyboard->items())
            text += (text.empty() ? "" : " ") + Filter::removeCommandVariablePrefix(item.description()).utf8();
        return text;
    }
    std::string fieldText() const { return field->text().utf8(); }

    // Declared first, so the virtual time is in place before the keyboard is made and is taken
    // down after it.
    OrvexTest::VirtualClock clock { Date(800000000) };
    OrvexTest::FakeKeyboardEditor editor;
    RefPtr<KPVariableKeyboard> keyboard = make<KPVariableKeyboard>();
    RefPtr<TextField> field = make<TextField>();
};

} // namespace

TEST_F(VariableKeyboardTest, ListsDistinctRootNamesAndStartsInAutomaticMode)
{
    // Four items give three names: "list.count" is reduced to its root "list", which the next item
    // repeats, and the order of first appearance is kept.
    EXPECT_EQ(keyboard->allItems(), (std::vector<String> { "name", "list", "a:x" }));
    EXPECT_EQ(keyboard->keyboardType(), KPVariableKeyboardType::Automatic);
    EXPECT_EQ(keys(), "(A) name list a:x");
    EXPECT_EQ(field->inputAccessoryView(), keyboard);
}

TEST_F(VariableKeyboardTest, TappingInAMacroField)
{
    // Set before typing, so that the text change already finds a macro field.
    editor.type = KPVariableKeyboardType::Macro;
    // The caret ends behind the inserted text. From 3 in "Hi ", the reference "$(name)" adds seven
    // units and gives 10, while the bare name adds four and gives 7. After an emoji the start is
    // 2, because the emoji takes two units, and the end is 9.
    struct TapCase {
        const char* title;
        std::u16string text;
        size_t caret;
        bool longTap;
        std::u16string expected;
        size_t expectedCaret;
    } cases[] {
        { "outside a reference: a reference", u"Hi ", 3, false, u"Hi $(name)", 10 },
        { "a long tap: the bare name", u"Hi ", 3, true, u"Hi name", 7 },
        { "inside a reference: the bare name", u"Hi $(", 5, false, u"Hi $(name", 9 },
        { "after an emoji, in UTF-16 units", u"\U0001F600!", 2, false, u"\U0001F600$(name)!", 9 },
        { "after a combining mark", u"e\u0301", 2, false, u"e\u0301$(name)", 9 },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.title);
        type(String(test.text), test.caret);
        keyboard->setTextComponentText("name", test.longTap);
        EXPECT_EQ(field->text(), String(test.expected));
        EXPECT_EQ(field->selectedRange(), (TextRange { test.expectedCaret, 0 }));
    }
}

TEST_F(VariableKeyboardTest, TappingInAVariablesField)
{
    // The letters before the caret begin the tapped name, so they are replaced; plain insertion
    // would give "naname".
    type("na");
    keyboard->setTextComponentText("name", false);
    EXPECT_EQ(fieldText(), "name"); // the partly typed name is completed

    // A blank stands before the caret, so there is no begun name to replace and the tapped one is
    // simply inserted.
    type("x + ", 4);
    keyboard->setTextComponentText("list", false);
    EXPECT_EQ(fieldText(), "x + list");

    field->setText("abc");
    // One unit from position 1 selects the "b". The tap replaces the selection and leaves the "a"
    // and "c" around it. The field is changed without telling the keyboard, so the selection has
    // to be read at the time of the tap.
    field->setSelectedRange({ 1, 1 });
    keyboard->setTextComponentText("name", false);
    // The two literals join to "anamec".
    EXPECT_EQ(fieldText(), "aname" "c");
}

TEST_F(VariableKeyboardTest, CommandKeysEditTheText)
{
    // The caret shows where typing goes on. "list" becomes "list[]" with the caret at 5, between
    // the brackets. Going back in "$(list)" moves it from 7 to 6, in front of the closing bracket,
    // and the variant that adds a property puts a dot there and stops behind it, at 7. A command
    // that does not fit the field's type leaves text and caret as they were.
    struct CommandCase {
        const char* title;
        int64_t type;
        const char16_t* command;
        std::u16string text;
        std::u16string expected;
        size_t expectedCaret;
    } cases[] {
        { "index in Variables", KPVariableKeyboardType::Variables, Filter::Command::index, u"list", u"list[]", 5 },
        { "index in Macro", KPVariableKeyboardType::Macro, Filter::Command::index, u"$(list", u"$(list[]", 7 },
        { "property", KPVariableKeyboardType::Variables, Filter::Command::property, u"list", u"list.", 5 },
        { "type delimiter", KPVariableKeyboardType::Variables, Filter::Command::typeDelimiter, u"x", u"x::", 3 },
        { "no type delimiter in Macro", KPVariableKeyboardType::Macro, Filter::Command::typeDelimiter, u"x", u"x", 1 },
        { "back", KPVariableKeyboardType::Macro, Filter::Command::back, u"$(list)", u"$(list)", 6 },
        { "back adding a property", KPVariableKeyboardType::Macro, Filter::Command::backAddingProperty, u"$(list)",
            u"$(list.)", 7 },
        { "no back in Variables", KPVariableKeyboardType::Variables, Filter::Command::back, u"(x)", u"(x)", 3 },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.title);
        editor.type = test.type;
        type(String(test.text));
        keyboard->setTextComponentText(Filter::prefixedCommandVariable(String(test.command)), false);
        EXPECT_EQ(field->text(), String(test.expected));
        EXPECT_EQ(field->selectedRange().location, test.expectedCaret);
    }
}

TEST_F(VariableKeyboardTest, TheSwitchKeyCyclesModes)
{
    type("");
    EXPECT_EQ(keys(), "(A) name list a:x");
    // Each pair holds the key that is tapped and the one that must replace it, and the modes list
    // what is active after each tap. The first step taps "(A)", enters Macro and shows "$()"; the
    // third returns to Automatic, which closes the circle.
    const char* cycle[][2] { { "(A)", "$()" }, { "$()", "(V)" }, { "(V)", "(A)" } };
    int64_t modes[] { KPVariableKeyboardType::Macro, KPVariableKeyboardType::Variables, KPVariableKeyboardType::Automatic };
    for (size_t step = 0; step < 3; ++step) {
        keyboard->setTextComponentText(Filter::prefixedCommandVariable(cycle[step][0]), false);
        EXPECT_EQ(keyboard->keyboardType(), modes[step]);
        // The switch key is expected in front of all others, so the first item is enough to look
        // at.
        EXPECT_EQ(Filter::removeCommandVariablePrefix(keyboard->items()[0].description()).utf8(), cycle[step][1]);
    }

    editor.allowSwitch = false;
    // The field is attached again and retyped after the screen's answer changed, so that the keys
    // are rebuilt without the switch key.
    keyboard->setTextComponent(field);
    type("");
    EXPECT_EQ(keys(), "name list a:x");
    // A switch command is refused even when it is sent directly, not just hidden from the keys.
    EXPECT_FALSE(keyboard->switchKeyboardType(Filter::prefixedCommandVariable("(A)")));
}

TEST_F(VariableKeyboardTest, PopupsOpenHalfASecondAfterTyping)
{
    // The fake screen knows six properties for "list", enough to fold them into one key, and only
    // such a group key has a popup to open.
    type("list.");
    EXPECT_EQ(keys(), "? Properties \u21E7\uFE0E");
    EXPECT_EQ(keyboard->variable(), "list");
    EXPECT_TRUE(editor.popups.empty());
    // Moves the virtual time past the half second; the timer itself fires only when the loop runs
    // next.
    Clock::advance(std::chrono::duration<double>(0.6));
    RunLoop::main().runOnce();
    ASSERT_EQ(editor.popups.size(), 1u);
    EXPECT_EQ(editor.popups[0].variables.size(), 6u);
    ASSERT_TRUE(editor.popups[0].variableClass);
    // The timer leaves the same trace as a tap: the path names the Properties key, which is
    // second, behind the help key.
    EXPECT_EQ(keyboard->tapIndexPath(), (IndexPath { 0, 1 }));

    // A caret move shows the same keys without opening anything.
    keyboard->caretPositionChanged();
    Clock::advance(std::chrono::duration<double>(0.6));
    RunLoop::main().runOnce();
    EXPECT_EQ(editor.popups.size(), 1u);

    type("x::");
    EXPECT_EQ(keys(), "(A) Type \u21E7\uFE0E");
    Clock::advance(std::chrono::duration<double>(0.6));
    RunLoop::main().runOnce();
    ASSERT_EQ(editor.chooserClasses.size(), 1u);
    // For a new type the chooser starts from the class the screen reports for the field, which the
    // fake gives as a number.
    EXPECT_EQ(editor.chooserClasses[0]->elementClass(), &Classes::NSNumber());

    // A key filtered away before the timer fires opens nothing.
    type("list.");
    type("l");
    // Both texts were typed before the clock moved, so the first timer was still pending when its
    // key vanished. The count stays at the one popup opened earlier.
    Clock::advance(std::chrono::duration<double>(0.6));
    RunLoop::main().runOnce();
    EXPECT_EQ(editor.popups.size(), 1u);
}

TEST_F(VariableKeyboardTest, GroupKeysOpenTheirScope)
{
    keyboard->setItems({ Value(String("a:1")), Value(String("a:2")), Value(String("a:3")), Value(String("x")) });
    type("");
    EXPECT_EQ(keys(), "(A) Action \u21E7\uFE0E x");
    // No real tap happens here, so the path of the group key is set by hand before its text is
    // passed on.
    keyboard->setTapIndexPath(IndexPath { 0, 1 });
    keyboard->setTextComponentText(keyboard->items()[1].description(), false);
    ASSERT_EQ(editor.popups.size(), 1u);
    EXPECT_EQ(editor.popups[0].prefix, "a");
    EXPECT_EQ(editor.popups[0].title, "Action");
    // The popup gets all four names, "x" included, together with the prefix "a"; narrowing them to
    // the scope is left to the popup.
    EXPECT_EQ(editor.popups[0].variables.size(), 4u);
}

TEST_F(VariableKeyboardTest, AFailingScreenLeavesTheKeysAsTheyWere)
{
    type("li");
    std::string before = keys();
    // The exception is thrown while the text change is handled and must not get out of it. "list"
    // would normally add an index key that "li" does not have, so unchanged keys show that the
    // update was given up.
    editor.throwOnType = true;
    type("list");
    EXPECT_EQ(keys(), before);
}

TEST_F(VariableKeyboardTest, ASubstituteClassIsAskedForOnce)
{
    editor.substitutes = true;
    // Attaching the keyboard may already have asked, so the count starts anew here. The fake knows
    // "guess" only at the second question: one fruitless try plus one after the substitute class
    // makes 2, and a higher number would mean asking again needlessly.
    editor.propertyQuestions = 0;
    String variable;
    RefPtr<KPVariableClass> type;
    auto properties = keyboard->variableProperties("guess.", &variable, &type);
    EXPECT_EQ(editor.propertyQuestions, 2);
    EXPECT_EQ(properties.size(), 6u);
    ASSERT_TRUE(type);
    EXPECT_EQ(variable, "guess");
}

TEST_F(VariableKeyboardTest, KeyColoursByScopeAndKind)
{
    // Each item has a red, green and blue triple for each style. Scopes differ in the light style,
    // where "s:clipboard" shares its blue with the System group key; in the dark style nearly all
    // keys fall back to the same grey.
    struct ColourCase {
        String item;
        double light[3];
        double dark[3];
    } cases[] {
        { Filter::prefixedCommandVariable(Filter::Command::help), { 0.5, 1, 0.5 }, { 0.1, 0.5, 0.1 } },
        { Filter::prefixedCommandVariable(Filter::Command::system), { 0.7, 0.7, 1 }, { 0.23, 0.23, 0.23 } },
        { "s:clipboard", { 0.7, 0.7, 1 }, { 0.23, 0.23, 0.23 } },
        { "a__count", { 1, 1, 0.7 }, { 0.23, 0.23, 0.23 } },
        { "f:shared", { 1, 0.7, 1 }, { 0.23, 0.23, 0.23 } },
        { Filter::prefixedCommandVariable(Filter::Command::runtime), { 1, 1, 1 }, { 0.23, 0.23, 0.23 } },
        { Filter::prefixedCommandVariable(Filter::Command::properties), { 1, 1, 1 }, { 0.23, 0.23, 0.3 } },
        { Filter::prefixedCommandVariable(Filter::Command::typeDelimiter), { 168 / 255.0, 179 / 255.0, 188 / 255.0 }, { 0.38, 0.38, 0.38 } },
        { "$current", { 0xF0 / 255.0, 0xF0 / 255.0, 0xF0 / 255.0 }, { 0.23, 0.23, 0.23 } },
        { "plain", { 1, 1, 1 }, { 0.23, 0.23, 0.23 } },
    };
    for (InterfaceStyle style : { InterfaceStyle::Light, InterfaceStyle::Dark }) {
        // The style has to be set before the button is, because the expected colour depends on the
        // style in force at that moment.
        Appearance::setCurrentInterfaceStyle(style);
        for (auto& test : cases) {
            SCOPED_TRACE(test.item.utf8() + (style == InterfaceStyle::Dark ? " dark" : " light"));
            // Calling the base class directly makes this one item the only key; the keyboard's own
            // version would filter the list and could add or fold keys.
            keyboard->KPSupplementalKeyboard::setItems({ Value(test.item) });
            auto& cell = keyboard->measuringCell();
            // One cell serves all cases, so it is reset to keep the previous key's look from
            // carrying over.
            cell.reset();
            keyboard->setupButton(cell.button(), { 0, 0 }, keyboard->firstKeyboardRow());
            auto background = cell.button().backgroundColor();
            const double* expected = style == InterfaceStyle::Dark ? test.dark : test.light;
            EXPECT_NEAR(background->red(), expected[0], 1e-3);
            EXPECT_NEAR(background->green(), expected[1], 1e-3);
            EXPECT_NEAR(background->blue(), expected[2], 1e-3);
        }
    }
    // The style is shared by the whole process, so it is put back for the tests that run
    // afterwards.
    Appearance::setCurrentInterfaceStyle(InterfaceStyle::Light);
}

TEST_F(VariableKeyboardTest, TheHelpKeyOpensTheTypeChooserWhenTheTypeIsUnknown)
{
    // The fake reports a root for this name but no class, which leaves the keyboard with a
    // variable and no type.
    type("mystery");
    EXPECT_FALSE(keyboard->variableType());
    keyboard->setTextComponentText(Filter::prefixedCommandVariable(Filter::Command::help), false);
    ASSERT_EQ(editor.chooserClasses.size(), 1u);
    // Asking for help on an unknown type starts the chooser at the text class, not at the number
    // class that the screen reports for the field.
    EXPECT_EQ(editor.chooserClasses[0]->elementClass(), &Classes::NSString());

    // A long tap with a class the screen can stand in for asks for the type too.
    type("list");
    ASSERT_TRUE(keyboard->variableType());
    editor.substitutes = true;
    keyboard->setTextComponentText(Filter::prefixedCommandVariable(Filter::Command::help), true);
    ASSERT_EQ(editor.chooserClasses.size(), 2u);
    // The chooser is given the known class of "list", with its array; the substitute from the fake
    // screen has no collection class and would fail here.
    EXPECT_EQ(editor.chooserClasses[1]->collectionClass(), &Array::staticClass());
}
