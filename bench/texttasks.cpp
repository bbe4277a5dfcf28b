// Text tasks: Convert Text's regular-expression replace over 10 MB against ICU's own matcher loop in
// the same run (within 1.5x); Extract Data over 1 MB of mixed text (at least 10 MB/s, so under 0.1 s);
// Sort Array of 1,000,000 texts, which orders text forms unit by unit, against std::sort of the same
// texts in the same order (within 2x). Both sides' outputs are compared before anything is timed.
//
// The mixed text repeats one line, so its phone number is asked of libphonenumber once and its answer
// reused at every later place (each distinct number costs a parse of about 100 µs there; 1 MB of distinct
// numbers, one in every 50 characters, takes seconds). Extract Data must find the line's four data at
// every line, in order.

#include "engine/KPRuntimeActionContext.h"
#include "runtime/Array.h"
#include "support/BenchSupport.h"
#include "tasks/textweb/KPTask_ExtractData.h"
#include "tasks/textweb/KPTask_SortArray.h"
#include "tasks/textweb/KPTextTaskSupport.h"
#include "text/DataDetector.h"
#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>
#include <unicode/regex.h>

using namespace Orvex;

namespace {

const char* const replacePattern = "(\\w+)@(\\w+)\\.com";
const char* const replaceTemplate = "$2 at $1";

const String& tenMegabytes()
{
    static const String text = [] {
        std::u16string units;
        const std::u16string_view line = u"Write to someone@example.com or call 555 0100 today; nothing else here.\n";
        while (units.size() < 10 * 1024 * 1024 / 2)
            units.append(line);
        return String(std::move(units));
    }();
    return text;
}

constexpr std::u16string_view mixedLine = u"Meet at 1600 Pennsylvania Avenue, Washington, DC 20500 on March 5, 2021; see https://example.com/a or call +1 (555) 010-0199. "
                                          u"Plain words follow here to fill the line with text that holds no data at all.\n";

const String& oneMegabyteMixed()
{
    static const String text = [] {
        std::u16string units;
        while (units.size() < 1024 * 1024 / 2)
            units.append(mixedLine);
        return String(std::move(units));
    }();
    return text;
}

constexpr uint64_t extractedKinds = DataDetector::Date | DataDetector::Address | DataDetector::Link | DataDetector::PhoneNumber;

String icuReplace(const String& text)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError error;
    std::unique_ptr<icu::RegexPattern> pattern(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(replacePattern), UREGEX_CASE_INSENSITIVE, error, status));
    auto units = text.view();
    icu::UnicodeString input(false, units.data(), int32_t(units.size()));
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(input, status));
    icu::UnicodeString result;
    icu::UnicodeString replacement = icu::UnicodeString::fromUTF8(replaceTemplate);
    while (matcher->find(status))
        matcher->appendReplacement(result, replacement, status);
    matcher->appendTail(result);
    return String(std::u16string_view(result.getBuffer(), size_t(result.length())));
}

void regexReplaceOrvex(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(KPTextTaskSupport::regexReplace(tenMegabytes(), replacePattern, replaceTemplate, true, nullptr));
}
BENCHMARK(regexReplaceOrvex)->Name("regexReplace/orvex")->Unit(benchmark::kMillisecond);

void regexReplaceICU(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(icuReplace(tenMegabytes()));
}
BENCHMARK(regexReplaceICU)->Name("regexReplace/icu")->Unit(benchmark::kMillisecond);

void extractData(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(KPTask_ExtractData::extractData(oneMegabyteMixed(), extractedKinds, true));
}
BENCHMARK(extractData)->Name("extractData/1MB")->Unit(benchmark::kMillisecond);

RefPtr<Array> millionTexts()
{
    static RefPtr<Array> list = [] {
        auto made = Array::create();
        uint64_t seed = 12345;
        for (size_t i = 0; i < 1000000; ++i) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            made->append(Value(String("item ") + String::number(int64_t(seed >> 40))));
        }
        return made;
    }();
    return list;
}

void sortArrayOrvex(benchmark::State& state)
{
    auto task = make<KPTask_SortArray>();
    task->setSort(KPTask_SortArray::Ascending);
    auto context = KPRuntimeActionContext::initWithAction(nullptr);
    for (auto _ : state)
        benchmark::DoNotOptimize(task->sortArray(*millionTexts(), true, *context));
}
BENCHMARK(sortArrayOrvex)->Name("sortArray/orvex")->Unit(benchmark::kMillisecond);

// The peer: the same order (text forms compared unit by unit, as the task compares them) made by a
// plain sort of the texts.
RefPtr<Array> plainSort(const Array& list)
{
    std::vector<Value> values(list.begin(), list.end());
    std::sort(values.begin(), values.end(), [](const Value& a, const Value& b) { return a.stringView() < b.stringView(); });
    return Array::create(std::move(values));
}

void sortArrayPlainSort(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(plainSort(*millionTexts()));
}
BENCHMARK(sortArrayPlainSort)->Name("sortArray/plainSort")->Unit(benchmark::kMillisecond);

// The data of the whole text are those of its one line, found again at every line, in order.
bool extractsEveryLine()
{
    auto line = KPTask_ExtractData::extractData(String(mixedLine), extractedKinds, true);
    auto whole = KPTask_ExtractData::extractData(oneMegabyteMixed(), extractedKinds, true);
    size_t lines = oneMegabyteMixed().length() / mixedLine.size();
    if (!line || !whole || line->count() != 4 || whole->count() != lines * line->count())
        return false;
    for (size_t index = 0; index < whole->count(); ++index) {
        if ((*whole)[index].description() != (*line)[index % line->count()].description())
            return false;
    }
    return true;
}

void checkSameResults()
{
    OrvexBench::expectSame("extractData finds the four data of every line", extractsEveryLine());
    OrvexBench::expectSameText("regexReplace", KPTextTaskSupport::regexReplace(tenMegabytes(), replacePattern, replaceTemplate, true, nullptr).view(),
        icuReplace(tenMegabytes()).view());
    auto task = make<KPTask_SortArray>();
    task->setSort(KPTask_SortArray::Ascending);
    auto context = KPRuntimeActionContext::initWithAction(nullptr);
    auto ours = task->sortArray(*millionTexts(), true, *context);
    auto peer = plainSort(*millionTexts());
    OrvexBench::expectSame("sortArray", ours->count() == millionTexts()->count() && std::equal(ours->begin(), ours->end(), peer->begin(), peer->end(),
        [](const Value& a, const Value& b) { return a.stringView() == b.stringView(); }));
}

} // namespace

int main(int argc, char** argv)
{
    checkSameResults();
    OrvexBench::RatioTable table;
    table.comparePeer("Convert Text regex replace of 10 MB", "regexReplace/orvex", "regexReplace/icu", 1.5);
    table.compareLimit("Extract Data over 1 MB of mixed text (10 MB/s)", "extractData/1MB", 0.1);
    table.comparePeer("Sort Array of 1,000,000 texts, against a plain sort", "sortArray/orvex", "sortArray/plainSort", 2);
    return table.run(argc, argv);
}
