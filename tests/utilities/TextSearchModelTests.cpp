// Checks the canonical-equivalence search against a brute-force model over a small alphabet whose
// decompositions and combining classes are written out here by hand.

#include "support/TestSupport.h"
#include "text/TextSearch.h"
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <random>

using namespace Orvex;

namespace {

struct Letter {
    std::u16string units;
    std::u16string decomposition;
    int combiningClass;
};

const std::vector<Letter>& alphabet()
{
    static const std::vector<Letter> letters = {
        { u"a", u"a", 0 },
        { u"e", u"e", 0 },
        { u"K", u"K", 0 },
        { u"\u00E9", u"e\u0301", 0 }, // é
        { u"\u1EB9", u"e\u0323", 0 }, // ẹ
        { u"\u212A", u"K", 0 }, // Kelvin sign
        { u"\u0301", u"\u0301", 230 },
        { u"\u0307", u"\u0307", 230 },
        { u"\u0323", u"\u0323", 220 },
        { u"\u65E5", u"\u65E5", 0 },
        { u"\U0001F600", u"\U0001F600", 0 },
        { std::u16string(1, char16_t(0xD800)), std::u16string(1, char16_t(0xD800)), 0 },
    };
    return letters;
}

struct Text {
    std::u16string units;
    std::vector<size_t> letters; // alphabet index of each letter, in order
};

int combiningClassOf(char16_t unit)
{
    return unit == 0x0301 || unit == 0x0307 ? 230 : unit == 0x0323 ? 220 : 0;
}

// NFD of a run of letters: decompose, then order each run of combining marks by class (stable).
std::u16string modelNFD(const std::vector<size_t>& letters, size_t from, size_t to)
{
    std::u16string out;
    for (size_t i = from; i < to; ++i)
        out += alphabet()[letters[i]].decomposition;
    size_t i = 0;
    while (i < out.size()) {
        if (!combiningClassOf(out[i])) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < out.size() && combiningClassOf(out[j]))
            ++j;
        std::stable_sort(out.begin() + i, out.begin() + j,
            [](char16_t a, char16_t b) { return combiningClassOf(a) < combiningClassOf(b); });
        i = j;
    }
    return out;
}

struct ModelMatch {
    size_t location;
    size_t length;
    bool operator==(const ModelMatch&) const = default;
};

// Every match in the model: between two boundaries, which are the ends of the text and the letters that
// are not combining marks.
std::vector<ModelMatch> modelMatches(const Text& text, const Text& needle)
{
    std::vector<size_t> offsets { 0 };
    for (size_t letter : text.letters)
        offsets.push_back(offsets.back() + alphabet()[letter].units.size());
    auto isBoundary = [&](size_t index) {
        return index == 0 || index == text.letters.size() || alphabet()[text.letters[index]].combiningClass == 0;
    };
    std::u16string wanted = modelNFD(needle.letters, 0, needle.letters.size());
    std::vector<ModelMatch> matches;
    for (size_t s = 0; s < text.letters.size(); ++s) {
        if (!isBoundary(s))
            continue;
        for (size_t e = s + 1; e <= text.letters.size(); ++e) {
            if (isBoundary(e) && modelNFD(text.letters, s, e) == wanted)
                matches.push_back({ offsets[s], offsets[e] - offsets[s] });
        }
    }
    return matches;
}

Text randomText(std::mt19937& random, size_t maximumLetters)
{
    Text text;
    size_t count = std::uniform_int_distribution<size_t>(0, maximumLetters)(random);
    // Lean towards the letters that interact, so that the interesting cases come up often.
    std::discrete_distribution<size_t> pick({ 4, 4, 2, 3, 2, 2, 3, 2, 2, 1, 1, 1 });
    for (size_t i = 0; i < count; ++i) {
        size_t letter = pick(random);
        // Two lone surrogates in a row would read as a pair only when high then low; ours are all high.
        text.letters.push_back(letter);
        text.units += alphabet()[letter].units;
    }
    return text;
}

} // namespace

TEST(TextSearchModel, MatchesTheBruteForceModel)
{
    std::mt19937 random(20240610);
    for (int round = 0; round < 4000; ++round) {
        Text text = randomText(random, 10);
        Text needle = randomText(random, 3);
        if (round % 3 == 0) {
            // A long plain stretch somewhere, for the block-wise scans.
            size_t at = std::uniform_int_distribution<size_t>(0, text.letters.size())(random);
            text.letters.insert(text.letters.begin() + static_cast<long>(at), 70, 0);
            text.units.clear();
            for (size_t letter : text.letters)
                text.units += alphabet()[letter].units;
        }
        if (needle.letters.empty())
            continue;
        auto all = modelMatches(text, needle);
        std::string context = "round " + std::to_string(round) + " text";
        for (char16_t unit : text.units)
            context += " " + std::to_string(unit);
        context += " needle";
        for (char16_t unit : needle.units)
            context += " " + std::to_string(unit);

        // First and last matches.
        auto first = TextSearch::first(text.units, needle.units);
        auto last = TextSearch::last(text.units, needle.units);
        if (all.empty()) {
            EXPECT_FALSE(first) << context << " found " << first->location << "+" << first->length;
            EXPECT_FALSE(last) << context;
            continue;
        }
        auto byStart = [](const ModelMatch& a, const ModelMatch& b) { return a.location < b.location; };
        ModelMatch expectedFirst = *std::min_element(all.begin(), all.end(), byStart);
        ModelMatch expectedLast = *std::max_element(all.begin(), all.end(), byStart);
        ASSERT_TRUE(first) << context;
        EXPECT_EQ((ModelMatch { first->location, first->length }), expectedFirst) << context;
        ASSERT_TRUE(last) << context;
        EXPECT_EQ((ModelMatch { last->location, last->length }), expectedLast) << context;

        // Successive matches do not overlap and each is the first one after the previous.
        TextSearch search(text.units, needle.units);
        size_t position = 0;
        while (auto range = search.next()) {
            ModelMatch* expected = nullptr;
            for (auto& match : all) {
                if (match.location >= position && (!expected || match.location < expected->location))
                    expected = &match;
            }
            ASSERT_TRUE(expected) << context;
            EXPECT_EQ((ModelMatch { range->location, range->length }), *expected) << context;
            position = range->end();
        }

        EXPECT_EQ(TextSearch::hasPrefix(text.units, needle.units), expectedFirst.location == 0) << context;
    }
}
