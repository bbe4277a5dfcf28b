// The text operations that run over whole documents, each beside a hand-written loop over the same UTF-16
// buffer doing the same work. Prints the ratios at the end (target: within 3x).

#include "runtime/Array.h"
#include "utilities/NSStringExtended.h"
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace Orvex;

namespace {

// About 1 MB of prose: mostly ASCII, with accented letters, a dash, a euro sign and the odd emoji, in lines
// of comma-separated clauses.
const String& document()
{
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
        while (out.size() < (1u << 20))
            out += sentences[i++ % 5];
        // A marker near the end for the search.
        out.insert(out.size() - out.size() / 10, u"NEEDLE-7f3a");
        return String(std::move(out));
    }();
    return text;
}

const char16_t* const needle = u"NEEDLE-7f3a";

// Hand-written loops over the raw buffer.

std::u16string handURLEncode(std::u16string_view units)
{
    static const char16_t hex[] = u"0123456789ABCDEF";
    bool allowed[128] = {};
    for (char c = 'a'; c <= 'z'; ++c)
        allowed[static_cast<int>(c)] = true;
    for (char c = 'A'; c <= 'Z'; ++c)
        allowed[static_cast<int>(c)] = true;
    for (char c = '0'; c <= '9'; ++c)
        allowed[static_cast<int>(c)] = true;
    for (char c : std::string_view("-._~!$&'()*+,;=:@/?"))
        allowed[static_cast<unsigned char>(c)] = true;
    std::u16string out;
    out.reserve(units.size() + units.size() / 4);
    auto put = [&](unsigned byte) {
        out.push_back(u'%');
        out.push_back(hex[byte >> 4]);
        out.push_back(hex[byte & 15]);
    };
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
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size())
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        if (c < 0x800) {
            put(0xC0 | (c >> 6));
            put(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            put(0xE0 | (c >> 12));
            put(0x80 | ((c >> 6) & 0x3F));
            put(0x80 | (c & 0x3F));
        } else {
            put(0xF0 | (c >> 18));
            put(0x80 | ((c >> 12) & 0x3F));
            put(0x80 | ((c >> 6) & 0x3F));
            put(0x80 | (c & 0x3F));
        }
    }
    return out;
}

int32_t handIndexOf(std::u16string_view units, std::u16string_view wanted)
{
    const size_t n = units.size(), m = wanted.size();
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

std::vector<std::u16string> handSplit(std::u16string_view units, const std::vector<std::u16string_view>& separators)
{
    std::vector<std::u16string_view> pieces { units };
    for (std::u16string_view separator : separators) {
        std::vector<std::u16string_view> next;
        for (std::u16string_view piece : pieces) {
            size_t start = 0;
            for (size_t i = 0; i + separator.size() <= piece.size();) {
                if (piece.compare(i, separator.size(), separator) == 0) {
                    next.push_back(piece.substr(start, i - start));
                    i += separator.size();
                    start = i;
                } else {
                    ++i;
                }
            }
            next.push_back(piece.substr(start));
        }
        pieces.swap(next);
    }
    std::vector<std::u16string> out;
    out.reserve(pieces.size());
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

BENCHMARK(urlEncodeOrvex)->Name("urlEncode/orvex")->Unit(benchmark::kMillisecond);
BENCHMARK(urlEncodeHand)->Name("urlEncode/hand")->Unit(benchmark::kMillisecond);
BENCHMARK(indexOfOrvex)->Name("indexOf/orvex")->Unit(benchmark::kMillisecond);
BENCHMARK(indexOfHand)->Name("indexOf/hand")->Unit(benchmark::kMillisecond);
BENCHMARK(splitOrvex)->Name("componentsSeparatedByStrings/orvex")->Unit(benchmark::kMillisecond);
BENCHMARK(splitHand)->Name("componentsSeparatedByStrings/hand")->Unit(benchmark::kMillisecond);

// Keeps the console output and remembers each run's time for the ratios.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
            m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void printRatios() const
    {
        std::printf("\nRatio to the hand-written loop (target: within 3x)\n");
        for (const char* name : { "urlEncode", "indexOf", "componentsSeparatedByStrings" }) {
            auto ours = m_times.find(std::string(name) + "/orvex");
            auto hand = m_times.find(std::string(name) + "/hand");
            if (ours == m_times.end() || hand == m_times.end() || hand->second <= 0)
                continue;
            double ratio = ours->second / hand->second;
            std::printf("  %-30s %6.2fx %s\n", name, ratio, ratio <= 3.0 ? "ok" : "OVER TARGET");
        }
    }

private:
    std::map<std::string, double> m_times;
};

void checkSameResults()
{
    const String& text = document();
    bool same = NSStringExtended::urlEncode(text).view() == handURLEncode(text.view())
        && NSStringExtended::indexOf(text, String(needle)) == handIndexOf(text.view(), needle);
    auto separators = Array::create({ Value("\n"), Value(", ") });
    auto pieces = NSStringExtended::componentsSeparatedByStrings(text, separators.get());
    auto handPieces = handSplit(text.view(), { u"\n", u", " });
    same = same && pieces->count() == handPieces.size();
    for (size_t i = 0; same && i < handPieces.size(); ++i)
        same = pieces->at(i).string().view() == handPieces[i];
    if (!same)
        std::fprintf(stderr, "warning: the hand-written loops do not compute the same results\n");
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    checkSameResults();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
