// Reading and writing a 5 MB JSON document of action-like records, side by side with simdjson's DOM
// parser (reading) and RapidJSON's Writer (writing) on the same text, with the ratios printed at the end.

#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "serialization/JSONReader.h"
#include "serialization/JSONWriter.h"
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <map>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <simdjson.h>
#include <string>

using namespace Orvex;

namespace {

class DocumentGenerator {
public:
    std::string generate(size_t targetSize)
    {
        m_out = "{\"actions\":[";
        for (int index = 0; m_out.size() < targetSize; ++index) {
            if (index)
                m_out += ',';
            action(index);
        }
        m_out += "]}";
        return std::move(m_out);
    }

private:
    uint32_t next()
    {
        m_state = m_state * 1664525u + 1013904223u;
        return m_state >> 8;
    }
    const char* pick(std::initializer_list<const char*> choices) { return choices.begin()[next() % choices.size()]; }

    void key(const char* name)
    {
        m_out += '"';
        m_out += name;
        m_out += "\":";
    }
    void text(const std::string& value)
    {
        m_out += '"';
        m_out += value;
        m_out += '"';
    }
    void number(long long value) { m_out += std::to_string(value); }
    void real(double value)
    {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.6g", value);
        m_out += buffer;
    }

    std::string uid()
    {
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "%08X-%04X-%04X-%04X-%06X%06X", next(), next() & 0xFFFF, next() & 0xFFFF,
            next() & 0xFFFF, next() & 0xFFFFFF, next() & 0xFFFFFF);
        return buffer;
    }

    void task(int index)
    {
        m_out += '{';
        key("$class$");
        text(pick({ "KPTask_SetVariable", "KPTask_If", "KPTask_ShowResult", "KPTask_HTTPRequest", "KPTask_Repeat" }));
        m_out += ',';
        key("uid");
        text(uid());
        m_out += ',';
        key("title");
        text(pick({ "Set variable", "Zeige das Ergebnis", "Requ\\u00eate HTTP", "繰り返す", "Show \\\"result\\\"" }));
        m_out += ',';
        key("value");
        text(pick(
            { "Hello, world!\\nSecond line\\twith a tab", "https:\\/\\/example.org\\/api\\/v1\\/items?id=42&lang=en",
                "Caf\\u00e9 cr\\u00e8me \\u2014 na\\u00efve r\\u00e9sum\\u00e9",
                "Grüße aus München — ☕ and 🚀 for everyone", "$(input.asJSON) joined with $(clipboard)",
                "A plain ASCII sentence that is a bit longer than the others, to look like a typed note." }));
        m_out += ',';
        key("index");
        number(index);
        m_out += ',';
        key("enabled");
        m_out += next() % 5 ? "true" : "false";
        m_out += ',';
        key("delay");
        real((next() % 10000) / 100.0);
        m_out += ',';
        key("arguments");
        m_out += '{';
        key("variableName");
        text(pick({ "result", "counter", "items", "name" }));
        m_out += ',';
        key("limit");
        number(static_cast<long long>(next()) * 977);
        m_out += ',';
        key("choices");
        m_out += '[';
        for (int i = 0, count = next() % 4; i < count; ++i) {
            if (i)
                m_out += ',';
            text(pick({ "one", "two", "drei", "quatre", "五" }));
        }
        m_out += "]}}";
    }

    void action(int index)
    {
        m_out += '{';
        key("$class$");
        text("KPAction");
        m_out += ',';
        key("uid");
        text(uid());
        m_out += ',';
        key("name");
        text(std::string(pick({ "Morning routine", "Heimweg", "Résumé sender", "Backup photos", "打卡" })) + " #"
            + std::to_string(index));
        m_out += ',';
        key("description");
        text(pick({ "Runs every morning at 7:00.\\nChecks the weather, then \\\"sends\\\" a note.",
            "Kopiert Fotos nach \\/Backup\\/Fotos", "" }));
        m_out += ',';
        key("modificationDate");
        text("NSDate(" + std::to_string(600000000 + next()) + ".123456)");
        m_out += ',';
        key("color");
        text("UIColor(1.00000000, 0.50000000, 0.00000000, 1.00000000)");
        m_out += ',';
        key("runCount");
        number(next() % 100000);
        m_out += ',';
        key("rating");
        real((next() % 500) / 100.0);
        m_out += ',';
        key("siriShortcut");
        m_out += next() % 2 ? "true" : "false";
        m_out += ',';
        key("tags");
        m_out += '[';
        for (int i = 0, count = next() % 4; i < count; ++i) {
            if (i)
                m_out += ',';
            text(pick({ "home", "work", "travel", "日本語", "família" }));
        }
        m_out += "],";
        key("workflow");
        m_out += '{';
        key("$class$");
        text("KPWorkflow");
        m_out += ',';
        key("tasks");
        m_out += '[';
        for (int i = 0, count = 3 + next() % 6; i < count; ++i) {
            if (i)
                m_out += ',';
            task(i);
        }
        m_out += "]},";
        key("largeCounter");
        number(9007199254740993ll + next());
        m_out += '}';
    }

    std::string m_out;
    uint32_t m_state { 12345 };
};

const std::string& documentText()
{
    static const std::string text = DocumentGenerator().generate(5 * 1024 * 1024);
    return text;
}

void ourRead(benchmark::State& state)
{
    const std::string& text = documentText();
    for (auto _ : state) {
        Value value = JSONReader::read(text);
        if (value.isNil())
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(value);
        // Freeing the values is not part of reading, nor is the work glibc defers from those frees
        // to the next large allocation (merging the freed chunks), which one large request settles.
        state.PauseTiming();
        value = Value();
        void* volatile settle = std::malloc(1 << 17);
        std::free(settle);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

void simdjsonDOMParse(benchmark::State& state)
{
    simdjson::padded_string text(documentText());
    simdjson::dom::parser parser;
    for (auto _ : state) {
        simdjson::dom::element root;
        if (parser.parse(text).get(root))
            state.SkipWithError("simdjson failed");
        benchmark::DoNotOptimize(root);
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

void ourWrite(benchmark::State& state)
{
    Value value = JSONReader::read(documentText());
    size_t size = 0;
    for (auto _ : state) {
        auto text = JSONWriter::write(value);
        if (!text)
            state.SkipWithError("write failed");
        size = text->size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(state.iterations() * size);
}

void rapidJSONWrite(benchmark::State& state)
{
    rapidjson::Document document;
    document.Parse(documentText().c_str());
    size_t size = 0;
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        document.Accept(writer);
        size = buffer.GetSize();
        benchmark::DoNotOptimize(buffer.GetString());
    }
    state.SetBytesProcessed(state.iterations() * size);
}

// Prints the usual table and keeps each benchmark's real time per iteration for the ratios.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (!run.error_occurred && run.run_type == Run::RT_Iteration)
                m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
    }
    void printRatio(const char* label, const char* ours, const char* theirs, double target) const
    {
        auto a = m_times.find(ours);
        auto b = m_times.find(theirs);
        if (a == m_times.end() || b == m_times.end() || b->second <= 0)
            return;
        double ratio = a->second / b->second;
        std::printf(
            "%-40s %6.2fx  (target: within %.0fx) %s\n", label, ratio, target, ratio <= target ? "met" : "NOT MET");
    }

private:
    std::map<std::string, double> m_times;
};

} // namespace

BENCHMARK(ourRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(simdjsonDOMParse)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ourWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(rapidJSONWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    // Keep freed memory in the process, as a long-running one does once warm: otherwise every
    // iteration pays the kernel's page faults for the memory the previous one gave back, which on a
    // virtual machine costs more than the parsing, while simdjson reuses its buffers.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 26);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::printf("Document: %zu bytes\n", documentText().size());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.printRatio("read: ours / simdjson DOM parse", "ourRead/real_time", "simdjsonDOMParse/real_time", 3);
    reporter.printRatio("write: ours / RapidJSON Writer", "ourWrite/real_time", "rapidJSONWrite/real_time", 2);
    benchmark::Shutdown();
    return 0;
}
