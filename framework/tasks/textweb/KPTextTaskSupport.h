#pragma once

#include "runtime/Value.h"
#include <optional>

class KPActionContext;

// What the text tasks share: the names of their function tables and ICU's regular expressions.
namespace KPTextTaskSupport {

// Each word capitalised: a letter that starts the text or follows a character that is not a letter is
// upper-cased, every other letter lower-cased ("HTML" gives "Html", "(two" gives "(Two").
Orvex::String capitalizeWords(const Orvex::String&);
// The workflow-text name of a function's display name: words capitalised, blanks removed, trimmed, the
// first character lower-cased ("Split to Array (Two Parts)" gives "splitToArray(TwoParts)").
Orvex::String functionNameForDisplayName(const Orvex::String&);

// Every match of the pattern replaced by the template ("$0" to "$9" name groups, a backslash escapes).
// Null with the reason in `error` when the pattern does not compile or the replacing fails.
Orvex::String regexReplace(const Orvex::String& text, const Orvex::String& pattern, const Orvex::String& replacement,
    bool caseInsensitive, Orvex::String* error);
// Whether the pattern (compiled case-insensitively) matches anywhere in the text; nullopt with the
// reason when it does not compile.
std::optional<bool> regexFind(const Orvex::String& text, const Orvex::String& pattern, Orvex::String* error);

// The value's text form: a text as it is, nil as the empty text, anything else its description.
Orvex::String textForm(const Orvex::Value&);

// An option overridden by a variable: the variable's value (stored option as default) read as a whole
// number; a number inside [first, last] selects it, any other keeps the stored option, and a text that
// is not a whole number counts as 0.
int64_t optionOverride(const KPActionContext*, const Orvex::String& variable, int64_t stored, int64_t first, int64_t last);

} // namespace KPTextTaskSupport
