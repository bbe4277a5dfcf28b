// The text operations that run over whole documents, each beside a hand-written loop over the same UTF-16
// buffer doing the same work. Target: within 3 times the hand-written loop.

#include "runtime/Array.h"
#include "support/BenchSupport.h"
#include "utilities/NSStringExtended.h"
#include <benchmark/benchmark.h>
#include <string>
#include <vector>

using namespace Orvex;

namespace {

// About 1 MB of prose: mostly ASCII, with accented letters, a dash, a euro sign and the odd emoji, in lines
// of comma-separated clauses.
const String& document()
{
    // Built on the first call and kept, so both sides of each comparison read the same buffer.
    static const String text = [] {
        const char16_t* sentences[] = {
            u"The quick brown fox jumps over the lazy dog, and the caf\u00E9 opens at nine; ",
            u"prices rose by 5% to \u20AC12.50 \u2014 nobody minded, ",
            u"see https://example.com/path?q=1#top for details, ",
            u"na\u00EFve questions are welcome \U0001F600, ",
            u"lines end here\n",
        };
        std::u16string out;
        size_t i = 0;
        // The size is counted in UTF-16 units: 1,048,576 of them, overshot by less than one
        // sentence because whole sentences are appended.
        while (out.size() < (1u << 20))
            out += sentences[i++ % 5];
        // A marker near the end for the search.
        out.insert(out.size() - out.size() / 10, u"NEEDLE-7f3a");
        return String(std::move(out));
    }();
    return text;
}

// No sentence contains a capital N, so a search passes about nine tenths of the text before its
// first unit matches.
const char16_t* const needle = u"NEEDLE-7f3a";

// Hand-written loops over the raw buffer.

std::u16string handURLEncode(std::u16string_view units)
{
    static const char16_t hex[] = u"0123456789ABCDEF";
    // Indexed by ASCII code, so it may be read only after the c < 128 test below.
    bool allowed[128] = {};
    for (char c = 'a'; c <= 'z'; ++c)
        allowed[static_cast<int>(c)] = true;
    for (char c = 'A'; c <= 'Z'; ++c)
        allowed[static_cast<int>(c)] = true;
    for (char c = '0'; c <= '9'; ++c)
        allowed[static_cast<int>(c)] = true;
    // The percent sign is left out, so "5%" in the text becomes "5%25". The hash is left out too,
    // as only its last occurrence stays plain.
    for (char c : std::string_view("-._~!$&'()*+,;=:@/?"))
        allowed[static_cast<unsigned char>(c)] = true;
    std::u16string out;
    out.reserve(units.size() + units.size() / 4);
    auto put = [&](unsigned byte) {
        out.push_back(u'%');
        out.push_back(hex[byte >> 4]);
        out.push_back(hex[byte & 15]);
    };
    // Without a hash this is npos, which no index equals. With several, the earlier ones are
    // written as %23 and only the last is kept.
    size_t lastHash = units.rfind(u'#');
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (c < 128) {
            if (allowed[c])
                out.push_back(static_cast<char16_t>(c));
            else if (i == lastHash)
                out.push_back(u'#');
            else
                put(c);
            continue;
        }
        // Joins a surrogate pair and steps over its second half: D83D DE00 gives 0x10000 + 0xF400
        // + 0x200 = 0x1F600. Without the step the low half would be encoded again by itself.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size())
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        // Two UTF-8 bytes: U+00E9 gives C3 and A9, written as %C3%A9.
        if (c < 0x800) {
            put(0xC0 | (c >> 6));
            put(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // Three bytes: U+20AC gives %E2%82%AC.
            put(0xE0 | (c >> 12));
            put(0x80 | ((c >> 6) & 0x3F));
            put(0x80 | (c & 0x3F));
        } else {
            // Four bytes: U+1F600 gives %F0%9F%98%80.
            put(0xF0 | (c >> 18));
            put(0x80 | ((c >> 12) & 0x3F));
            put(0x80 | ((c >> 6) & 0x3F));
            put(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// A plain loop: libstdc++'s find over UTF-16 compares unit by unit through char_traits and is slower.
int32_t handIndexOf(std::u16string_view units, std::u16string_view wanted)
{
    const size_t n = units.size(), m = wanted.size();
    // Written as a sum because n - m would wrap round for a wanted text longer than the buffer.
    // The wanted text must not be empty, since its first unit is read.
    for (size_t i = 0; i + m <= n; ++i) {
        if (units[i] != wanted[0])
            continue;
        size_t k = 1;
        while (k < m && units[i + k] == wanted[k])
            ++k;
        if (k == m)
            return static_cast<int32_t>(i);
    }
    return -1;
}

// Splits at each separator in turn, as the pieces of one split are split again by the next.
std::vector<std::u16string> handSplit(std::u16string_view units, const std::vector<std::u16string_view>& separators)
{
    // The pieces are views into units, so no text is copied while splitting and the buffer must
    // outlive the loops.
    std::vector<std::u16string_view> pieces { units };
    for (std::u16string_view separator : separators) {
        std::vector<std::u16string_view> next;
        for (std::u16string_view piece : pieces) {
            size_t start = 0;
            // A separator must not be empty, or start would stop advancing and the loop would
            // never end.
            for (size_t found; (found = piece.find(separator, start)) != std::u16string_view::npos;) {
                next.push_back(piece.substr(start, found - start));
                start = found + separator.size();
            }
            // The rest after the last separator is kept even when empty. Thus "a, b\nc, " splits
            // at the newline into "a, b" and "c, ", then at the comma and space into "a", "b", "c"
            // and "".
            next.push_back(piece.substr(start));
        }
        pieces.swap(next);
    }
    std::vector<std::u16string> out;
    out.reserve(pieces.size());
    // Copies each view into a string of its own, so the result no longer depends on the buffer.
    for (std::u16string_view piece : pieces)
        out.emplace_back(piece);
    return out;
}

void urlEncodeOrvex(benchmark::State& state)
{
    const String& text = document();
    for (auto _ : state)
        benchmark::DoNotOptimize(NSStringExtended::urlEncode(text));
}

void urlEncodeHand(benchmark::State& state)
{
    const String& text = document();
    for (auto _ : state)
        benchmark::DoNotOptimize(handURLEncode(text.view()));
}

void indexOfOrvex(benchmark::State& state)
{
    const String& text = document();
    // Made before the loop, so that the conversion to String is not timed.
    String wanted(needle);
    for (auto _ : state)
        benchmark::DoNotOptimize(NSStringExtended::indexOf(text, wanted));
}

void indexOfHand(benchmark::State& state)
{
    const String& text = document();
    for (auto _ : state)
        benchmark::DoNotOptimize(handIndexOf(text.view(), needle));
}

void splitOrvex(benchmark::State& state)
{
    const String& text = document();
    // The same separators in the same order as splitHand uses, also built outside the timing.
    auto separators = Array::create({ Value("\n"), Value(", ") });
    for (auto _ : state)
        benchmark::DoNotOptimize(NSStringExtended::componentsSeparatedByStrings(text, separators.get()));
}

void splitHand(benchmark::State& state)
{
    const String& text = document();
    std::vector<std::u16string_view> separators { u"\n", u", " };
    for (auto _ : state)
        benchmark::DoNotOptimize(handSplit(text.view(), separators));
}

// The names given here are the ones main passes to the table, so the two must change together.
BENCHMARK(urlEncodeOrvex)->Name("urlEncode/orvex")->Unit(benchmark::kMillisecond);
BENCHMARK(urlEncodeHand)->Name("urlEncode/hand")->Unit(benchmark::kMillisecond);
BENCHMARK(indexOfOrvex)->Name("indexOf/orvex")->Unit(benchmark::kMillisecond);
BENCHMARK(indexOfHand)->Name("indexOf/hand")->Unit(benchmark::kMillisecond);
BENCHMARK(splitOrvex)->Name("componentsSeparatedByStrings/orvex")->Unit(benchmark::kMillisecond);
BENCHMARK(splitHand)->Name("componentsSeparatedByStrings/hand")->Unit(benchmark::kMillisecond);

void checkSameResults()
{
    const String& text = document();
    OrvexBench::expectSameText("urlEncode", NSStringExtended::urlEncode(text).view(), handURLEncode(text.view()));
    OrvexBench::expectSame(
        "indexOf", NSStringExtended::indexOf(text, String(needle)) == handIndexOf(text.view(), needle));
    auto separators = Array::create({ Value("\n"), Value(", ") });
    auto pieces = NSStringExtended::componentsSeparatedByStrings(text, separators.get());
    auto handPieces = handSplit(text.view(), { u"\n", u", " });
    bool same = pieces->count() == handPieces.size();
    // Differing counts make same false before the loop starts, so at(i) is not asked for a piece
    // past the end; the first differing piece stops it too.
    for (size_t i = 0; same && i < handPieces.size(); ++i)
        same = pieces->at(i).string().view() == handPieces[i];
    OrvexBench::expectSame("componentsSeparatedByStrings", same);
}

} // namespace

int main(int argc, char** argv)
{
    // Runs before the timings, since a ratio means something only if both sides produce the same
    // result.
    checkSameResults();
    OrvexBench::RatioTable table;
    // The 3 is the target: the library call may take up to three times as long as the hand-written
    // loop.
    table.comparePeer("urlEncode of 1 MB", "urlEncode/orvex", "urlEncode/hand", 3);
    table.comparePeer("indexOf in 1 MB", "indexOf/orvex", "indexOf/hand", 3);
    table.comparePeer("componentsSeparatedByStrings of 1 MB", "componentsSeparatedByStrings/orvex",
        "componentsSeparatedByStrings/hand", 3);
    return table.run(argc, argv);
}
