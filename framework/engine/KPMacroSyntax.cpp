/*
 * Takes variable references and macro texts apart by their characters. One search for ":" or "__"
 * settles both the prefix text and the scope kind. Two scanners walk the units with a flag for
 * quotes and a flag for brackets, so that a separator inside a quoted text or an index does not
 * cut it. The index and macro functions go by first and last positions instead. Nothing is
 * remembered from one call to the next.
 */
#include "engine/KPMacroSyntax.h"

#include "engine/KPActionContextConstants.h"
#include "engine/KPVariableNames.h"
#include "runtime/NumberText.h"
#include "text/CharacterSets.h"
#include <climits>

using namespace Orvex;

namespace KPMacroSyntax {

namespace {

// The position of the first ":" or "__", or npos.
size_t prefixEnd(std::u16string_view name)
{
    for (size_t i = 0; i < name.size(); ++i) {
        // A single "_" ends no prefix: "my_var" has none, while "a:b" and "a__b" both end theirs
        // at 1. The bound check keeps a "_" in last place from reading past the end.
        if (name[i] == u':' || (name[i] == u'_' && i + 1 < name.size() && name[i + 1] == u'_'))
            return i;
    }
    return std::u16string_view::npos;
}

} // namespace

String prefixForVariable(const String& name)
{
    size_t end = prefixEnd(name.view());
    return end == std::u16string_view::npos ? String() : name.substring(0, end);
}

ScopeKind scopeKindOf(std::u16string_view name)
{
    size_t end = prefixEnd(name);
    if (end == std::u16string_view::npos)
        return ScopeKind::Unprefixed;
    // A served prefix is exactly one unit long, so "ab:x" and ":x" (end 0) come out as Unserved,
    // just as "b:x" does.
    if (end == 1) {
        switch (name[0]) {
        case u'a':
            return ScopeKind::Local;
        case u'f':
            return ScopeKind::Family;
        case u's':
            return ScopeKind::System;
        default:
            break;
        }
    }
    return ScopeKind::Unserved;
}

String canonicalName(const String& name)
{
    auto units = name.view();
    if (units == u"$in" || units == u"input" || units == u"$out")
        return KPVariableNames::shared().current;
    if (units == u"$action_in")
        return KPVariableNames::shared().actionIn;
    return name;
}

std::u16string_view trim(std::u16string_view units)
{
    size_t start = 0;
    size_t end = units.size();
    while (start < end && CharacterSets::isWhitespace(units[start]))
        ++start;
    while (end > start && CharacterSets::isWhitespace(units[end - 1]))
        --end;
    return units.substr(start, end - start);
}

String trim(const String& text)
{
    if (text.isNull())
        return text;
    auto units = text.view();
    auto trimmed = trim(units);
    // The trimmed view points into the same units, so the pointer difference is its offset: " ab "
    // gives offset 1 and length 2.
    return text.substring(static_cast<size_t>(trimmed.data() - units.data()), trimmed.size());
}

std::optional<int32_t> wholeNumber(std::u16string_view units)
{
    std::optional<int64_t> value = NumberText::exactInteger(units);
    // The range is checked in 64 bits, before narrowing: "2147483648" parses, but is one above
    // INT32_MAX and gives nothing.
    if (!value || *value < INT32_MIN || *value > INT32_MAX)
        return std::nullopt;
    return static_cast<int32_t>(*value);
}

bool isQuotedLiteral(std::u16string_view text)
{
    return text.size() >= 2 && text.front() == u'"' && text.back() == u'"';
}

String withoutQuotes(const String& text)
{
    // The text must have passed isQuotedLiteral(), since a shorter one would make the count
    // negative. "Bob" with its quotes is five units and gives substring(1, 3).
    return text.substring(1, text.length() - 2);
}

bool hasIndex(std::u16string_view name)
{
    size_t open = name.find(u'[');
    // An empty index counts too: "a[]" passes, and its index text is empty.
    return !name.empty() && name.back() == u']' && open != std::u16string_view::npos && open + 1 < name.size();
}

String variableForIndexedVariable(const String& name)
{
    if (!hasIndex(name.view()))
        return name;
    return name.substring(0, name.find(u'['));
}

String indexForIndexedVariable(const String& name)
{
    if (!hasIndex(name.view()))
        return {};
    size_t open = name.find(u'[');
    // The count leaves out the name and both brackets: in "list[ 3 ]" it is 9 - 4 - 2 = 3 units,
    // trimmed to "3". With two indexes, as in "a[1][2]", the text is "1][2".
    return trim(name.substring(open + 1, name.length() - open - 2));
}

int32_t findOutsideBrackets(std::u16string_view units, std::u16string_view wanted)
{
    // These are flags, not depths: the first "]" outside quotes ends the bracket state, however
    // many "[" came before. Quotes also count inside brackets, so a quoted "]" does not close an
    // index.
    bool inQuotes = false;
    bool inBrackets = false;
    for (size_t i = 0; i < units.size(); ++i) {
        char16_t unit = units[i];
        if (unit == u'"')
            inQuotes = !inQuotes;
        else if (!inQuotes && unit == u'[')
            inBrackets = true;
        else if (!inQuotes && unit == u']')
            inBrackets = false;
        else if (!inQuotes && !inBrackets && wanted.find(unit) != std::u16string_view::npos)
            return static_cast<int32_t>(i);
    }
    return -1;
}

std::vector<String> splitOutsideBrackets(const String& text, char16_t separator)
{
    std::vector<String> pieces;
    std::u16string_view separators(&separator, 1);
    size_t start = 0;
    auto units = text.view();
    while (true) {
        // A separator is found only with both flags down, so the next search may start afresh
        // behind it. The position counts from start, not from the beginning of the text.
        int32_t position = findOutsideBrackets(units.substr(start), separators);
        if (position < 0)
            break;
        pieces.push_back(text.substring(start, static_cast<size_t>(position)));
        start += static_cast<size_t>(position) + 1;
    }
    // The rest is added even when empty, so there is at least one piece: "a=" gives "a" and "".
    pieces.push_back(start == 0 ? text : text.substring(start));
    return pieces;
}

std::vector<String> splitVariables(const String& path)
{
    std::vector<String> segments;
    auto units = path.view();
    bool inQuotes = false;
    bool inBrackets = false;
    size_t start = 0;
    for (size_t i = 0; i < units.size(); ++i) {
        char16_t unit = units[i];
        if (unit == u'"') {
            inQuotes = !inQuotes;
        } else if (!inQuotes && unit == u'[') {
            inBrackets = true;
        } else if (!inQuotes && unit == u']') {
            inBrackets = false;
        } else if (unit == u'.' && !inQuotes && !inBrackets) {
            segments.push_back(path.substring(start, i - start));
            start = i + 1;
        }
    }
    // An empty path gives no segments. Empty segments before the end stay: "a..b" gives "a", ""
    // and "b".
    if (start < units.size())
        segments.push_back(start == 0 ? path : path.substring(start));
    return segments;
}

String macroForVariable(const String& name)
{
    return VAR_MACRO_START + name + VAR_MACRO_END;
}

String variableForMacro(const String& text)
{
    String variable = text.trimmed();
    if (variable.startsWith(VAR_MACRO_START)) {
        variable = variable.substring(2);
        // A ")" is taken off only after an opening was, so a plain "x)" keeps it.
        if (variable.endsWith(VAR_MACRO_END))
            variable = variable.substring(0, variable.length() - 1);
    }
    return variable;
}

String macroRootName(const String& macroText)
{
    String name = variableForMacro(macroText);
    // "$(user.name=Bob)" becomes "user.name" here and "user" at the dot below.
    if (int32_t assign = name.find(u'='); assign >= 0)
        name = name.substring(0, static_cast<size_t>(assign)).trimmed();
    if (int32_t dot = name.find(u'.'); dot >= 0)
        name = name.substring(0, static_cast<size_t>(dot)).trimmed();
    return name;
}

bool containsMacro(std::u16string_view text)
{
    bool found = false;
    forEachMacro(text, [&found](size_t, size_t) { found = true; });
    return found;
}

String extensionOf(const String& path)
{
    int32_t slash = path.reverseFind("/");
    String name = slash < 0 ? path : path.substring(static_cast<size_t>(slash) + 1);
    int32_t dot = name.reverseFind(".");
    // A dot in first place starts a hidden name, not an extension, so ".profile" gives null.
    // "a.tar.gz" gives "gz".
    return dot <= 0 ? String() : name.substring(static_cast<size_t>(dot) + 1);
}

} // namespace KPMacroSyntax
