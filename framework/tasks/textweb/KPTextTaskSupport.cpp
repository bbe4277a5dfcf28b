/*
 * Gives the text tasks shared helpers for word case, function names, regular expressions and
 * option values. Both regex functions follow one path: compile the pattern, create a matcher over
 * the text, attach the caller's bound, match, then check ICU's status and the bound's stop reason
 * before using the result. The bound is shared state: the watch writes the stop reason during the
 * match and failureText reads it afterwards. Failures come back as a null text or nullopt, with
 * the reason in error if the caller passed one.
 */
#include "tasks/textweb/KPTextTaskSupport.h"

#include "engine/KPActionContext.h"
#include "engine/KPRuntimeActionContext.h"
#include "loop/Thread.h"
#include "model/KPSettings.h"
#include "runtime/Format.h"
#include "runtime/NumberText.h"
#include "utilities/NSStringExtended.h"
#include <climits>
#include <memory>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

using namespace Orvex;

namespace KPTextTaskSupport {

// Goes by code point, so letters stored as surrogate pairs stay whole. A digit or an apostrophe
// also ends a word: "3rd" gives "3Rd" and "don't" gives "Don'T".
String capitalizeWords(const String& text)
{
    auto units = text.view();
    std::u16string out;
    out.reserve(units.size());
    bool afterLetter = false;
    size_t i = 0;
    while (i < units.size()) {
        size_t start = i;
        UChar32 c;
        U16_NEXT(units.data(), i, units.size(), c);
        // Copied unit for unit, so a lone surrogate passes through unchanged.
        if (!u_isalpha(c)) {
            out.append(units.substr(start, i - start));
            afterLetter = false;
            continue;
        }
        // These mappings give one code point for one, so "ß" stays as it is and two units of
        // buffer are enough.
        UChar32 mapped = afterLetter ? u_tolower(c) : u_toupper(c);
        char16_t buffer[2];
        size_t length = 0;
        U16_APPEND_UNSAFE(buffer, length, mapped);
        out.append(buffer, length);
        afterLetter = true;
    }
    return String(std::move(out));
}

String functionNameForDisplayName(const String& displayName)
{
    if (displayName.isNull())
        return {};
    // Words are capitalised before the blanks go, because the blanks show where words start:
    // "Split to Array" becomes "Split To Array", then "SplitToArray".
    String joined = NSStringExtended::trim(capitalizeWords(displayName).replaceAll(" ", ""));
    if (joined.isEmpty())
        return joined;
    return joined.substring(0, 1).lowercased() + joined.substring(1);
}

namespace {

icu::UnicodeString unicodeAlias(const String& text)
{
    // The false flag says that the units are not NUL-terminated. The result borrows them without
    // copying, so they must outlive it.
    auto units = text.view();
    return icu::UnicodeString(false, units.data(), static_cast<int32_t>(units.size()));
}

String fromUnicode(const icu::UnicodeString& text)
{
    return String(std::u16string_view(text.getBuffer(), static_cast<size_t>(text.length())));
}

String regexErrorText(UErrorCode status, const UParseError* parseError)
{
    String reason = String(std::string_view(u_errorName(status)));
    if (parseError && parseError->offset >= 0)
        return reason + String(" at offset ") + String::number(int64_t(parseError->offset));
    return reason;
}

std::unique_ptr<icu::RegexPattern> compilePattern(const String& pattern, uint32_t flags, String* error)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError {};
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(unicodeAlias(pattern), flags, parseError, status));
    if (U_FAILURE(status) || !compiled) {
        if (error)
            *error = regexErrorText(status, &parseError);
        return nullptr;
    }
    return compiled;
}

// Called by ICU every few thousand steps of a match; answering false stops it.
struct RegexWatch {
    // A reference, so that the caller's own bound receives the stop reason. The clock starts when
    // the watch is made, after the pattern was compiled.
    RegexBound& bound;
    std::chrono::steady_clock::time_point start { std::chrono::steady_clock::now() };

    static UBool check(const void* opaque, int32_t)
    {
        auto* watch = static_cast<RegexWatch*>(const_cast<void*>(opaque));
        RegexBound& bound = watch->bound;
        // Cancel is tested before the time, so it is the reason given if both apply.
        if (bound.isCancelled && bound.isCancelled()) {
            bound.stop = RegexBound::Stop::Cancelled;
            return false;
        }
        // Time is looked at only in these callbacks, so a match can run slightly past the limit.
        // For replaceAll the limit covers all matches together, not each one.
        if (bound.timeLimit.count() > 0 && std::chrono::steady_clock::now() - watch->start > bound.timeLimit) {
            bound.stop = RegexBound::Stop::TimeLimit;
            return false;
        }
        return true;
    }
};

// Watches the matcher for the bound, when there is one.
std::unique_ptr<RegexWatch> watchMatcher(icu::RegexMatcher& matcher, RegexBound* bound)
{
    if (!bound)
        return nullptr;
    // Clears the reason left by an earlier match, so that one bound can serve several calls.
    bound->stop = RegexBound::Stop::None;
    auto watch = std::make_unique<RegexWatch>(RegexWatch { *bound });
    UErrorCode status = U_ZERO_ERROR;
    // ICU keeps only the raw pointer, so the caller must hold the returned watch until matching
    // ends.
    matcher.setMatchCallback(&RegexWatch::check, watch.get(), status);
    // ICU calls back only while a limit of its own is set: one that is never reached.
    matcher.setTimeLimit(INT32_MAX, status);
    return watch;
}

String failureText(UErrorCode status, const RegexBound* bound)
{
    // The bound is asked first, since a stopped match may leave the status without an error of its
    // own.
    if (bound && bound->stop == RegexBound::Stop::TimeLimit)
        return format("The regular expression took longer than %@ seconds, the time limit of regular expressions.",
            { String(NumberText::formatDouble(bound->timeLimit.count(), {})) });
    if (bound && bound->stop == RegexBound::Stop::Cancelled)
        return "Cancelled";
    return regexErrorText(status, nullptr);
}

} // namespace

RegexBound regexBoundForRun(const RefPtr<KPRuntimeActionContext>& run)
{
    RegexBound bound;
    bound.timeLimit = std::chrono::duration<double>(KPSettings::getInstance().regexTimeLimit());
    // The test holds its own reference to the run, which keeps the run alive as long as the bound.
    // With a null run only the thread's cancel counts.
    bound.isCancelled = [run] { return Thread::isCurrentCancelled() || (run && run->condition().isCancelled()); };
    return bound;
}

String regexReplace(const String& text, const String& pattern, const String& replacement, bool caseInsensitive, String* error,
    RegexBound* bound)
{
    auto compiled = compilePattern(pattern.isNull() ? String::empty() : pattern, caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0, error);
    if (!compiled)
        return {};
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString input = unicodeAlias(text.isNull() ? String::empty() : text);
    // The matcher refers to the pattern and the input without copying them, so both must stay in
    // scope while it is used.
    std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(input, status));
    if (U_FAILURE(status)) {
        if (error)
            *error = regexErrorText(status, nullptr);
        return {};
    }
    auto watch = watchMatcher(*matcher, bound);
    // A null replacement deletes the matches. Pattern "(a)(b)" with "$2$1" turns "ab" into "ba".
    icu::UnicodeString result = matcher->replaceAll(unicodeAlias(replacement.isNull() ? String::empty() : replacement), status);
    // replaceAll ends at a stopped match as at the last one, without a word: the bound tells.
    if (U_FAILURE(status) || (bound && bound->stop != RegexBound::Stop::None)) {
        if (error)
            *error = failureText(status, bound);
        return {};
    }
    return fromUnicode(result);
}

std::optional<bool> regexFind(const String& text, const String& pattern, String* error, RegexBound* bound)
{
    auto compiled = compilePattern(pattern.isNull() ? String::empty() : pattern, UREGEX_CASE_INSENSITIVE, error);
    if (!compiled)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString input = unicodeAlias(text.isNull() ? String::empty() : text);
    std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(input, status));
    if (U_FAILURE(status)) {
        if (error)
            *error = regexErrorText(status, nullptr);
        return std::nullopt;
    }
    auto watch = watchMatcher(*matcher, bound);
    // Stops at the first match. False means no match only once the test below shows that nothing
    // cut the search short.
    bool found = matcher->find(status);
    if (U_FAILURE(status) || (bound && bound->stop != RegexBound::Stop::None)) {
        if (error)
            *error = failureText(status, bound);
        return std::nullopt;
    }
    return found;
}

String textForm(const Value& value)
{
    if (value.isString())
        return value.string();
    if (!value)
        return String::empty();
    return value.description();
}

int64_t optionOverride(const KPActionContext* context, const String& variable, int64_t stored, int64_t first, int64_t last)
{
    if (variable.isEmpty() || !context)
        return stored;
    Value value = context->valueForVariable(variable, Value(stored));
    if (!value)
        return stored;
    Value number = NSStringExtended::parseInt(textForm(value));
    int64_t chosen = number ? number.longLongValue() : 0;
    // With first 1, last 3 and stored 2, "3" gives 3 and "7" gives 2; "abc" counts as 0 and also
    // gives 2. If first were 0, "abc" would select option 0.
    return chosen >= first && chosen <= last ? chosen : stored;
}

} // namespace KPTextTaskSupport
