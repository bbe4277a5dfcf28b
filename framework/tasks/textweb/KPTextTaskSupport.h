#pragma once

#include "core/RefPtr.h"
#include "runtime/Value.h"
#include <chrono>
#include <functional>
#include <optional>

class KPActionContext;
class KPRuntimeActionContext;

// What the text tasks share: the names of their function tables and ICU's regular expressions.
namespace KPTextTaskSupport {

// Each word capitalised: a letter that starts the text or follows a character that is not a letter is
// upper-cased, every other letter lower-cased ("HTML" gives "Html", "(two" gives "(Two").
Orvex::String capitalizeWords(const Orvex::String&);
// The workflow-text name of a function's display name: words capitalised, blanks removed, trimmed, the
// first character lower-cased ("Split to Array (Two Parts)" gives "splitToArray(TwoParts)").
Orvex::String functionNameForDisplayName(const Orvex::String&);

// What ends a match that runs too long: a time limit (none when zero) and a cancel test, asked now
// and then while the matcher works. After a stopped match `stop` says which ended it.
struct RegexBound {
    enum class Stop { None, TimeLimit, Cancelled };
    std::chrono::duration<double> timeLimit { 0 };
    std::function<bool()> isCancelled;
    Stop stop { Stop::None };
};
// The bound of a match in a run: the "regexTimeLimit" setting, and the cancel of the run and of its
// thread.
RegexBound regexBoundForRun(const Orvex::RefPtr<KPRuntimeActionContext>&);

// Every match of the pattern replaced by the template ("$0" to "$9" name groups, a backslash escapes).
// Null with the reason in `error` when the pattern does not compile, the replacing fails or the bound
// stopped it.
Orvex::String regexReplace(const Orvex::String& text, const Orvex::String& pattern, const Orvex::String& replacement,
    bool caseInsensitive, Orvex::String* error, RegexBound* = nullptr);
// Whether the pattern (compiled case-insensitively) matches anywhere in the text; nullopt with the
// reason when it does not compile or the bound stopped it.
std::optional<bool> regexFind(const Orvex::String& text, const Orvex::String& pattern, Orvex::String* error, RegexBound* = nullptr);

// The value's text form: a text as it is, nil as the empty text, anything else its description.
Orvex::String textForm(const Orvex::Value&);

// An option overridden by a variable: the variable's value (stored option as default) read as a whole
// number; a number inside [first, last] selects it, any other keeps the stored option, and a text that
// is not a whole number counts as 0.
int64_t optionOverride(const KPActionContext*, const Orvex::String& variable, int64_t stored, int64_t first, int64_t last);

} // namespace KPTextTaskSupport
