/*
 * Pins how text is searched: first and last positions, prefixes and suffixes, character sets,
 * lists of needles and wildcard patterns. Positions count UTF-16 units of the searched text, even
 * when the needle matches in a different but canonically equivalent form. An empty or null needle
 * is never found, and an empty list satisfies neither the any nor the all checks. Searches go
 * mostly through the string utility; the iterating search and the wildcard matcher are also called
 * directly.
 */
#include "runtime/Array.h"
#include "support/TestSupport.h"
#include "text/TextSearch.h"
#include "text/Wildcard.h"
#include "utilities/NSStringExtended.h"
#include <gtest/gtest.h>

using namespace Orvex;
namespace S = NSStringExtended;

namespace {
// One unit long, while eCombining below is two; the positions expected in the equivalence test
// depend on that difference.
const String eAcute = u"\u00E9"; // precomposed
const String eCombining = u"e\u0301"; // decomposed
} // namespace

TEST(StringSearch, PositionsAndMissingMatches)
{
    // Matches may overlap, so the last "aa" in "aaa" starts at 1. Each emoji takes two units,
    // which puts the second one at 1 + 2 + 1 = 4.
    struct Case {
        String text;
        String needle;
        int32_t first;
        int32_t last;
    } cases[] = {
        { "abcabc", "abc", 0, 3 },
        { "abcabc", "c", 2, 5 },
        { "abcabc", "x", -1, -1 },
        { "abc", "", -1, -1 },
        { "", "", -1, -1 },
        { "", "a", -1, -1 },
        { String(), "a", -1, -1 },
        { "a", String(), -1, -1 },
        { "aaa", "aa", 0, 1 },
        { u"x\U0001F600y\U0001F600", u"\U0001F600", 1, 4 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(S::indexOf(c.text, c.needle), c.first) << c.text.utf8() << " / " << c.needle.utf8();
        EXPECT_EQ(S::lastIndexOf(c.text, c.needle), c.last) << c.text.utf8() << " / " << c.needle.utf8();
    }
}

TEST(StringSearch, CanonicallyEquivalentFormsMatch)
{
    // Precomposed and decomposed forms find each other; ranges are in the searched text's units.
    String composedText = String("caf") + eAcute + String(" and caf") + eAcute;
    String decomposedText = String("caf") + eCombining + String(" and caf") + eCombining;
    EXPECT_EQ(S::indexOf(composedText, String("caf") + eCombining), 0);
    // The first word takes four units here and " and " five, hence 9. In the decomposed text the
    // first word takes five, so its second accented letter starts at 5 + 5 + 3 = 13.
    EXPECT_EQ(S::lastIndexOf(composedText, String("caf") + eCombining), 9);
    EXPECT_EQ(S::indexOf(decomposedText, eAcute), 3);
    EXPECT_EQ(S::lastIndexOf(decomposedText, eAcute), 13);
    EXPECT_TRUE(S::endsWith(decomposedText, eAcute));
    EXPECT_TRUE(S::endsWith(composedText, eCombining));
    EXPECT_TRUE(S::startsWith(decomposedText, String("caf") + eAcute));

    // A match never takes a letter without its combining marks.
    EXPECT_EQ(S::indexOf(eAcute, "e"), -1);
    EXPECT_EQ(S::indexOf(eCombining, "e"), -1);
    // The first "e" has no mark of its own, because the next unit is another letter; it matches
    // while the accented one after it would not.
    EXPECT_EQ(S::indexOf(String("e") + eCombining, "e"), 0);
    EXPECT_FALSE(S::startsWith(eCombining, "e"));
    EXPECT_FALSE(S::contains(String("caf") + eCombining, "cafe"));

    // Combining marks in a different but canonically equal order.
    String dotBelowThenAbove = u"q\u0323\u0307";
    String dotAboveThenBelow = u"q\u0307\u0323";
    // The marks sit on opposite sides of the letter, so their order carries no meaning and both
    // spellings are the same character.
    EXPECT_EQ(S::indexOf(String("x") + dotBelowThenAbove, dotAboveThenBelow), 1);

    // Singleton decompositions: the Kelvin sign is a "K", also after a long plain prefix.
    String kelvin = String(std::u16string(100, u'a')) + String(u"\u212A!");
    // The hundred plain letters make the special sign appear late, so a search that handles plain
    // text separately must still notice it. The sign is at 100 and the "!" at 101.
    EXPECT_EQ(S::indexOf(kelvin, "K!"), 100);
    EXPECT_EQ(S::lastIndexOf(kelvin, "aK"), 99);
    // The sign stands between the last "a" and the "!", and must not be skipped as if it were a
    // mark.
    EXPECT_EQ(S::indexOf(kelvin, "a!"), -1);
}

TEST(StringSearch, SearchingPastNonLatinTextKeepsPositions)
{
    // Three characters and a space put the first "abc" at 4; the accented word fills 8 to 10, so
    // the second is at 12.
    String text = u"\u65E5\u672C\u8A9E abc \u00E9t\u00E9 abc";
    EXPECT_EQ(S::indexOf(text, "abc"), 4);
    EXPECT_EQ(S::lastIndexOf(text, "abc"), 12);
    // Each call to next continues behind the previous match, and an empty result marks the end.
    TextSearch search(text.view(), u"abc");
    auto first = search.next();
    auto second = search.next();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->location, 4u);
    EXPECT_EQ(second->location, 12u);
    EXPECT_FALSE(search.next());
}

TEST(StringSearch, UnpairedSurrogatesAreSearchedLikeOtherUnits)
{
    std::u16string lone = u"ab";
    // Appended as numbers because a literal cannot name half a pair. The units are a, b, D800, c,
    // d, DC00, at positions 0 to 5.
    lone.push_back(0xD800);
    lone += u"cd";
    lone.push_back(0xDC00);
    String text(lone);
    EXPECT_EQ(S::indexOf(text, "cd"), 3);
    EXPECT_EQ(S::indexOf(text, String(std::u16string(1, 0xD800))), 2);
    EXPECT_EQ(S::lastIndexOf(text, String(std::u16string(1, 0xDC00))), 5);
    // The halves stay in the pieces on either side of "cd", so splitting gives two parts.
    EXPECT_EQ(S::componentsSeparatedByString(text, "cd")->count(), 2u);
}

TEST(StringSearch, PrefixSuffixAndContainment)
{
    // An empty text is not a prefix, suffix or part of anything here, unlike in the standard
    // library, where it matches everywhere.
    struct Case {
        const char* text;
        const char* other;
        bool starts;
        bool ends;
        bool contains;
    } cases[] = {
        { "abcabc", "abc", true, true, true },
        { "abcabc", "", false, false, false },
        { "", "", false, false, false },
        { "", "a", false, false, false },
        { "abca", "ab", true, false, true },
        { "xab", "ab", false, true, true },
        { "ab", "abc", false, false, false },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(S::startsWith(c.text, c.other), c.starts) << c.text << " / " << c.other;
        EXPECT_EQ(S::endsWith(c.text, c.other), c.ends) << c.text << " / " << c.other;
        EXPECT_EQ(S::contains(c.text, c.other), c.contains) << c.text << " / " << c.other;
    }
}

TEST(StringSearch, AnyCharacterTakesTheCharactersInTheirOrder)
{
    // The set's order decides, not the text's: "b" is tried first and found at 1, although "a"
    // stands earlier at 0.
    EXPECT_EQ(S::indexOfAnyCharacter("ab", "ba"), 1);
    EXPECT_EQ(S::indexOfAnyCharacter("ab", "xa"), 0);
    EXPECT_EQ(S::indexOfAnyCharacter("ab", "xy"), -1);
    // Again "a" is tried first, so its last position 2 is the answer and not the later "b" at 3.
    EXPECT_EQ(S::lastIndexOfAnyCharacter("abab", "ab"), 2);
    EXPECT_EQ(S::indexOfAnyCharacter("ab", ""), -1);
    // A character outside the basic plane is one character, not two halves.
    EXPECT_EQ(S::indexOfAnyCharacter(u"x\U0001F600", u"\U0001F600"), 1);
}

TEST(StringSearch, AnyAndAllOfArrays)
{
    // One fitting element is enough wherever it stands: "bc" is second. The number among the texts
    // must not disturb the search.
    auto list = Array::create({ Value("zz"), Value("bc"), Value(int32_t(5)) });
    auto empty = Array::create();
    EXPECT_TRUE(S::containsAny("abcd", list.get()));
    EXPECT_FALSE(S::startsWithAny("abcd", list.get()));
    EXPECT_TRUE(S::startsWithAny("zzz", list.get()));
    EXPECT_TRUE(S::endsWithAny("abc", list.get()));
    EXPECT_FALSE(S::containsAny("abcd", empty.get()));
    EXPECT_FALSE(S::containsAny("abcd", nullptr));

    auto both = Array::create({ Value("a"), Value("d") });
    EXPECT_TRUE(S::containsAll("abcd", both.get()));
    EXPECT_FALSE(S::containsAll("abc", both.get()));
    // With no elements the answer is false, although "all of nothing" would usually count as true.
    EXPECT_FALSE(S::containsAll("abcd", empty.get()));
    EXPECT_FALSE(S::containsAll("", both.get()));
}

TEST(StringSearch, WildcardMatchesTheWholeText)
{
    // Case matters, and "?" takes exactly one character, even one of two units such as the emoji.
    // For "abcabd" the star has to try again: "ab" fits at 0 but fails at "c", and only the
    // attempt from 3 reaches the end.
    struct Case {
        const char16_t* text;
        const char16_t* pattern;
        bool matches;
    } cases[] = {
        { u"report.txt", u"*.txt", true },
        { u"report.txt", u"*.TXT", false },
        { u"report.txt", u"report", false },
        { u"abc", u"a?c", true },
        { u"ac", u"a?c", false },
        { u"", u"*", true },
        { u"", u"?", false },
        { u"a\U0001F600c", u"a?c", true },
        { u"aXbXc", u"a*b*c", true },
        { u"abcabd", u"*abd", true },
        { u"x.orvexbackup-2020.zip", u"*.orvexbackup*.zip", true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(S::like(String(c.text), String(c.pattern)), c.matches)
            << String(c.text).utf8() << " like " << String(c.pattern).utf8();

    // Pathological patterns stay fast: the matcher never recurses.
    std::u16string longText(20000, u'a');
    // The text contains no "b", so the match must fail, but only after the fifty stars could have
    // been spread over 20000 letters in a vast number of ways. A matcher that tried them all would
    // not finish.
    std::u16string hostile;
    for (int i = 0; i < 50; ++i)
        hostile += u"*a";
    hostile += u"b";
    EXPECT_FALSE(Wildcard::matches(longText, hostile));

    // Spaces around the commas do not belong to the patterns, and one matching pattern is enough.
    EXPECT_TRUE(S::likeMultiple("notes.md", "*.txt, *.md ,*.doc"));
    EXPECT_FALSE(S::likeMultiple("notes.md", "*.txt,*.doc"));
    // An empty list contains no pattern, so nothing matches.
    EXPECT_FALSE(S::likeMultiple("notes.md", ""));
}
