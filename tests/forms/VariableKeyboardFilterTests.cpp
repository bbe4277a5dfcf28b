/*
 * Checks which keys the variable keyboard offers for a given text, caret and set of names, without
 * building a keyboard. The tests fill an input, run the filter against a small fake screen and
 * compare the resulting keys as one string, so order counts as well as content. The same result
 * also carries the variable found before the caret and the wishes to open a popup. The last test
 * calls the text helpers directly.
 */
#include "forms/KPVariableKeyboardEditor.h"
#include "forms/KPVariableKeyboardFilter.h"
#include "model/KPVariableClass.h"
#include "runtime/Array.h"
#include "runtime/ClassInfo.h"
#include <gtest/gtest.h>
#include <map>

using namespace Orvex;
namespace Filter = KPVariableKeyboardFilter;

namespace {

// A screen with a fixed type that knows the properties of a few variables.
class FilterTestScreen final : public Filter::Screen {
public:
    int64_t type { KPVariableKeyboardType::Variables };
    int propertyQuestions { 0 };

    int64_t keyboardType(const String&, const String&) override { return type; }
    std::vector<String> variableProperties(const String& text, String* variable, RefPtr<KPVariableClass>* variableType) override
    {
        ++propertyQuestions;
        std::string root = text.utf8();
        // One final dot is dropped, so "list." and "list" get the same answer. Nothing else is
        // parsed here: for "x = list." the filter itself has to cut the text down to the name.
        if (!root.empty() && root.back() == '.')
            root.pop_back();
        if (root == "list") {
            *variable = "list";
            *variableType = make<KPVariableClass>(&Array::staticClass(), &Classes::NSString());
            return { "count", "first", "last" };
        }
        // Six properties against the three of "list" put the two names on different sides of the
        // limit at which properties fold into one key.
        if (root == "name") {
            *variable = "name";
            *variableType = make<KPVariableClass>(nullptr, &Classes::NSString());
            return { "length", "lowercase", "uppercase", "trimmed", "words", "lines" };
        }
        // Both outputs stay unset for an unknown name, so a variable name in the filter's result
        // then comes from the filter and not from this screen.
        return {};
    }
};

// Commands as "#key", the group keys without their arrow, names as they are, blank-separated.
std::string shown(const std::vector<String>& items)
{
    std::string text;
    for (auto& item : items) {
        std::string key = Filter::removeCommandVariablePrefix(item).utf8();
        if (Filter::isCommand(item)) {
            key = "#" + key;
            // Only the shift arrow of the group keys is cut off, along with what follows it. The
            // back keys keep their left arrow, which is why it appears in the expected strings.
            size_t arrow = key.find(" \u21E7\uFE0E");
            if (arrow != std::string::npos)
                key.erase(arrow);
        }
        text += (text.empty() ? "" : " ") + key;
    }
    return text;
}

// One call of the filter and the keys it should give. The type is what the screen answers, the
// mode is what the keyboard is switched to; in Automatic mode the screen's type decides, as the
// macro rows show.
struct FilterCase {
    const char* title;
    // Kept in UTF-16 because the caret counts UTF-16 units: an emoji such as U+1F600 takes two, so
    // a caret of 2 stands right behind it.
    std::u16string text;
    size_t caret;
    std::vector<String> variables;
    int64_t type;
    int64_t mode;
    bool allowSwitch;
    const char* expected;
};

// Two plain names and one in each of two scopes stay below the folding limits, so the text cases
// show them unfolded and differ only in their command keys.
const std::vector<String> fewNames { "a", "b", "a:x", "s:clipboard" };

} // namespace

TEST(VariableKeyboardFilter, KeysForTextAndCaret)
{
    // The largest size_t cannot be a real caret in these short texts, so it can mark "behind the
    // last unit" and is replaced by the text's length in the loop.
    constexpr size_t atEnd = static_cast<size_t>(-1);
    constexpr int64_t V = KPVariableKeyboardType::Variables;
    constexpr int64_t M = KPVariableKeyboardType::Macro;
    constexpr int64_t A = KPVariableKeyboardType::Automatic;
    // Command keys come before the names, which keep their given order. For "$(b)" the caret is
    // behind the closing bracket, so two back keys lead and the names follow; for "$(b" the
    // reference is still open, so only help and property remain. A bar or an opening square
    // bracket inside the reference starts a new name, and the list returns. The folding rows at
    // the end use an empty text, so nothing but the names affects their result.
    const std::vector<FilterCase> cases {
        { "empty field: the list and the switch key", u"", 0, fewNames, V, A, true, "#(A) a b a:x s:clipboard" },
        { "empty field without switching", u"", 0, fewNames, V, A, false, "a b a:x s:clipboard" },
        { "a name: help, property, type delimiter", u"b", atEnd, fewNames, V, A, true, "#(A) #? #. #:: a b a:x s:clipboard" },
        { "a collection gets the index key", u"list", atEnd, fewNames, V, A, false, "#? #. #[ ] #:: a b a:x s:clipboard" },
        { "after an index no property keys", u"list[0]", atEnd, fewNames, V, V, false, "#:: a b a:x s:clipboard" },
        { "properties after a dot, no switch key", u"list.", atEnd, fewNames, V, A, true, "#? count first last" },
        { "more properties than the threshold collapse", u"name.", atEnd, fewNames, V, V, false, "#? #Properties" },
        { "a type after ::", u"x::", atEnd, fewNames, V, A, true, "#(A) #Type" },
        { "a second :: is not offered", u"x::String, y", atEnd, fewNames, V, V, false, "#? #. #:: a b a:x s:clipboard" },
        { "a read-only name takes no types", u"b", atEnd, fewNames, KPVariableKeyboardType::ReadVariable, A, false,
            "#? #. a b a:x s:clipboard" },
        { "type declarations list no variables", u"x", atEnd, fewNames, KPVariableKeyboardType::TypeDeclarations, A, false, "#::" },
        { "other types show nothing", u"x", atEnd, fewNames, KPVariableKeyboardType::KeyActions, A, true, "" },
        { "macro text outside a reference", u"Hello ", atEnd, fewNames, M, A, false, "a b a:x s:clipboard" },
        { "macro: inside a reference no variables", u"Hi $(", atEnd, fewNames, M, A, false, "" },
        { "macro: a name inside a reference", u"Hi $(b", atEnd, fewNames, M, A, false, "#? #." },
        { "macro: after a choice bar", u"Hi $(b|", atEnd, fewNames, M, A, false, "a b a:x s:clipboard" },
        { "macro: after an opening bracket", u"Hi $(list[", atEnd, fewNames, M, A, false, "a b a:x s:clipboard" },
        { "macro: properties inside a reference", u"$(list.", atEnd, fewNames, M, A, false, "#? count first last" },
        { "macro: a dot outside a reference lists names", u"End.", atEnd, fewNames, M, A, false, "a b a:x s:clipboard" },
        { "after a reference: both back keys", u"$(b)", atEnd, fewNames, M, A, false, "#) \u2190 #.) \u2190 a b a:x s:clipboard" },
        { "a reference ending in a dot: one back key", u"$(b.)", atEnd, fewNames, M, M, false, "#) \u2190 a b a:x s:clipboard" },
        { "the caret inside the text", u"b c", 1, fewNames, V, V, false, "#? #. #:: a b a:x s:clipboard" },
        { "an emoji before the caret is no name", u"x\U0001F600", atEnd, fewNames, V, V, false, "#:: a b a:x s:clipboard" },
        { "the caret after an emoji amid text", u"\U0001F600 b", 2, fewNames, V, V, false, "#:: a b a:x s:clipboard" },
        { "a combining mark ends a name", u"cafe\u0301", atEnd, fewNames, V, V, false, "#? #. #:: a b a:x s:clipboard" },
        { "six unscoped names collapse", u"", 0, { "a", "b", "c", "d", "e", "f", "s:x" }, V, V, false, "#Runtime s:x" },
        { "five stay", u"", 0, { "a", "b", "c", "d", "e" }, V, V, false, "a b c d e" },
        { "three action names collapse where the first was", u"", 0, { "x", "a:1", "y", "a:2", "a__3" }, V, V, false,
            "x #Action y" },
        { "two family names stay, three system names collapse", u"", 0, { "f:1", "f:2", "s:1", "s:2", "s:3" }, V, V, false,
            "f:1 f:2 #System" },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.title);
        // A new screen for each case keeps the type set for one row from leaking into the next.
        FilterTestScreen screen;
        screen.type = test.type;
        Filter::Input input;
        input.text = String(test.text);
        // The size counts char16_t units, so the end of "x" plus an emoji is 3, not 2.
        input.caret = test.caret == atEnd ? test.text.size() : test.caret;
        // The input holds a pointer to the names, so the vector has to outlive the call; here it
        // belongs to the table.
        input.variables = &test.variables;
        input.mode = test.mode;
        input.allowSwitchKeyboardType = test.allowSwitch;
        EXPECT_EQ(shown(Filter::filter(input, screen).items), test.expected);
    }
}

TEST(VariableKeyboardFilter, PopupStyleSetsTheThresholds)
{
    // Six plain names, three action names and one system name. Style 0 with popovers folds the
    // first two groups and leaves the single "s:1"; style 1 folds even that one; style 2 leaves
    // all ten as keys, and so does style 0 when popovers are off.
    std::vector<String> names { "a", "b", "c", "d", "e", "f", "a:1", "a:2", "a:3", "s:1" };
    struct StyleCase {
        int64_t style;
        bool usePopover;
        const char* expected;
    } cases[] {
        { 0, true, "#Runtime #Action s:1" },
        { 2, true, "a b c d e f a:1 a:2 a:3 s:1" },
        { 1, true, "#Runtime #Action #System" },
        { 0, false, "a b c d e f a:1 a:2 a:3 s:1" },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.style);
        FilterTestScreen screen;
        Filter::Input input;
        input.variables = &names;
        input.mode = KPVariableKeyboardType::Variables;
        input.popupStyle = test.style;
        input.usePopover = test.usePopover;
        EXPECT_EQ(shown(Filter::filter(input, screen).items), test.expected);
    }
}

// The filter starts no timer itself; it reports in two flags that one is wanted. A flag needs
// typed text, popovers and a group key to open: "name." has six properties and folds them, so it
// qualifies, while a mere caret move over the same text does not.
TEST(VariableKeyboardFilter, PopupsOpenByThemselvesOnlyAfterTyping)
{
    std::vector<String> names { "name" };
    struct TimerCase {
        const char* text;
        bool textChanged;
        bool usePopover;
        bool properties;
        bool types;
    } cases[] {
        { "name.", true, true, true, false },
        { "name.", false, true, false, false },
        { "name.", true, false, false, false },
        { "list.", true, true, false, false }, // three properties stay keys
        { "x::", true, true, false, true },
        { "x::", false, true, false, false },
    };
    for (auto& test : cases) {
        // The trace names the text and its cause, since the same text occurs in several rows; the
        // popover setting is not part of it.
        SCOPED_TRACE(std::string(test.text) + (test.textChanged ? " typed" : " caret moved"));
        FilterTestScreen screen;
        Filter::Input input;
        input.text = test.text;
        input.caret = input.text.length();
        input.variables = &names;
        input.mode = KPVariableKeyboardType::Variables;
        input.textChanged = test.textChanged;
        input.usePopover = test.usePopover;
        Filter::Result result = Filter::filter(input, screen);
        EXPECT_EQ(result.startPropertiesPopupTimer, test.properties);
        EXPECT_EQ(result.startTypesPopupTimer, test.types);
    }
}

// Follows what the result says about the name at the caret, which is reported even when no
// properties are listed.
TEST(VariableKeyboardFilter, RemembersTheVariableBeforeTheCaret)
{
    FilterTestScreen screen;
    std::vector<String> names;
    Filter::Input input;
    input.variables = &names;
    input.mode = KPVariableKeyboardType::Variables;

    // Two names are in the text, but the one touching the caret counts: "list" is reported and "x"
    // is passed over.
    input.text = "x = list.";
    input.caret = input.text.length();
    Filter::Result properties = Filter::filter(input, screen);
    EXPECT_EQ(properties.variable, "list");
    ASSERT_TRUE(properties.variableType);
    EXPECT_EQ(properties.variableType->collectionClass(), &Array::staticClass());
    EXPECT_TRUE(properties.listsProperties);
    EXPECT_EQ(properties.properties.size(), 3u);

    input.text = "unknown ";
    // "unknown" has seven letters, so the caret stands between the name and the blank, and the
    // name still touches it.
    input.caret = 7;
    Filter::Result unknown = Filter::filter(input, screen);
    EXPECT_EQ(unknown.variable, "unknown");
    EXPECT_FALSE(unknown.variableType);
    EXPECT_FALSE(unknown.listsProperties);

    input.text = "";
    input.caret = 0;
    // With no text there is no name to report, which the flag tells apart from a name whose type
    // is unknown.
    EXPECT_FALSE(Filter::filter(input, screen).foundVariable);
}

TEST(VariableKeyboardFilter, TextTests)
{
    // The helpers get only the text, with the caret taken to be at its end. A reference counts as
    // open while its "$(" has no closing bracket, and a closing bracket alone opens nothing.
    EXPECT_TRUE(Filter::isCaretInMacro(u"a $(b"));
    EXPECT_FALSE(Filter::isCaretInMacro(u"a $(b) c"));
    EXPECT_FALSE(Filter::isCaretInMacro(u"a ) b"));
    EXPECT_TRUE(Filter::isCaretAtChoiceVariableStart(u"$(a|"));
    EXPECT_FALSE(Filter::isCaretAtChoiceVariableStart(u"a|"));
    // Only the part behind the last comma matters: "a" already has a type, yet "b" may still take
    // one. In the next two lines that part has its delimiter already, or is blank and has no name
    // to give a type to.
    EXPECT_TRUE(Filter::canInsertVariableTypeDelimiter(u"a::Number, b"));
    EXPECT_FALSE(Filter::canInsertVariableTypeDelimiter(u"a, b::"));
    EXPECT_FALSE(Filter::canInsertVariableTypeDelimiter(u"a,  "));
    // The plus sign makes an expression, whereas the underscore is part of a name.
    EXPECT_TRUE(Filter::isExpression(u"a+b"));
    EXPECT_FALSE(Filter::isExpression(u"a_b"));
    // Leading blanks are skipped, the scope "a:" stays, and the index and property are cut off.
    // Text without a name, such as dots, brackets and blanks, gives a null string.
    EXPECT_EQ(Filter::rootVariable("  a:list[2].name"), "a:list");
    EXPECT_EQ(Filter::rootVariable("$(x.y)"), "x");
    EXPECT_EQ(Filter::rootVariable(". [] "), String());
    // The prefix is removed only where it is present, so plain names pass through unchanged.
    EXPECT_EQ(Filter::removeCommandVariablePrefix("$comm:?"), "?");
    EXPECT_EQ(Filter::removeCommandVariablePrefix("name"), "name");
    EXPECT_EQ(Filter::switchKeyboardTypeCommand(KPVariableKeyboardType::Macro), "$comm:$()");
    // A type the switch key does not cycle through has no command, and a null string says so.
    EXPECT_EQ(Filter::switchKeyboardTypeCommand(KPVariableKeyboardType::KeyActions), String());
    EXPECT_EQ(Filter::keyboardTypeName(KPVariableKeyboardType::Automatic), "Automatic");
}
