#pragma once

#include "runtime/String.h"
#include <optional>
#include <string_view>
#include <vector>

class KPActionContext;

// The lexical rules of variable references and macros, in one place for the contexts, the compiled
// references and the tasks: scope prefixes, indexes, path segments, quoted literals and the scan that
// finds macros in text.
namespace KPMacroSyntax {

// The scope a name belongs to by its prefix: none, "a", "f", "s", or a prefix that no scope serves.
enum class ScopeKind : uint8_t { Unprefixed, Local, Family, System, Unserved };
constexpr size_t scopeKindCount = 5;

// The text before the first ":" or "__", or null when the name has neither.
Orvex::String prefixForVariable(const Orvex::String& name);
ScopeKind scopeKindOf(std::u16string_view name);

// "$in", "input" and "$out" are "$current"; "$action_in" is "action_in"; any other name is itself.
Orvex::String canonicalName(const Orvex::String&);

// Tabs and space separators removed at both ends; line breaks stay.
Orvex::String trim(const Orvex::String&);
std::u16string_view trim(std::u16string_view);

// The whole number the text is written as exactly ("%d" of a 32-bit value: no sign "+", no leading
// zero or blank, not "-0"), else nothing.
std::optional<int32_t> wholeNumber(std::u16string_view);

// At least two units, beginning and ending with a double quote.
bool isQuotedLiteral(std::u16string_view);
Orvex::String withoutQuotes(const Orvex::String&);

// A name that ends in "]" and holds "[" before it.
bool hasIndex(std::u16string_view);
// The name without its trailing index, or the name itself.
Orvex::String variableForIndexedVariable(const Orvex::String&);
// The trimmed text between the first "[" and the final "]", or null.
Orvex::String indexForIndexedVariable(const Orvex::String&);

// The position of the first of the units that stands outside double quotes and square brackets, or -1:
// the "=" of a list index (people[name="Bob"]) belongs to the path, not to what follows it.
int32_t findOutsideBrackets(std::u16string_view, std::u16string_view units);
std::vector<Orvex::String> splitOutsideBrackets(const Orvex::String&, char16_t separator);
// Path segments: split at every "." outside quotes and brackets; a trailing empty segment is dropped.
std::vector<Orvex::String> splitVariables(const Orvex::String& path);

// "$(" + name + ")"; the reverse trims the text and takes off "$(" and then a trailing ")".
Orvex::String macroForVariable(const Orvex::String& name);
Orvex::String variableForMacro(const Orvex::String& text);
// The name a macro's text stands for: its reference cut at the first "=" and then at the first ".".
Orvex::String macroRootName(const Orvex::String& macroText);
// "$" followed by "(" and at least one more unit opens a macro (a later opening moves the start, so
// macros do not nest) and ")" closes it. Calls `found(start, end)` with the unit range of each macro,
// "$(" and ")" included.
template<typename Handler> void forEachMacro(std::u16string_view text, const Handler& found)
{
    size_t start = std::u16string_view::npos;
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t unit = text[i];
        if (unit == u'$' && i + 2 < text.size() && text[i + 1] == u'(') {
            start = i;
        } else if (unit == u')' && start != std::u16string_view::npos) {
            found(start, i + 1);
            start = std::u16string_view::npos;
        }
    }
}
bool containsMacro(std::u16string_view);

// The extension after the last "." of the last path component, or null.
Orvex::String extensionOf(const Orvex::String& path);

} // namespace KPMacroSyntax
