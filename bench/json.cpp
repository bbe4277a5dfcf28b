// Reading and writing a 5 MB JSON document of action-like records, side by side with simdjson's DOM
// parser (reading) and RapidJSON's Writer (writing) on the same text. Each side pays for all the work a
// caller pays for: a read is parsing, one walk that uses every value, and releasing the document; both
// run under the allocator the product's executables link, with the settings every one of them gets
// (platform/core/AllocatorSettings.cpp) and nothing tuned for the benchmark. Before anything is timed,
// both sides must give the same values (and writes the same document); the program prints each ratio
// beside its target and exits non-zero when one is over.

#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "serialization/JSONReader.h"
#include "serialization/JSONWriter.h"
#include "support/BenchSupport.h"
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <simdjson.h>
#include <string>

using namespace Orvex;

namespace {

// Builds one document of about 5 MB from a fixed seed, checks that the readers and writers agree
// on it, then times them. DocumentGenerator appends JSON text straight to one string, and
// documentText keeps the result for the whole run, so each parse starts from the same bytes.
// checkSameOutput compares the parsed trees through sameValue and through the two walk functions
// with their Digest, then reads both written texts back. The benchmark functions time one
// operation each, and main runs the check before it compares the times in pairs.
class DocumentGenerator {
public:
    // Appends whole actions until the text has reached targetSize, so the result runs over by at
    // most one action and the closing brackets. The size is tested before an action is added: a
    // target of 0 gives an empty actions array.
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
    // Linear congruential step that relies on unsigned wrap-around at 32 bits. The low bits of
    // such a sequence repeat quickly (the lowest one just alternates), so they are shifted away
    // and callers get 24 bits, 0 to 16777215.
    uint32_t next()
    {
        m_state = m_state * 1664525u + 1013904223u;
        return m_state >> 8;
    }
    // The list must not be empty, since its size is the divisor.
    const char* pick(std::initializer_list<const char*> choices) { return choices.begin()[next() % choices.size()]; }

    void key(const char* name)
    {
        m_out += '"';
        m_out += name;
        m_out += "\":";
    }
    // Copies the value as it stands, so it must already be valid inside a JSON string. The
    // literals passed in carry their own escapes, which puts decoding work in front of the
    // readers.
    void text(const std::string& value)
    {
        m_out += '"';
        m_out += value;
        m_out += '"';
    }
    void number(long long value) { m_out += std::to_string(value); }
    // The format drops trailing zeros: 12.5 stays 12.5, but 12.00 is written as 12, which JSON
    // readers take for an integer. The same key can thus hold a real in one record and an integer
    // in the next.
    void real(double value)
    {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.6g", value);
        m_out += buffer;
    }

    // 36 characters plus the terminator fit the 40 bytes. A draw has 24 bits, so the first group
    // starts with 00 and the last group needs two draws. C++ leaves the order of the argument
    // calls open: a compiler may put the draws in other groups, but the length stays the same.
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
        // Widened before the multiplication, which would wrap in 32 bits: the largest draw gives
        // 16777215 * 977 = 16391339055. Draws up to 2198038 still fit an int32, so both integer
        // widths occur under this key.
        number(static_cast<long long>(next()) * 977);
        m_out += ',';
        key("choices");
        m_out += '[';
        // Zero to three entries, so empty arrays occur as well.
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
        // Starts at 2^53 + 1, the first whole number a double cannot hold: as a double,
        // 9007199254740993 becomes 9007199254740992. A reader that passed integers through a
        // double would change such values and fail the comparison.
        number(9007199254740993ll + next());
        m_out += '}';
    }

    std::string m_out;
    uint32_t m_state { 12345 };
};

// Built on the first call and kept until exit. That first call is the printf in main, so
// generation is never part of a timed loop.
const std::string& documentText()
{
    static const std::string text = DocumentGenerator().generate(5 * 1024 * 1024);
    return text;
}

// What the timed walks take from every value: both sides compute it the same way, so it also checks
// that they walked the same document (string lengths differ, UTF-16 units against UTF-8 bytes).
struct Digest {
    uint64_t values { 0 };
    uint64_t containers { 0 };
    uint64_t stringLength { 0 };
    int64_t integers { 0 };
    double reals { 0 };
    // Compares the real sums exactly, which works because both walks add the same doubles in the
    // same document order; another order could round differently.
    bool sameShape(const Digest& other) const
    {
        return values == other.values && containers == other.containers && integers == other.integers
            && reals == other.reals;
    }
};

// Counts a value, containers included, before looking at its kind. Keys add to stringLength only
// and are not counted as values; the simdjson walk below has to keep the same rule, or sameShape
// fails on equal documents.
void walk(const Value& value, Digest& digest)
{
    ++digest.values;
    switch (value.type()) {
    case Value::Type::String:
        digest.stringLength += value.stringView().size();
        return;
    case Value::Type::Boolean:
    case Value::Type::Int32:
    case Value::Type::Int64:
        digest.integers += value.longLongValue();
        return;
    case Value::Type::Double:
        digest.reals += value.doubleValue();
        return;
    // Arrays and dictionaries share the Object type here, so the two casts tell them apart.
    // Anything else of that type counts as a container without children.
    case Value::Type::Object:
        ++digest.containers;
        if (const Dictionary* dictionary = value.asDictionary()) {
            for (const auto& [key, element] : *dictionary) {
                digest.stringLength += key.stringView().size();
                walk(element, digest);
            }
        } else if (const Array* array = value.asArray()) {
            for (const Value& element : *array)
                walk(element, digest);
        }
        return;
    default:
        return;
    }
}

void walk(simdjson::dom::element element, Digest& digest)
{
    ++digest.values;
    switch (element.type()) {
    case simdjson::dom::element_type::STRING:
        digest.stringLength += std::string_view(element).size();
        return;
    case simdjson::dom::element_type::BOOL:
        digest.integers += bool(element);
        return;
    case simdjson::dom::element_type::INT64:
        digest.integers += int64_t(element);
        return;
    case simdjson::dom::element_type::UINT64:
        digest.integers += static_cast<int64_t>(uint64_t(element));
        return;
    case simdjson::dom::element_type::DOUBLE:
        digest.reals += double(element);
        return;
    case simdjson::dom::element_type::OBJECT:
        ++digest.containers;
        for (auto [key, child] : simdjson::dom::object(element)) {
            digest.stringLength += key.size();
            walk(child, digest);
        }
        return;
    case simdjson::dom::element_type::ARRAY:
        ++digest.containers;
        for (simdjson::dom::element child : simdjson::dom::array(element))
            walk(child, digest);
        return;
    default:
        return;
    }
}

// Whether our value is the one simdjson read: the same kinds, numbers, texts and key order.
bool sameValue(const Value& ours, simdjson::dom::element theirs)
{
    switch (theirs.type()) {
    case simdjson::dom::element_type::NULL_VALUE:
        return ours.isNull();
    case simdjson::dom::element_type::BOOL:
        return ours.isBoolean() && ours.boolValue() == bool(theirs);
    // simdjson has one signed kind where ours has two widths, so either width is accepted as long
    // as the number matches.
    case simdjson::dom::element_type::INT64:
        return (ours.type() == Value::Type::Int32 || ours.type() == Value::Type::Int64)
            && ours.longLongValue() == int64_t(theirs);
    // Whole numbers too large for int64 are expected as Double on our side, so theirs is converted
    // before the comparison: 18446744073709551615 becomes 18446744073709551616.0.
    case simdjson::dom::element_type::UINT64:
        return ours.type() == Value::Type::Double && ours.doubleValue() == static_cast<double>(uint64_t(theirs));
    case simdjson::dom::element_type::DOUBLE:
        return ours.type() == Value::Type::Double && ours.doubleValue() == double(theirs);
    case simdjson::dom::element_type::STRING:
        // Ours is converted to UTF-8 first, so the decoded texts are compared and not their
        // escapes.
        return ours.isString() && ours.string().utf8() == std::string_view(theirs);
    case simdjson::dom::element_type::ARRAY: {
        const Array* array = ours.asArray();
        // The counts are compared first, so the index below stays inside our array.
        if (!array || array->count() != simdjson::dom::array(theirs).size())
            return false;
        size_t index = 0;
        for (simdjson::dom::element child : simdjson::dom::array(theirs)) {
            if (!sameValue((*array)[index++], child))
                return false;
        }
        return true;
    }
    case simdjson::dom::element_type::OBJECT: {
        const Dictionary* dictionary = ours.asDictionary();
        if (!dictionary || dictionary->count() != simdjson::dom::object(theirs).size())
            return false;
        // Both sides are walked in step, so the same pairs in another order count as different.
        // The equal counts keep entry from passing the end.
        auto entry = dictionary->begin();
        for (auto [key, child] : simdjson::dom::object(theirs)) {
            if (entry->first.string().utf8() != key || !sameValue(entry->second, child))
                return false;
            ++entry;
        }
        return true;
    }
    }
    return false;
}

// Checks, before anything is timed, that both readers give the same values and that both writers
// write a text that reads back as the document.
void checkSameOutput()
{
    const std::string& text = documentText();
    Value ours = JSONReader::read(text);
    // theirs points into memory owned by this parser, so the parser has to live as long as the
    // element is used and must not parse another text meanwhile.
    simdjson::dom::parser parser;
    simdjson::dom::element theirs;
    // get returns an error code that is zero on success, hence the negation.
    OrvexBench::expectSame("reading the document", !ours.isNil() && !parser.parse(text).get(theirs));
    OrvexBench::expectSame("read values", sameValue(ours, theirs));
    Digest ourDigest, theirDigest;
    walk(ours, ourDigest);
    walk(theirs, theirDigest);
    OrvexBench::expectSame("walks of the document", ourDigest.sameShape(theirDigest));

    auto ourText = JSONWriter::write(ours);
    OrvexBench::expectSame("writing the document", ourText.has_value());
    rapidjson::Document document;
    document.Parse(text.c_str());
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    // The texts are compared by what they read back as, not byte by byte, since two writers may
    // escape differently and still write the same document. The views point into ourText and
    // buffer, which outlive the loop.
    for (std::string_view written : { std::string_view(*ourText), std::string_view(buffer.GetString(), buffer.GetSize()) }) {
        simdjson::dom::parser again;
        simdjson::dom::element back;
        // simdjson may read past the end of its input, so the text is copied into a string with
        // the padding it requires.
        simdjson::padded_string padded(written.data(), written.size());
        OrvexBench::expectSame("written documents", !again.parse(padded).get(back) && sameValue(ours, back));
    }
}

void ourRead(benchmark::State& state)
{
    const std::string& text = documentText();
    for (auto _ : state) {
        Digest digest;
        {
            // Lives in the inner block so that releasing the tree falls within the timed
            // iteration.
            Value value = JSONReader::read(text);
            if (value.isNil())
                state.SkipWithError("read failed");
            walk(value, digest);
        }
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

void simdjsonDOMRead(benchmark::State& state)
{
    // Copied into a padded string once, ahead of the loop, so the copy is not part of the timed
    // read.
    simdjson::padded_string text(documentText());
    // A caller keeps its parser, whose document is released by being reused for the next text: a
    // fresh document per read would make simdjson fault in tens of megabytes that its users never pay.
    simdjson::dom::parser parser;
    for (auto _ : state) {
        Digest digest;
        simdjson::dom::element root;
        if (parser.parse(text).get(root))
            state.SkipWithError("simdjson failed");
        walk(root, digest);
        benchmark::DoNotOptimize(digest);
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
        // Each pass writes the same value, so the last size serves for all of them in the byte
        // count.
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
        // A fresh buffer in each pass, so growing and freeing the output is timed here as it is
        // for our text.
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        document.Accept(writer);
        size = buffer.GetSize();
        benchmark::DoNotOptimize(buffer.GetString());
    }
    state.SetBytesProcessed(state.iterations() * size);
}

} // namespace

// main passes the strings given to Name on to the table, so both places must change together.
BENCHMARK(ourRead)->Name("read/orvex")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(simdjsonDOMRead)->Name("read/simdjsonDOM")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ourWrite)->Name("write/orvex")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(rapidJSONWrite)->Name("write/rapidJSON")->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    std::printf("Document: %zu bytes\n", documentText().size());
    checkSameOutput();
    OrvexBench::RatioTable table;
    // The last argument is the target ratio: with simdjson at 10 ms, the target for ours is 30 ms.
    table.comparePeer("read 5 MB: ours / simdjson DOM", "read/orvex", "read/simdjsonDOM", 3);
    table.comparePeer("write 5 MB: ours / RapidJSON Writer", "write/orvex", "write/rapidJSON", 2);
    return table.run(argc, argv);
}
