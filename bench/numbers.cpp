// descriptionWithFormat: against a hand-written snprintf loop over the same UTF-16 buffers, side by side.
// Target: within 3 times the hand-written loop.

#include "support/BenchSupport.h"
#include "utilities/NSNumberExtended.h"
#include <benchmark/benchmark.h>
#include <cstdio>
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

// What a caller would write by hand for the same format: copy the text, print each conversion of the
// number with snprintf.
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
        // The conversion runs from "%" over flags, width and precision to its letter.
        size_t end = format.find_first_not_of(u"-+ #0123456789.", percent + 1);
        if (end == std::u16string_view::npos)
            end = format.size() - 1;
        std::string conversion(format.begin() + percent, format.begin() + end + 1);
        char buffer[64];
        int written = std::snprintf(buffer, sizeof buffer, conversion.c_str(), value);
        for (int k = 0; k < written; ++k)
            out.push_back(static_cast<unsigned char>(buffer[k]));
        i = end + 1;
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

} // namespace

int main(int argc, char** argv)
{
    OrvexBench::expectSameText("descriptionWithFormat of a megabyte of text",
        NSNumberExtended::descriptionWithFormat(3.14159, largeFormat()).view(),
        handFormatted(largeFormat().view(), 3.14159));
    String shortFormat("Total %.2f");
    for (size_t i = 0; i < shortFormats; i += 997) {
        double value = static_cast<double>(i) * 0.37;
        OrvexBench::expectSameText("descriptionWithFormat of short formats",
            NSNumberExtended::descriptionWithFormat(value, shortFormat).view(),
            handFormatted(shortFormat.view(), value));
    }

    OrvexBench::RatioTable table;
    table.comparePeer("descriptionWithFormat, 1 MB of text", "largeTextFramework", "largeTextByHand", 3);
    table.comparePeer("descriptionWithFormat, 64K short formats", "manyNumbersFramework", "manyNumbersByHand", 3);
    return table.run(argc, argv);
}
