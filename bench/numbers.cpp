// descriptionWithFormat: against a hand-written snprintf loop over the same UTF-16 buffers, side by side.
#include "utilities/NSNumberExtended.h"
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>

using namespace Orvex;

namespace {

constexpr size_t megabyte = 1 << 20;

// One conversion inside a megabyte of literal text.
const String& largeFormat()
{
    static const String text = [] {
        std::u16string units(megabyte / 2, u'x');
        units += u"Total %.2f, 100%% done";
        units.append(megabyte / 2, u'y');
        return String(std::move(units));
    }();
    return text;
}

// What a caller would write by hand for the same format: copy the text, print the one conversion.
std::u16string handFormatted(std::u16string_view format, double value)
{
    std::u16string out;
    out.reserve(format.size() + 32);
    size_t i = 0;
    while (i < format.size()) {
        size_t percent = format.find(u'%', i);
        if (percent == std::u16string_view::npos) {
            out.append(format.substr(i));
            break;
        }
        out.append(format.substr(i, percent - i));
        if (format[percent + 1] == '%') {
            out.push_back(u'%');
            i = percent + 2;
            continue;
        }
        char buffer[64];
        int written = std::snprintf(buffer, sizeof buffer, "%.2f", value);
        for (int k = 0; k < written; ++k)
            out.push_back(static_cast<unsigned char>(buffer[k]));
        i = percent + 5; // "%.2f"
    }
    return out;
}

void largeTextFramework(benchmark::State& state)
{
    const String& format = largeFormat();
    for (auto _ : state)
        benchmark::DoNotOptimize(NSNumberExtended::descriptionWithFormat(3.14159, format));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * format.length() * 2);
}

void largeTextByHand(benchmark::State& state)
{
    const String& format = largeFormat();
    for (auto _ : state)
        benchmark::DoNotOptimize(String(handFormatted(format.view(), 3.14159)));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * format.length() * 2);
}

// A megabyte of output from many short formats, as a macro expansion over a large list would make.
constexpr size_t shortFormats = megabyte / 16;

void manyNumbersFramework(benchmark::State& state)
{
    String format("Total %.2f");
    for (auto _ : state) {
        size_t length = 0;
        for (size_t i = 0; i < shortFormats; ++i)
            length += NSNumberExtended::descriptionWithFormat(static_cast<double>(i) * 0.37, format).length();
        benchmark::DoNotOptimize(length);
    }
}

void manyNumbersByHand(benchmark::State& state)
{
    String format("Total %.2f");
    for (auto _ : state) {
        size_t length = 0;
        for (size_t i = 0; i < shortFormats; ++i)
            length += String(handFormatted(format.view(), static_cast<double>(i) * 0.37)).length();
        benchmark::DoNotOptimize(length);
    }
}

BENCHMARK(largeTextFramework)->Unit(benchmark::kMicrosecond);
BENCHMARK(largeTextByHand)->Unit(benchmark::kMicrosecond);
BENCHMARK(manyNumbersFramework)->Unit(benchmark::kMillisecond);
BENCHMARK(manyNumbersByHand)->Unit(benchmark::kMillisecond);

// Keeps the time per iteration of each benchmark so that the ratios can be printed at the end.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
            m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    double time(const std::string& name) const
    {
        auto found = m_times.find(name);
        return found == m_times.end() ? 0 : found->second;
    }

private:
    std::map<std::string, double> m_times;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char* ours, const char* hand) {
        double byHand = reporter.time(hand);
        if (byHand > 0)
            std::printf("%s / %s: %.2fx (target: within 3x)\n", ours, hand, reporter.time(ours) / byHand);
    };
    ratio("largeTextFramework", "largeTextByHand");
    ratio("manyNumbersFramework", "manyNumbersByHand");
    benchmark::Shutdown();
}
