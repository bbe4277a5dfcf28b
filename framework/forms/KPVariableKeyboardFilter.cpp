/*
 * Turns a text, its caret and the listed names into one ordered row of keys. filter() loads and
 * groups the names, cuts out the word before the caret, and then either swaps the names for that
 * word's properties or puts command keys in front of them. New keys go in at the front, so the
 * last one added shows first. Names and commands share one list of strings, told apart by a prefix
 * on the commands, which is why grouping has to skip items that are already commands. Nothing is
 * kept between calls; what the caller must remember comes back in the result.
 */
#include "forms/KPVariableKeyboardFilter.h"

#include "engine/KPMacroSyntax.h"
#include "forms/KPVariableKeyboardEditor.h"
#include "model/KPVariableClass.h"
#include "text/CharacterSets.h"
#include <algorithm>
#include <array>

using namespace Orvex;

namespace KPVariableKeyboardFilter {

namespace Command {
// The header declares these names extern, and that gives them external linkage; a const at
// namespace scope would otherwise be private to this source. U+FE0E after an arrow asks for its
// plain text form instead of an emoji.
const char16_t* const runtime = u"Runtime \u21E7\uFE0E";
const char16_t* const action = u"Action \u21E7\uFE0E";
const char16_t* const family = u"Family \u21E7\uFE0E";
const char16_t* const system = u"System \u21E7\uFE0E";
const char16_t* const properties = u"Properties \u21E7\uFE0E";
const char16_t* const type = u"Type \u21E7\uFE0E";
const char16_t* const help = u"?";
const char16_t* const collectionHelp = u"[?]";
const char16_t* const property = u".";
const char16_t* const index = u"[ ]";
const char16_t* const typeDelimiter = u"::";
const char16_t* const back = u") \u2190";
const char16_t* const backAddingProperty = u".) \u2190";
} // namespace Command

namespace {

constexpr std::u16string_view commandPrefix = u"$comm:";
// "$(", ")", "|", " ", a tab and "=", the delimiters of a variable name in text.
constexpr std::array<std::u16string_view, 6> nameDelimiters { u"$(", u")", u"|", u" ", u"\t", u"=" };

bool endsWith(std::u16string_view text, std::u16string_view suffix)
{
    // The size test comes first because the subtraction is unsigned and would wrap for a text
    // shorter than the suffix.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The last piece of the text split at every delimiter: what follows the last delimiter.
std::u16string_view lastPiece(std::u16string_view text)
{
    // The last hit of each delimiter is enough, since the furthest end among them wins. For
    // "$(a|b", "$(" ends at 2 and "|" at 4, so the piece is "b". Without a delimiter the whole
    // text is the piece; after a trailing one it is empty.
    size_t start = 0;
    for (auto delimiter : nameDelimiters) {
        size_t found = text.rfind(delimiter);
        if (found != std::u16string_view::npos)
            start = std::max(start, found + delimiter.size());
    }
    return text.substr(start);
}

// Narrows the view without copying, so the result is valid only as long as the text it points
// into.
std::u16string_view trimmedView(std::u16string_view text)
{
    auto isSpace = [](char16_t unit) { return CharacterSets::isWhitespaceOrNewline(unit); };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// Joins a surrogate pair, so that a letter outside the 16-bit range is tested as one character:
// D83D DE00 gives 10000 + F400 + 200 = 1F600 (hex). An unpaired surrogate comes back as its own
// value, and an empty text gives no character.
std::optional<char32_t> lastCharacter(std::u16string_view text)
{
    if (text.empty())
        return std::nullopt;
    char16_t last = text.back();
    if (last >= 0xDC00 && last <= 0xDFFF && text.size() >= 2) {
        char16_t lead = text[text.size() - 2];
        if (lead >= 0xD800 && lead <= 0xDBFF)
            return 0x10000 + ((static_cast<char32_t>(lead) - 0xD800) << 10) + (last - 0xDC00);
    }
    return last;
}

String command(const char16_t* key)
{
    return prefixedCommandVariable(String(key));
}

// Members that match collapse into the key at the first one's place, when there are more than the threshold.
template<typename Matches>
void groupVariables(std::vector<String>& list, const char16_t* key, int64_t threshold, const Matches& matches)
{
    size_t count = 0;
    for (auto& name : list)
        count += matches(name) ? 1 : 0;
    // The count must exceed the threshold: with 2, two names stay as they are and three become one
    // key. A threshold of 0 still adds no key when nothing matches.
    if (static_cast<int64_t>(count) <= threshold)
        return;
    std::vector<String> grouped;
    grouped.reserve(list.size() - count + 1);
    bool keyPlaced = false;
    for (auto& name : list) {
        if (!matches(name)) {
            grouped.push_back(std::move(name));
        } else if (!keyPlaced) {
            grouped.push_back(command(key));
            keyPlaced = true;
        }
    }
    list = std::move(grouped);
}

// Commands are left out of the match because the passes run one after another on the same list,
// and a group key placed by an earlier pass must not count as a name in a later one.
void groupByScope(std::vector<String>& list, KPMacroSyntax::ScopeKind scope, const char16_t* key, int64_t threshold)
{
    groupVariables(list, key, threshold, [scope](const String& name) {
        return !isCommand(name) && KPMacroSyntax::scopeKindOf(name.view()) == scope;
    });
}

void putFirst(std::vector<String>& list, String item)
{
    list.insert(list.begin(), std::move(item));
}

} // namespace

String prefixedCommandVariable(const String& text)
{
    return String(commandPrefix) + text;
}

String removeCommandVariablePrefix(const String& item)
{
    return isCommand(item) ? item.substring(commandPrefix.size()) : item;
}

bool isCommand(const String& item)
{
    return item.view().starts_with(commandPrefix);
}

// filter() passes the bar's own mode, so in Automatic the key reads "(A)" even when the screen has
// picked Macro for the text.
String switchKeyboardTypeCommand(int64_t mode)
{
    switch (mode) {
    case KPVariableKeyboardType::Macro:
        return prefixedCommandVariable("$()");
    case KPVariableKeyboardType::Variables:
        return prefixedCommandVariable("(V)");
    case KPVariableKeyboardType::Automatic:
        return prefixedCommandVariable("(A)");
    default:
        return {};
    }
}

String keyboardTypeName(int64_t mode)
{
    switch (mode) {
    case KPVariableKeyboardType::Macro:
        return "Macro";
    case KPVariableKeyboardType::Variables:
        return "Variables";
    case KPVariableKeyboardType::Automatic:
        return "Automatic";
    default:
        return {};
    }
}

bool isCaretAtPropertyStart(std::u16string_view textBeforeCaret)
{
    return endsWith(textBeforeCaret, u".");
}

bool isCaretInMacro(std::u16string_view textBeforeCaret)
{
    // Only the last "$(" and the last ")" are compared. "$(a) $(b" has them at 5 and 3, so the
    // caret is inside a reference; "$(a) b" has them at 0 and 3, so it is outside.
    size_t open = textBeforeCaret.rfind(u"$(");
    if (open == std::u16string_view::npos)
        return false;
    size_t close = textBeforeCaret.rfind(u')');
    return close == std::u16string_view::npos || open > close;
}

bool isCaretAtChoiceVariableStart(std::u16string_view textBeforeCaret)
{
    return endsWith(textBeforeCaret, u"|") && isCaretInMacro(textBeforeCaret);
}

bool canInsertVariableTypeDelimiter(std::u16string_view text)
{
    // Only the part after the last comma counts, so each declaration in a list can get its own
    // type: "a::T, b" allows the delimiter for b, while "a::T" and "a, " do not.
    size_t comma = text.rfind(u',');
    std::u16string_view last = comma == std::u16string_view::npos ? text : text.substr(comma + 1);
    return last.find(u"::") == std::u16string_view::npos && !trimmedView(last).empty();
}

bool isValidVariableCharacter(char32_t character)
{
    return character == U'_' || CharacterSets::isAlphanumeric(character);
}

bool isExpression(std::u16string_view text)
{
    return text.find_first_of(u" ,.=<>&|!-+/%*[") != std::u16string_view::npos;
}

String rootVariable(const String& name)
{
    std::u16string_view rest = name.view();
    // Each round cuts at the earliest delimiter or bracket and returns the piece before it unless
    // that is blank. "user.name[2]" gives "user" at once; "$(total)" first yields an empty piece,
    // skips two units and then gives "total". A text of delimiters alone, such as "$()", ends in
    // null.
    while (!rest.empty()) {
        size_t end = rest.size();
        size_t skip = 0;
        for (auto delimiter : nameDelimiters) {
            size_t found = rest.find(delimiter);
            if (found < end) {
                end = found;
                skip = delimiter.size();
            }
        }
        size_t bracket = rest.find_first_of(u"[].");
        if (bracket < end) {
            end = bracket;
            skip = 1;
        }
        std::u16string_view piece = trimmedView(rest.substr(0, end));
        if (!piece.empty())
            return String(piece);
        if (end == rest.size())
            break;
        rest.remove_prefix(end + skip);
    }
    return {};
}

int64_t groupThreshold(int64_t popupStyle, int64_t defaultThreshold)
{
    // Style 2 keeps up to 1024 names of a scope as separate keys, style 1 collapses even a single
    // one, and other values use the caller's default.
    if (popupStyle == 2)
        return 1024;
    if (popupStyle == 1)
        return 0;
    return defaultThreshold;
}

Result filter(const Input& input, Screen& screen)
{
    using namespace KPVariableKeyboardType;
    Result result;
    std::u16string_view text = input.text.view();
    std::u16string_view beforeCaret = text.substr(0, std::min(input.caret, text.size()));
    // Automatic is resolved here to the type the screen picks for this text; the other modes apply
    // as they stand.
    int64_t type = input.mode == Automatic ? screen.keyboardType(input.text, input.text) : input.mode;
    bool inMacro = isCaretInMacro(beforeCaret);
    // ReadVariable acts as Variables for names and properties. The type declaration tests below
    // look at the unreduced type instead, which keeps "::" and the type chooser away from it.
    int64_t baseType = type == ReadVariable ? Variables : type;
    bool offersProperties = baseType == Variables || (baseType == Macro && inMacro);

    // A reference into the result, so every change to the list below is already part of what gets
    // returned, also on the early return.
    std::vector<String>& list = result.items;
    if ((baseType == Variables || baseType == Macro) && input.variables)
        list = *input.variables;
    if (input.usePopover) {
        using KPMacroSyntax::ScopeKind;
        // By default unprefixed names collapse from the sixth on and the other scopes from the
        // third. Without popovers there is no grouping, as the hidden names could not be reached
        // through the key.
        groupByScope(list, ScopeKind::Unprefixed, Command::runtime, groupThreshold(input.popupStyle, 5));
        groupByScope(list, ScopeKind::Local, Command::action, groupThreshold(input.popupStyle, 2));
        groupByScope(list, ScopeKind::Family, Command::family, groupThreshold(input.popupStyle, 2));
        groupByScope(list, ScopeKind::System, Command::system, groupThreshold(input.popupStyle, 2));
    }

    // With no text there is no word to examine: the grouped names are returned as they are, and
    // foundVariable stays false so that the caller keeps its previous variable.
    if (text.empty()) {
        if (input.allowSwitchKeyboardType)
            putFirst(list, switchKeyboardTypeCommand(input.mode));
        return result;
    }

    result.foundVariable = true;
    // For "x = $(user.na" this is "user.na": the dot is not a name delimiter, so a whole property
    // path stays together for the screen to resolve.
    std::u16string_view word = trimmedView(lastPiece(beforeCaret));
    std::optional<char32_t> last = lastCharacter(word);
    bool endsLikeName = last && (isValidVariableCharacter(*last) || *last == U'.');
    String wordText(word);
    String variable;
    RefPtr<KPVariableClass> variableType;

    if (isCaretAtPropertyStart(beforeCaret) && offersProperties) {
        result.listsProperties = true;
        // The screen leaves the out-arguments alone when it knows nothing, so both are still null
        // then; the tests on the class and the final choice of the variable rely on that.
        result.properties = screen.variableProperties(wordText, &variable, &variableType);
        list = result.properties;
        if (input.usePopover && !result.properties.empty()) {
            // Every property matches, so six or more shrink to the one Properties key by default,
            // while result.properties keeps the full list for the popup.
            groupVariables(list, Command::properties, groupThreshold(input.popupStyle, 5), [](const String&) { return true; });
            // The popup opens by itself only if grouping really shortened the list (1 key for 6
            // properties) and the user typed; moving the caret to the same place does not start
            // it.
            result.startPropertiesPopupTimer = list.size() < result.properties.size() && input.textChanged;
        }
        if (((variableType && variableType->elementClass()) || !word.empty()) && endsLikeName)
            putFirst(list, command(Command::help));
    } else {
        if (inMacro) {
            // Inside an open reference the variable names stay only right after "|" or "[", where
            // another name can begin; elsewhere they are dropped before the command keys are
            // added.
            if (!isCaretAtChoiceVariableStart(beforeCaret) && !endsWith(word, u"["))
                list.clear();
        } else if (endsWith(beforeCaret, u")")) {
            // After "$(a)" the row starts with the plain back key, followed by the one that adds a
            // property. After "$(a.)" the second is left out, because the dot is already there.
            if (!endsWith(trimmedView(beforeCaret.substr(0, beforeCaret.size() - 1)), u"."))
                putFirst(list, command(Command::backAddingProperty));
            putFirst(list, command(Command::back));
        } else if (endsWith(beforeCaret, u"::") && (type == Variables || type == TypeDeclarations)) {
            // Right after "::" only a type makes sense, so the chooser key replaces the whole list
            // rather than joining it.
            list = { command(Command::type) };
            result.startTypesPopupTimer = input.textChanged;
        } else if ((type == Variables || type == TypeDeclarations) && canInsertVariableTypeDelimiter(beforeCaret)) {
            putFirst(list, command(Command::typeDelimiter));
        }
        // A word that ends in "]", such as "list[0]", gets no index, property or help key from
        // this block, and its class is not looked up.
        if (!word.empty() && !endsWith(word, u"]")) {
            // Called for the name and class it hands back; the returned property names are not
            // needed until a dot is typed.
            screen.variableProperties(wordText, &variable, &variableType);
            if (variableType && variableType->collectionClass())
                putFirst(list, command(Command::index));
            // In Macro mode offersProperties is false outside a reference, so ordinary words of
            // free text get neither the property key nor the help key.
            if (endsLikeName && offersProperties) {
                putFirst(list, command(Command::property));
                putFirst(list, command(Command::help));
            }
        }
        // Goes in last so that it leads the row. An empty list stays empty instead of showing the
        // switch key alone.
        if (input.allowSwitchKeyboardType && !list.empty())
            putFirst(list, switchKeyboardTypeCommand(input.mode));
    }

    // The screen's resolved name wins; the typed word stands in when the screen gave none.
    result.variable = variable.isNull() ? String(trimmedView(word)) : variable;
    result.variableType = std::move(variableType);
    return result;
}

} // namespace KPVariableKeyboardFilter
