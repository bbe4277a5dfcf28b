/*
 * Carries out the operators of the predicate language on two values that have already been read.
 * apply switches on the operator and hands over to a helper for equality, order, membership, text
 * search or regular expressions. When options are set, texts are compared in folded form, and a
 * right side folded in advance comes in as a pointer so that it is not folded again. Nil and null
 * count as the same missing value, while values an operator cannot take end in fail. No function
 * keeps state between calls, so one parsed comparison can serve several threads.
 */
#include "predicate/PredicateOperators.h"

#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "runtime/Format.h"
#include "runtime/Set.h"
#include "text/Wildcard.h"
#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <unicode/normalizer2.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <vector>

namespace Orvex {

// Defined here so that the headers need no ICU types. Other code holds it through shared_ptr,
// which can destroy it because make_shared saw the full type.
struct PredicateRegex {
    std::unique_ptr<icu::RegexPattern> pattern;
    bool stripDiacritics { false };
};

namespace PredicateOperators {

namespace {

// LIKE backtracks to its last "*": at worst text length times pattern length steps. Past this many it
// fails instead of keeping the run busy for minutes.
constexpr uint64_t wildcardStepLimit = 1'000'000'000;

// Steps of ICU's match engine (of the order of a millisecond each) that one MATCHES may take, so that a
// pattern that backtracks without end fails the evaluation instead of hanging the run.
constexpr int32_t regexTimeLimit = 500;

[[noreturn]] void fail(const String& reason)
{
    throw Exception(Exception::invalidArgument, reason);
}

bool isMissing(const Value& value)
{
    return value.isNil() || value.isNull();
}

bool isASCII(std::u16string_view units)
{
    for (char16_t unit : units) {
        if (unit >= 0x80)
            return false;
    }
    return true;
}

// Wraps the units without copying them, so they must outlive the result and stay unchanged while
// it is in use. The cast to int32_t is why callers run checkLength beforehand.
icu::UnicodeString aliasOf(std::u16string_view units)
{
    // An empty view may hold a null pointer, so ICU gets the address of a real unit with length 0
    // instead.
    static const char16_t none = 0;
    return icu::UnicodeString(false, units.empty() ? &none : units.data(), static_cast<int32_t>(units.size()));
}

void checkLength(const String& text)
{
    if (text.length() > static_cast<size_t>(INT32_MAX))
        fail("Text too long for a predicate");
}

std::optional<int> sign(auto order)
{
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

std::optional<int> compareNumbers(const Value& a, const Value& b)
{
    // Two integers are compared as such because a double has 53 bits of precision:
    // 9007199254740993 and 9007199254740992 would come out equal. A mixed pair does go through
    // double.
    if (a.isInteger() && b.isInteger())
        return sign(a.longLongValue() <=> b.longLongValue());
    double x = a.doubleValue();
    double y = b.doubleValue();
    // NaN has no order. The empty result makes each ordering false and, as an empty optional
    // differs from 0, makes == false and != true, even for NaN against NaN.
    if (std::isnan(x) || std::isnan(y))
        return std::nullopt;
    return x < y ? -1 : x > y ? 1 : 0;
}

String foldedText(const Value& value, PredicateOptions options, const String* folded)
{
    return folded ? *folded : fold(value.string(), options);
}

bool equals(const Value& a, const Value& b, PredicateOptions options, const String* foldedB)
{
    if (isMissing(a) || isMissing(b))
        return isMissing(a) && isMissing(b);
    if (a.isString() && b.isString()) {
        if (!options.any())
            return a.stringView() == b.stringView();
        return fold(a.string(), options).view() == foldedText(b, options, foldedB).view();
    }
    if (a.isNumber() && b.isNumber())
        return compareNumbers(a, b) == 0;
    // Mixed kinds, such as a text and a number, are left to isEqual, whereas orderOf throws for
    // the same pair.
    return a.isEqual(b);
}

// The order of two numbers, texts or dates; none when either is nil or null (every ordering is then
// false).
std::optional<int> orderOf(const Value& a, const Value& b, PredicateOptions options, const String* foldedB)
{
    if (isMissing(a) || isMissing(b))
        return std::nullopt;
    if (a.isNumber() && b.isNumber())
        return compareNumbers(a, b);
    if (a.isString() && b.isString()) {
        // UTF-16 units decide the order, not the rules of a locale: "10" sorts before "9" and "Z"
        // before "a".
        if (!options.any())
            return sign(a.stringView() <=> b.stringView());
        return sign(fold(a.string(), options).view() <=> foldedText(b, options, foldedB).view());
    }
    if (a.isDate() && b.isDate())
        return sign(a.date().timeIntervalSinceReferenceDate() <=> b.date().timeIntervalSinceReferenceDate());
    fail(format("Can't compare %@ with %@", { a.className(), b.className() }));
}

bool isCollection(const Value& value)
{
    return value.asArray() || value.asDictionary() || value.as<Set>();
}

// Whether the collection holds the item: an array's or a set's elements, a dictionary's values.
bool holds(const Value& collection, const Value& item, PredicateOptions options)
{
    String foldedItem;
    bool folds = options.any() && item.isString();
    if (folds)
        foldedItem = fold(item.string(), options);
    auto matches = [&](const Value& element) { return equals(element, item, options, folds ? &foldedItem : nullptr); };
    if (auto* array = collection.asArray())
        return std::any_of(array->begin(), array->end(), matches);
    if (auto* set = collection.as<Set>())
        return std::any_of(set->begin(), set->end(), [&](const Value& element) { return matches(element); });
    // Callers check isCollection first. With arrays and sets handled above, a dictionary is the
    // one kind left, so the pointer is not tested.
    auto* dictionary = collection.asDictionary();
    return std::any_of(
        dictionary->begin(), dictionary->end(), [&](const Dictionary::Entry& entry) { return matches(entry.second); });
}

// Linear in the text even for needles that almost match everywhere (Knuth, Morris and Pratt for long
// ones).
bool containsText(std::u16string_view text, std::u16string_view needle)
{
    if (needle.empty() || needle.size() > text.size())
        return false;
    // Up to this product the plain search is cheap even at its worst and needs no table. A
    // 2000-unit text with a 100-unit needle gives 200000, below the limit of 1048576.
    if (static_cast<uint64_t>(text.size()) * needle.size() <= (1u << 20))
        return text.find(needle) != std::u16string_view::npos;
    // border[i]: the length of the longest proper prefix of needle[0..i] that is also its suffix.
    std::vector<size_t> border(needle.size(), 0);
    // For the needle ababc the table becomes 0, 0, 1, 2, 0. At i = 3 the prefix ab is also the
    // suffix; at i = 4 the c fits no border, so length falls from 2 to 0.
    for (size_t i = 1, length = 0; i < needle.size(); ++i) {
        while (length && needle[i] != needle[length])
            length = border[length - 1];
        if (needle[i] == needle[length])
            ++length;
        border[i] = length;
    }
    // The text index never moves back. Searching abababc for ababc, four units match before an a
    // meets the c; matched drops to border[3] = 2 and the same a continues the match at needle[2].
    for (size_t i = 0, matched = 0; i < text.size(); ++i) {
        while (matched && text[i] != needle[matched])
            matched = border[matched - 1];
        if (text[i] == needle[matched] && ++matched == needle.size())
            return true;
    }
    return false;
}

bool textOperation(PredicateOperator op, const Value& text, const Value& pattern, PredicateOptions options,
    const String* foldedTextValue, const String* foldedPattern)
{
    // Tested before the types, so that a nil operand gives false while a number or a date throws.
    if (isMissing(text) || isMissing(pattern))
        return false;
    if (!text.isString() || !pattern.isString())
        fail(format("Can't do a string operation with %@ and %@", { text.className(), pattern.className() }));
    String subject = foldedText(text, options, foldedTextValue);
    String needle = foldedText(pattern, options, foldedPattern);
    std::u16string_view s = subject.view();
    std::u16string_view n = needle.view();
    switch (op) {
    case PredicateOperator::Like:
        // Judged on the folded sizes before the search starts. A 100000-unit text with a
        // 10000-unit pattern gives exactly the limit and still runs.
        if (static_cast<uint64_t>(s.size()) * n.size() > wildcardStepLimit)
            fail("Can't do a LIKE comparison: the text and the pattern are too long");
        return Wildcard::matches(s, n);
    case PredicateOperator::BeginsWith:
        return !n.empty() && s.starts_with(n);
    case PredicateOperator::EndsWith:
        return !n.empty() && s.ends_with(n);
    default:
        return containsText(s, n);
    }
}

// The compiled pattern is shared and only read; each call makes its own matcher, which holds the
// match state and the time limit. The whole subject has to match, not a part of it: b+ does not
// match abbc.
bool matchRegex(const PredicateRegex& regex, const String& text)
{
    checkLength(text);
    String subject = regex.stripDiacritics ? fold(text, { false, true }) : text;
    // The matcher refers to input, and input aliases subject, so both must live until matching
    // ends.
    icu::UnicodeString input = aliasOf(subject.view());
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(regex.pattern->matcher(input, status));
    if (U_SUCCESS(status))
        matcher->setTimeLimit(regexTimeLimit, status);
    bool matched = U_SUCCESS(status) && matcher->matches(status);
    if (status == U_REGEX_TIME_OUT)
        fail("Can't do regex matching: the regular expression took too long");
    if (U_FAILURE(status))
        fail(format("Can't do regex matching, reason: %@", { String(u_errorName(status)) }));
    return matched;
}

} // namespace

String fold(const String& text, PredicateOptions options)
{
    if (!options.any() || text.isEmpty())
        return text;
    std::u16string_view units = text.view();
    // ASCII text has no diacritics and lowers unit by unit, so it skips ICU. The result equals
    // what foldCase gives for these units, which keeps an ASCII side comparable with a non-ASCII
    // one.
    if (isASCII(units)) {
        if (!options.caseInsensitive)
            return text;
        std::u16string lowered(units);
        for (char16_t& unit : lowered) {
            if (unit >= u'A' && unit <= u'Z')
                unit = static_cast<char16_t>(unit + (u'a' - u'A'));
        }
        return String(std::move(lowered));
    }
    checkLength(text);
    icu::UnicodeString result = aliasOf(units);
    if (options.diacriticInsensitive) {
        UErrorCode status = U_ZERO_ERROR;
        // NFD splits É into E and a combining mark, and the loop below drops the mark. If
        // normalization fails, the text goes on as it was and its accented letters keep their
        // accents.
        const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
        icu::UnicodeString decomposed = U_SUCCESS(status) ? nfd->normalize(result, status) : result;
        if (U_FAILURE(status))
            decomposed = result;
        result.remove();
        for (int32_t i = 0; i < decomposed.length();) {
            UChar32 c = decomposed.char32At(i);
            if (u_charType(c) != U_NON_SPACING_MARK)
                result.append(c);
            i += U16_LENGTH(c);
        }
    }
    if (options.caseInsensitive)
        result.foldCase(U_FOLD_CASE_DEFAULT);
    return String(std::u16string_view(result.getBuffer(), static_cast<size_t>(result.length())));
}

std::shared_ptr<const PredicateRegex> compileRegex(const String& pattern, PredicateOptions options)
{
    checkLength(pattern);
    auto regex = std::make_shared<PredicateRegex>();
    regex->stripDiacritics = options.diacriticInsensitive;
    // Only diacritics are folded in the pattern. Lowering its case would change its meaning, for
    // instance \D (not a digit) into \d (a digit), so [c] becomes an ICU flag instead.
    String source = fold(pattern, { false, options.diacriticInsensitive });
    UParseError parseError {};
    UErrorCode status = U_ZERO_ERROR;
    regex->pattern.reset(icu::RegexPattern::compile(
        aliasOf(source.view()), options.caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0, parseError, status));
    if (U_FAILURE(status) || !regex->pattern)
        fail(format("Can't do regex matching, reason: Can't open pattern %@ (string %@, offset %d)",
            { String(u_errorName(status)), pattern, parseError.offset }));
    return regex;
}

bool apply(const PredicateComparison& node, const Value& left, const Value& right)
{
    const PredicateOptions options = node.options;
    // Null unless the parser folded a text literal on the right; the helpers then fold the right
    // side themselves.
    const String* foldedRight = node.hasFoldedRight ? &node.foldedRight : nullptr;
    switch (node.op) {
    case PredicateOperator::Equal:
        return equals(left, right, options, foldedRight);
    // The exact negation of ==, so nil != 5 is true although each ordering of nil and 5 is false.
    case PredicateOperator::NotEqual:
        return !equals(left, right, options, foldedRight);
    case PredicateOperator::Less: {
        auto order = orderOf(left, right, options, foldedRight);
        return order && *order < 0;
    }
    case PredicateOperator::LessOrEqual: {
        auto order = orderOf(left, right, options, foldedRight);
        return order && *order <= 0;
    }
    case PredicateOperator::Greater: {
        auto order = orderOf(left, right, options, foldedRight);
        return order && *order > 0;
    }
    case PredicateOperator::GreaterOrEqual: {
        auto order = orderOf(left, right, options, foldedRight);
        return order && *order >= 0;
    }
    case PredicateOperator::Like:
    case PredicateOperator::BeginsWith:
    case PredicateOperator::EndsWith:
        return textOperation(node.op, left, right, options, nullptr, foldedRight);
    case PredicateOperator::Contains:
        if (isCollection(left))
            return holds(left, right, options);
        return textOperation(node.op, left, right, options, nullptr, foldedRight);
    case PredicateOperator::In:
        if (isMissing(right))
            return false;
        // A missing left value can still be found: nil IN {nil, 1} is true, since equals takes two
        // missing values as equal.
        if (isCollection(right))
            return holds(right, left, options);
        if (!right.isString())
            fail(format("Can't look for a value in %@", { right.className() }));
        // 'b' IN 'abc' is 'abc' CONTAINS 'b'. The right side becomes the text, so its folded form
        // moves to the text's parameter.
        return textOperation(PredicateOperator::Contains, right, left, options, foldedRight, nullptr);
    case PredicateOperator::Matches:
        if (isMissing(left) || isMissing(right))
            return false;
        if (!left.isString() || !right.isString())
            fail(format("Can't do regex matching with %@ and %@", { left.className(), right.className() }));
        if (node.regex)
            return matchRegex(*node.regex, left.string());
        return matchRegex(*compileRegex(right.string(), options), left.string());
    case PredicateOperator::Between: {
        auto* bounds = right.asArray();
        if (!bounds || bounds->count() != 2)
            fail("BETWEEN needs a list of two values: {low, high}");
        // Both bounds are inclusive: for 10 BETWEEN {1, 10} the orders are 1 and 0, which passes.
        // A value below the low bound returns before the high one is looked at, and a missing
        // value or bound gives false. The bounds are folded as they are compared, hence nullptr.
        auto low = orderOf(left, (*bounds)[0], options, nullptr);
        if (!low || *low < 0)
            return false;
        auto high = orderOf(left, (*bounds)[1], options, nullptr);
        return high && *high <= 0;
    }
    }
    return false;
}

} // namespace PredicateOperators

} // namespace Orvex
