/*
 * Exercises the plain text helpers: trimming, case, splitting, joining, clipping, quoting and
 * name-value tokens. Tables of inputs and expected outputs drive the wider cases, and the failing
 * input is printed with the message. Results that are arrays are first turned into standard
 * vectors by a small helper, so that gtest can compare and print them. Many checks concern the
 * difference between a null string and an empty one, which callers can tell apart.
 */
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "support/TestSupport.h"
#include "text/CharacterSets.h"
#include "utilities/NSStringAITokens.h"
#include "utilities/NSStringExtended.h"
#include <gtest/gtest.h>

using namespace Orvex;
namespace S = NSStringExtended;

// Copies an array into UTF-8 strings in order. A null array comes out as an empty vector, just
// like an empty array, so a test that cares about null has to compare the pointer itself.
static std::vector<std::string> texts(const RefPtr<Array>& array)
{
    std::vector<std::string> out;
    if (array) {
        for (const Value& value : *array)
            out.push_back(value.string().utf8());
    }
    return out;
}

TEST(StringUtilities, TrimmingKeepsWhatEachSetLeaves)
{
    // The three functions differ in what they remove. For " \n x \n ", trim takes the outer spaces
    // and stops at the newlines. trimmedString takes those newlines as well but leaves the spaces
    // inside them, giving " x ", so it is not one pass over a combined set. trimSpacesAndTabs
    // stops at other blanks such as U+00A0.
    struct Case {
        const char16_t* input;
        const char16_t* trim;
        const char16_t* trimmedString;
        const char16_t* trimSpacesAndTabs;
    } cases[] = {
        { u" \n x \n ", u"\n x \n", u" x ", u"\n x \n" },
        { u"\nx\n", u"\nx\n", u"x", u"\nx\n" },
        { u"\t\u00A0\u3000x\u2002", u"x", u"x", u"\u00A0\u3000x\u2002" },
        { u" \t\u00A0x \t", u"x", u"x", u"\u00A0x" },
        { u"\r\n\u2028x\u0085", u"\r\n\u2028x\u0085", u"x", u"\r\n\u2028x\u0085" },
        { u"", u"", u"", u"" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(S::trim(String(c.input)), String(c.trim)) << String(c.input).utf8();
        EXPECT_EQ(S::trimmedString(String(c.input)), String(c.trimmedString)) << String(c.input).utf8();
        EXPECT_EQ(S::trimSpacesAndTabs(String(c.input)), String(c.trimSpacesAndTabs)) << String(c.input).utf8();
    }
    // Null stays null instead of turning into an empty string.
    EXPECT_TRUE(S::trim(String()).isNull());
    EXPECT_TRUE(S::trimSpacesAndTabs(String()).isNull());
}

TEST(StringUtilities, TrimEmptyLines)
{
    // Only empty lines at the two ends go. The indentation of the first kept line and the empty
    // line in the middle survive.
    EXPECT_EQ(S::trimEmptyLines("\n\n  a\n\nb\n\n"), String("  a\n\nb"));
    EXPECT_EQ(S::trimEmptyLines("a\r\n\r\n"), String("a"));
    EXPECT_EQ(S::trimEmptyLines("a\n \nb"), String("a\n \nb"));
    // When nothing but blanks is there, the answer is null rather than an empty string.
    EXPECT_TRUE(S::trimEmptyLines("  ").isNull());
    EXPECT_TRUE(S::trimEmptyLines("").isNull());
}

TEST(StringUtilities, CapitalizedFirstLetter)
{
    // Leading spaces are passed over to find the letter, and the rest of the word is left alone:
    // the second U+00DF stays as it is.
    struct Case {
        const char16_t* input;
        const char16_t* output;
    } cases[] = {
        { u"  hello world", u"  Hello world" }, { u"\u00DFtra\u00DFe", u"SStra\u00DFe" }, // upper case may be longer
        { u"   ", u"   " }, { u"", u"" }, { u"1abc", u"1abc" },
        { u"\U00010428x", u"\U00010400x" }, // a letter outside the basic plane
    };
    for (const auto& c : cases)
        EXPECT_EQ(S::capitalizedFirstLetterString(String(c.input)), String(c.output)) << String(c.input).utf8();
}

TEST(StringUtilities, SpacesAndCase)
{
    EXPECT_EQ(S::stringWithSpaces(3), String("   "));
    EXPECT_EQ(S::stringWithSpaces(0), String(""));
    // A negative count is treated like zero.
    EXPECT_EQ(S::stringWithSpaces(-5), String(""));
    // A huge count answers nil instead of trying to allocate gigabytes.
    EXPECT_TRUE(S::stringWithSpaces(INT32_MAX).isNull());
    EXPECT_TRUE(S::isEqualIgnoreCase("HeLLo", "hello"));
    EXPECT_FALSE(S::isEqualIgnoreCase("hello", "hallo"));
    EXPECT_FALSE(S::isEqualIgnoreCase("a", String()));
    EXPECT_TRUE(S::isEmptyText(String()));
    EXPECT_TRUE(S::isEmptyText(""));
    // A single space counts as text, since nothing is trimmed before the test.
    EXPECT_TRUE(S::notEmptyText(" "));
}

TEST(StringUtilities, NumbersAndEmails)
{
    // Empty text passes because it holds no character that is not a digit. A caller that needs an
    // actual number has to check for emptiness too.
    EXPECT_TRUE(S::isNumber(""));
    EXPECT_TRUE(S::isNumber("0123"));
    EXPECT_TRUE(S::isNumber(u"\u0661\u0662")); // Arabic-Indic digits are decimal digits
    EXPECT_FALSE(S::isNumber("12a"));
    EXPECT_FALSE(S::isNumber("-1"));

    // The domain needs a dot and an ending longer than one letter. Digits and hyphens in the
    // ending must pass as well, because internationalized domains are written that way.
    struct Case {
        const char* address;
        bool valid;
    } cases[] = {
        { "user@example.com", true },
        { "first.last+tag@sub.example.co.uk", true },
        { "someone@company.museum", true }, // top-level domains longer than four letters exist
        { "someone@shop.xn--p1ai", true },
        { "user@example", false },
        { "user example.com", false },
        { "@example.com", false },
        { "user@example.c", false },
        { "user@exa mple.com", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(S::isValidEmail(c.address), c.valid) << c.address;
}

TEST(StringUtilities, SubstringsJoiningAndConcatenation)
{
    // The numbers are a start and an exclusive end, not a start and a length: 1 and 3 select "bc",
    // where a length of 3 would give "bcd".
    EXPECT_EQ(S::substringFromIndex("abcdef", 1, 3), String("bc"));
    EXPECT_EQ(S::substringFromIndex("abcdef", 6, 6), String(""));
    // A reversed range or an end past the text gives null, whereas the empty range at the very end
    // above gives an empty string.
    EXPECT_TRUE(S::substringFromIndex("abcdef", 4, 2).isNull());
    EXPECT_TRUE(S::substringFromIndex("abcdef", 2, 7).isNull());
    // The largest possible indexes must be refused as well, without arithmetic that wraps round
    // into the valid range.
    EXPECT_TRUE(S::substringFromIndex("abc", UINT64_MAX, UINT64_MAX).isNull());

    auto items = Array::create({ Value("a"), Value(int32_t(2)), Value(1.5) });
    EXPECT_EQ(S::stringWithArray(items.get(), ", "), String("a, 2, 1.5"));
    EXPECT_EQ(S::concatenateString("ab", "cd"), String("abcd"));
    EXPECT_EQ(S::concatenate("ab", Array::create({ Value("c"), Value("d") }).get()), String("abcd"));
    // The scheme goes together with its colon, but the two slashes stay.
    EXPECT_EQ(S::stringByDeletingScheme("https://x.y"), String("//x.y"));
    EXPECT_EQ(S::stringByDeletingScheme("plain"), String("plain"));
    EXPECT_EQ(
        S::stringByRemovingCharactersInSet(u"a1b2\U0001F600", CharacterSets::isDecimalDigit), String(u"ab\U0001F600"));
}

TEST(StringUtilities, SplittingBySeveralSeparators)
{
    auto separators = Array::create({ Value(","), Value(";") });
    EXPECT_EQ(texts(S::componentsSeparatedByStrings("a,b;c", separators.get())),
        (std::vector<std::string> { "a", "b", "c" }));
    // Separators at the ends or side by side produce empty pieces. The comma gives "" and "a;;",
    // and the semicolon then turns "a;;" into "a", "" and "".
    EXPECT_EQ(texts(S::componentsSeparatedByStrings(",a;;", separators.get())),
        (std::vector<std::string> { "", "a", "", "" }));
    EXPECT_EQ(texts(S::componentsSeparatedByStrings("", separators.get())), (std::vector<std::string> { "" }));
    EXPECT_EQ(
        texts(S::componentsSeparatedByStrings("abc", Array::create().get())), (std::vector<std::string> { "abc" }));
    // Separators apply in array order to the pieces of the one before.
    auto ordered = Array::create({ Value("ab"), Value("b") });
    // Splitting at "ab" gives "", "" and "-bb"; splitting those at "b" turns the last one into
    // "-", "" and "".
    EXPECT_EQ(texts(S::componentsSeparatedByStrings("abab-bb", ordered.get())),
        (std::vector<std::string> { "", "", "-", "", "" }));
    EXPECT_TRUE(S::componentsSeparatedByStrings(String(), separators.get()) == nullptr);

    auto targets = Array::create({ Value("ab"), Value("b") });
    // The targets are also applied one after the other: "ab" turns "abbab" into "-b-", then "b"
    // turns that into "---".
    EXPECT_EQ(S::stringByReplacingOccurrencesOfStrings("abbab", targets.get(), "-"), String("---"));
    auto chained = Array::create({ Value("a"), Value("ba") });
    // Each target is replaced throughout the text before the next one starts. If they were mixed,
    // the "b" put in for the first "a" would join the second "a" to form "ba", and the result
    // would be a single "b".
    EXPECT_EQ(S::stringByReplacingOccurrencesOfStrings("aa", chained.get(), "b"), String("bb"));
    EXPECT_EQ(S::stringByReplacingOccurrencesOfStrings("ab", chained.get(), "b"), String("bb"));
    EXPECT_EQ(S::stringByReplacingOccurrencesOfStrings("xyz", targets.get(), "b"), String("xyz"));
}

TEST(StringUtilities, LinesKeepCarriageReturns)
{
    EXPECT_EQ(texts(S::lines("a\r\nb\n\nc")), (std::vector<std::string> { "a\r", "b", "", "c" }));
    // Empty text is one empty line, not zero lines.
    EXPECT_EQ(texts(S::lines("")), (std::vector<std::string> { "" }));
}

TEST(StringUtilities, SplitToDictionary)
{
    // Keys and values are trimmed, so "a = 1" stores "1" under "a". A line without the delimiter
    // becomes a key with an empty value, and the empty piece after the last newline becomes the
    // empty key. "c=2=3" splits into three parts and is left out, which makes three entries.
    auto dictionary = S::splitToDictionary("a = 1\nb\nc=2=3\n", "\n", "=");
    ASSERT_TRUE(dictionary);
    EXPECT_EQ(dictionary->count(), 3u);
    EXPECT_EQ(dictionary->get(String("a")), Value("1"));
    EXPECT_EQ(dictionary->get(String("b")), Value(""));
    EXPECT_EQ(dictionary->get(String("")), Value(""));
    EXPECT_FALSE(dictionary->contains(String("c")));

    // CRLF: the value loses one trailing "\r", a key without a delimiter keeps it; later lines win.
    auto crlf = S::asMap("k=v\r\nsolo\r\nk=w\r\n");
    EXPECT_EQ(crlf->get(String("k")), Value("w"));
    EXPECT_TRUE(crlf->contains(String("solo\r")));
    // The second "k" replaces the value but keeps the place of the first one in the key order.
    EXPECT_EQ(crlf->allKeys()->first(), Value("k"));
    EXPECT_TRUE(crlf->isMutable());
}

TEST(StringUtilities, ClippingAndTokenBudgets)
{
    EXPECT_EQ(S::clippedString("abcde", 5), String("abcde"));
    // The limit does not include the ellipsis, so a clipped text is one unit longer than the
    // limit.
    EXPECT_EQ(S::clippedString("abcdef", 5), String(u"abcde\u2026"));
    EXPECT_EQ(S::clippedString("abcdef", 5).length(), 6u);
    EXPECT_EQ(S::clippedString("abcdef", 0), String(u"\u2026"));
    // A cut through a surrogate pair keeps the pair whole rather than half of it.
    EXPECT_EQ(S::clippedString(u"ab\U0001F600cd", 3), String(u"ab\u2026"));
    // Without a limit argument 32 units are kept, plus the ellipsis.
    EXPECT_EQ(S::clippedString(String(std::u16string(40, u'x'))).length(), 33u);
    EXPECT_EQ(S::clippedString64(String(std::u16string(64, u'x'))).length(), 64u);

    String long12289(std::u16string(12289, u'y'));
    // The text is one unit over the limit of 12288, so clipping swaps the last unit for the
    // ellipsis and the length stays 12289. Only the look at the last unit proves that anything was
    // cut.
    String clipped = NSStringAITokens::clippedString4kSafeTokens(long12289);
    EXPECT_EQ(clipped.length(), 12289u);
    EXPECT_EQ(clipped[12288], u'\u2026');
    // The plain limits allow four units a token and the safe ones three, with 1024 tokens to the
    // "k": 4 * 4096 = 16384 and 3 * 4096 = 12288.
    struct Budget {
        String (*clip)(const String&);
        uint32_t length;
    } budgets[] = {
        { NSStringAITokens::clippedString4kTokens, 16384 },
        { NSStringAITokens::clippedString4kSafeTokens, 12288 },
        { NSStringAITokens::clippedString8kTokens, 32768 },
        { NSStringAITokens::clippedString8kSafeTokens, 24576 },
        { NSStringAITokens::clippedString16kTokens, 65536 },
        { NSStringAITokens::clippedString16kSafeTokens, 49152 },
        { NSStringAITokens::clippedString32kTokens, 131072 },
        { NSStringAITokens::clippedString32kSafeTokens, 98304 },
    };
    // Longer than the largest limit, 131072, so that each function has to clip it.
    String big(std::u16string(140000, u'z'));
    for (const auto& budget : budgets) {
        EXPECT_EQ(budget.clip(big).length(), budget.length + 1);
        String exact(std::u16string(budget.length, u'z'));
        EXPECT_EQ(budget.clip(exact), exact);
    }
    EXPECT_EQ(NSStringAITokens::tokenCount("abcdefg"), 1u);
    EXPECT_EQ(NSStringAITokens::tokenCount(""), 0u);
}

TEST(StringUtilities, QuotingAndTokens)
{
    // Outer blanks are trimmed before quoting, and quote leaves inner quotation marks as they are.
    // unQuote looks at each end separately: it drops the closing mark of "say "hi"" although the
    // text does not begin with one.
    struct Case {
        const char* input;
        const char* quote;
        const char* escapeAndQuote;
        const char* unQuote;
    } cases[] = {
        { "  a b ", "\"a b\"", "\"a b\"", "a b" },
        { "say \"hi\"", "\"say \"hi\"\"", "\"say \\\"hi\\\"\"", "say \"hi" },
        { " \"x\" ", "\"\"x\"\"", "\"\\\"x\\\"\"", "x" },
        { "\"", "\"\"\"", "\"\\\"\"", "" },
        { "", "\"\"", "\"\"", "" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(S::quote(c.input), String(c.quote)) << c.input;
        EXPECT_EQ(S::escapeAndQuote(c.input), String(c.escapeAndQuote)) << c.input;
        EXPECT_EQ(S::unQuote(c.input), String(c.unQuote)) << c.input;
    }

    // The name ends at the first "<", and the value runs from there to the next ">", so "a<b<c>d>"
    // gives "b<c". Without a "<" that is followed by ">", both functions return the whole text.
    struct Token {
        const char* text;
        const char* name;
        const char* value;
    } tokens[] = {
        { "Home<123>", "Home", "123" },
        { "a>b<c", "a>b<c", "a>b<c" },
        { "no token", "no token", "no token" },
        { "<v>", "", "v" },
        { "n<>", "n", "" },
        { "a<b<c>d>", "a", "b<c" },
    };
    for (const auto& t : tokens) {
        EXPECT_EQ(S::tokenName(t.text), String(t.name)) << t.text;
        EXPECT_EQ(S::tokenValue(t.text), String(t.value)) << t.text;
    }
    // An empty or null value leaves out the brackets altogether.
    EXPECT_EQ(S::stringWithTokenName("Home", ""), String("Home"));
    EXPECT_EQ(S::stringWithTokenName("Home", String()), String("Home"));
    EXPECT_EQ(S::stringWithTokenName(String(), "1"), String("<1>"));
    EXPECT_EQ(S::stringWithTokenName("Home", "123"), String("Home<123>"));
}
