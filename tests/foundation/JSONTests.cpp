/*
 * Checks JSONReader and JSONWriter against fixed texts and values and against each other by round
 * trips. Much of it is tables of cases run under SCOPED_TRACE, so a failure names the text that
 * caused it. Values go through the readJSON and writeJSON helpers, and failures are judged by the
 * message and byte offset in SerializationError. Several tests aim at quicker paths inside the
 * reader, such as short decimals and repeated keys or texts, where a wrong shortcut would give a
 * plausible but wrong value.
 */
#include "runtime/Array.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "runtime/Set.h"
#include "serialization/JSONReader.h"
#include "serialization/JSONWriter.h"
#include "support/TestSupport.h"
#include <charconv>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using namespace Orvex;

namespace {

// A text that cannot be read gives a nil Value, which is distinct from the value null that the
// text "null" gives.
Value readJSON(std::string_view text, SerializationError* error = nullptr, JSONReadOptions options = {})
{
    return JSONReader::read(text, error, options);
}

// A refused value records a test failure with the writer's message and gives an empty text, so the
// caller's comparison still runs.
std::string writeJSON(const Value& value, bool prettyPrint = false)
{
    SerializationError error;
    auto text = JSONWriter::write(value, prettyPrint, &error);
    EXPECT_TRUE(text.has_value()) << error.description().utf8();
    return text.value_or("");
}

} // namespace

TEST(JSON, NumbersKeepTheirKindThroughText)
{
    // An integer becomes Int32 if it fits and otherwise Int64: 2147483647 is the last Int32.
    // 9223372036854775808, one past INT64_MAX, becomes a Double. A point or an exponent gives a
    // Double even for a whole number such as 1e2, and 1e-400, too small for a double, reads as
    // zero without an error.
    struct Case {
        const char* text;
        Value::Type type;
        Value value;
    } cases[] = {
        { "0", Value::Type::Int32, Value(int32_t(0)) },
        { "-2147483648", Value::Type::Int32, Value(int32_t(INT32_MIN)) },
        { "2147483647", Value::Type::Int32, Value(int32_t(INT32_MAX)) },
        { "2147483648", Value::Type::Int64, Value(int64_t(2147483648ll)) },
        { "-123456789012345678", Value::Type::Int64, Value(int64_t(-123456789012345678ll)) },
        { "[100000009]", Value::Type::Object, Value(Array::create({ Value(int32_t(100000009)) })) },
        { "-9223372036854775808", Value::Type::Int64, Value(int64_t(INT64_MIN)) },
        { "9223372036854775807", Value::Type::Int64, Value(int64_t(INT64_MAX)) },
        { "9223372036854775808", Value::Type::Double, Value(9223372036854775808.0) },
        { "1.0", Value::Type::Double, Value(1.0) },
        { "1e2", Value::Type::Double, Value(100.0) },
        { "-0.5E-3", Value::Type::Double, Value(-0.0005) },
        { "1e-400", Value::Type::Double, Value(0.0) },
        { "true", Value::Type::Boolean, Value(true) },
        { "false", Value::Type::Boolean, Value(false) },
        { "null", Value::Type::Null, Value::null() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SerializationError error;
        Value value = readJSON(c.text, &error);
        ASSERT_FALSE(value.isNil()) << error.description().utf8();
        // The type is checked on its own, so the test does not rest on how equality treats numbers
        // of different types.
        EXPECT_EQ(value.type(), c.type);
        EXPECT_EQ(value, c.value);
    }

    // Values to text and back: the kind survives (a double stays a double even when integral).
    struct WriteCase {
        Value value;
        const char* text;
        Value::Type readBackType;
    } writes[] = {
        { Value(int32_t(-7)), "-7", Value::Type::Int32 },
        { Value(int64_t(1) << 40), "1099511627776", Value::Type::Int64 },
        { Value(1.0), "1.0", Value::Type::Double },
        { Value(-0.0), "-0.0", Value::Type::Double },
        { Value(0.1), "0.1", Value::Type::Double },
        { Value(1e300), "1e+300", Value::Type::Double },
        { Value(5e-324), "5e-324", Value::Type::Double },
        { Value(123456.789), "123456.789", Value::Type::Double },
        { Value(0.1f), "0.1", Value::Type::Double },
        { Value(true), "true", Value::Type::Boolean },
        { Value::null(), "null", Value::Type::Null },
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.text);
        EXPECT_EQ(writeJSON(w.value), w.text);
        Value back = readJSON(w.text);
        EXPECT_EQ(back.type(), w.readBackType);
        // A float is written with the digits a float needs, so 0.1f gives "0.1". Read back as a
        // double that is not the same number as 0.1f widened, so the two are compared as floats.
        if (w.value.type() == Value::Type::Float)
            EXPECT_EQ(back.floatValue(), w.value.floatValue());
        else
            EXPECT_EQ(back, w.value);
    }
    // Negative zero equals zero, so the comparisons above would miss a lost sign.
    EXPECT_TRUE(std::signbit(readJSON("-0.0").doubleValue()));
}

// Short decimals take a quicker path than long ones; both must give the double a full conversion gives.
TEST(JSON, DecimalsReadAsTheNearestDouble)
{
    // std::from_chars serves as the reference for the nearest double. The results are compared
    // byte by byte, which also tells -0.0 from 0.0.
    auto expectExact = [](const std::string& text) {
        SCOPED_TRACE(text);
        double expected = 0;
        ASSERT_EQ(std::from_chars(text.data(), text.data() + text.size(), expected).ec, std::errc());
        Value value = readJSON(text);
        ASSERT_EQ(value.type(), Value::Type::Double);
        double read = value.doubleValue();
        EXPECT_EQ(std::memcmp(&read, &expected, sizeof read), 0) << read << " against " << expected;
    };
    // These sit at the edges of exact arithmetic. 1e22 is the largest power of ten a double holds
    // exactly; 9007199254740993 is 2^53 + 1, halfway between two doubles; others lie near the
    // largest finite, smallest normal and smallest subnormal values. The last ones vary how the
    // exponent is spelled.
    for (const char* text : { "0.1", "-0.0", "0e5", "9.5", "123456789012345.6", "12345678901234.56", "1e22", "1e23",
             "1e-22", "1e-23", "-4.35e+21", "0.000000000000000000001234", "999999999999999e22", "999999999999999e-22",
             "9007199254740993.0", "1.7976931348623157e308", "4.9e-324", "2.2250738585072011e-308", "3.14159E0",
             "0.30000000000000004", "7e-0", "1E+000000000000000000002" })
        expectExact(text);
    // Random decimals of up to 17 digits with exponents in and beyond the quick range.
    uint64_t state = 42;
    // The seed is fixed and the unsigned arithmetic wraps by definition, so each run tests the
    // same numbers and a failure can be repeated.
    auto next = [&] { return state = state * 6364136223846793005ull + 1442695040888963407ull; };
    for (int i = 0; i < 20000; ++i) {
        // Shifting by 11 to 60 bits leaves 53 down to 4 bits, which mixes short and long numbers;
        // unshifted values would nearly all be long.
        uint64_t digits = next() >> (11 + next() % 50);
        int exponent = static_cast<int>(next() % 61) - 30;
        std::string text = std::to_string(digits);
        // Puts the point at a random place: 1234 with point 2 becomes "12.34". At 0 the text would
        // begin with a point, which JSON does not allow, so ".0" is added at the end instead.
        size_t point = next() % text.size();
        if (point)
            text.insert(point, ".");
        else
            text += ".0";
        expectExact((i % 2 ? "-" : "") + text + "e" + std::to_string(exponent));
    }
}

TEST(JSON, ObjectsKeepKeyOrderAndTheLastOfRepeatedKeys)
{
    Value value = readJSON(R"({"zeta":1,"alpha":{"y":[1,2],"x":null},"mid":"m","zeta":3})");
    auto* dictionary = value.asDictionary();
    ASSERT_TRUE(dictionary);
    EXPECT_TRUE(dictionary->isMutable());
    ASSERT_EQ(dictionary->count(), 3u);
    // The repeated "zeta" keeps the place of its first appearance and takes the value of its last.
    EXPECT_EQ(dictionary->entries()[0].first, Value("zeta"));
    EXPECT_EQ(dictionary->entries()[0].second, Value(int32_t(3)));
    EXPECT_EQ(dictionary->entries()[1].first, Value("alpha"));
    EXPECT_EQ(dictionary->entries()[2].first, Value("mid"));
    auto* inner = dictionary->get("alpha").asDictionary();
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->entries()[0].first, Value("y"));
    EXPECT_TRUE(inner->get("x").isNull());
    // Containers inside the document are mutable too, not just the outermost one.
    EXPECT_TRUE(inner->get("y").asArray()->isMutable());

    // Many keys (the dictionary's hash index) keep order and merge repeats the same way.
    std::string text = "{";
    // Keys run from k20 down to k1, so k7 stands at position 20 - 7 = 13. Its repeat at the end
    // must change the value there without moving it or adding a 21st entry.
    for (int i = 20; i > 0; --i)
        text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    text += "\"k7\":\"last\"}";
    Value manyValue = readJSON(text);
    auto* many = manyValue.asDictionary();
    ASSERT_TRUE(many);
    ASSERT_EQ(many->count(), 20u);
    EXPECT_EQ(many->entries()[0].first, Value("k20"));
    EXPECT_EQ(many->entries()[13].first, Value("k7"));
    EXPECT_EQ(many->get("k7"), Value("last"));
    // Comparing texts makes the order of the keys count as well as their values.
    EXPECT_EQ(writeJSON(readJSON(writeJSON(Value(many)))), writeJSON(Value(many)));
}

TEST(JSON, RepeatedKeysMergeHoweverTheirTextIsWritten)
{
    // The reader tells most keys apart without comparing texts; these repeats it must still find.
    std::string longKey(40, 'L');
    std::string manyKeys;
    // Gives the keys m0 to m19, so the repeated m3 added in the table must be found among twenty
    // and stay at position 3.
    for (int i = 0; i < 20; ++i)
        manyKeys += "\"m" + std::to_string(i) + "\":0,";
    struct Case {
        std::string text;
        size_t count;
        const char* key;
        Value value;
        // Where the key is expected among the entries; cases that leave it out expect the first
        // place.
        size_t position { 0 };
    };
    const Case cases[] = {
        { "{\"" + longKey + "\":1,\"b\":2,\"" + longKey + "\":3}", 2, longKey.c_str(), int32_t(3) },
        { R"({"k1":1,"b":2,"k\u0031":3})", 2, "k1", int32_t(3) },
        { R"({"k\u0031":1,"b":2,"k1":3})", 2, "k1", int32_t(3) },
        { R"({"caf\u00e9":1,"café":3})", 1, "café", int32_t(3) },
        { R"({"日本":1,"b":2,"\u65e5\u672c":3})", 2, "日本", int32_t(3) },
        { R"({"\u65e5本":1,"日\u672c":3})", 1, "日本", int32_t(3) },
        { "{" + manyKeys + "\"m3\":3}", 20, "m3", int32_t(3), 3 },
        { R"({"a":{"a":1,"a":2},"a":3})", 1, "a", int32_t(3) },
        { R"({"a":1,"b":{"a":2,"c":2},"a":3})", 2, "a", int32_t(3) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Value value = readJSON(c.text);
        auto* dictionary = value.asDictionary();
        ASSERT_TRUE(dictionary);
        EXPECT_EQ(dictionary->count(), c.count);
        EXPECT_EQ(dictionary->get(c.key), c.value);
        EXPECT_EQ(dictionary->entries()[c.position].first, Value(c.key));
    }
}

TEST(JSON, TextsInTheSamePlaceOfSuccessiveRecordsReadAsWritten)
{
    // The reader expects a record's keys and texts to repeat the previous record's; each of these differs
    // from the one before, some only past its first bytes or by an escape.
    const char* written[] = { "ab", "a", "abc", "ab\\u0063", "a\\\"", "a\\u0062", "ab", "abcdefghijk", "abcdefghijl",
        "abcdefgh", "abcdefghi" };
    const char* read[] = { "ab", "a", "abc", "abc", "a\"", "ab", "ab", "abcdefghijk", "abcdefghijl", "abcdefgh", "abcdefghi" };
    std::string text = "[";
    for (const char* record : written)
        text += std::string("{\"") + record + "\":\"" + record + "\"},";
    // The last record has another shape, with "ab" one level deeper and a number as its value, so
    // an expectation carried over from the earlier records does not fit it. It also accounts for
    // the one extra record in the count below.
    text += "{\"x\":{\"ab\":8}}]";
    Value value = readJSON(text);
    auto* records = value.asArray();
    ASSERT_TRUE(records);
    ASSERT_EQ(records->count(), std::size(read) + 1);
    for (size_t i = 0; i < std::size(read); ++i) {
        SCOPED_TRACE(read[i]);
        auto* record = records->at(i).asDictionary();
        ASSERT_TRUE(record);
        ASSERT_EQ(record->count(), 1u);
        EXPECT_EQ(record->entries()[0].first, Value(read[i]));
        EXPECT_EQ(record->entries()[0].second, Value(read[i]));
    }
    EXPECT_EQ(records->last().asDictionary()->get("x").asDictionary()->get("ab"), Value(int32_t(8)));
}

TEST(JSON, RepeatedTextsReadAsWritten)
{
    // The reader shares a text with an earlier reading of the same bytes. Texts that differ anywhere must
    // still read apart, and a text whose first reading a repeated key let go must read again once texts
    // of its size, alike in their first and last bytes but not in its, may have taken its memory.
    std::string middle(24, 'm');
    // a and b have the same length, beginning and end and differ in a single letter in the middle,
    // so comparing length and outer bytes cannot tell them apart.
    std::string a = "head of the text " + middle + "A" + middle + " end";
    std::string b = "head of the text " + middle + "B" + middle + " end";
    std::string others;
    std::vector<Value> otherValues;
    // Each of these stays as long as a: "head" becomes "tail", and four of the letters m from byte
    // 20 on become a number from 1000 to 1999, which makes all of them distinct.
    for (int i = 0; i < 1000; ++i) {
        std::string other = a;
        other.replace(0, 4, "tail");
        other.replace(20, 4, std::to_string(1000 + i));
        others += ",\"" + other + "\"";
        otherValues.emplace_back(String(other));
    }
    // Puts the extra values after the first item, where the text has others, so items must not be
    // empty.
    auto list = [](std::initializer_list<Value> items, const std::vector<Value>& more = {}) {
        std::vector<Value> all(items);
        all.insert(all.begin() + 1, more.begin(), more.end());
        return Value(Array::create(all));
    };
    struct Case {
        std::string text;
        Value read;
    };
    // In the last two cases a repeated key discards a value or merges a key holding the text a. A
    // thousand texts of the same length follow, and then a is read again, which must not give one
    // of those instead.
    const Case cases[] = {
        { R"(["ab","ac","ab","a","abc","","ab",""])", list({ "ab", "ac", "ab", "a", "abc", "", "ab", "" }) },
        { R"(["abcdefgh","abcdefgi","abcdefghi","bbcdefghi","abcdefgh","abcdefghi"])",
            list({ "abcdefgh", "abcdefgi", "abcdefghi", "bbcdefghi", "abcdefgh", "abcdefghi" }) },
        { "[\"" + a + "\",\"" + b + "\",\"" + a + "\",\"" + b + "\"]", list({ a.c_str(), b.c_str(), a.c_str(), b.c_str() }) },
        { R"(["a\"b","a\\","a\\\"","a\"b","a\\"])", list({ "a\"b", "a\\", "a\\\"", "a\"b", "a\\" }) },
        { R"(["caf\u00e9 cr\u00e8me, na\u00efve r\u00e9sum\u00e9","café crème, naïve résumé","caf\u00e9 cr\u00e8me, na\u00efve r\u00e9sum\u00e9"])",
            list({ "café crème, naïve résumé", "café crème, naïve résumé", "café crème, naïve résumé" }) },
        { "[{\"" + a + "\":\"" + a + "\"},\"" + a + "\",{\"" + b + "\":1,\"" + a + "\":2}]",
            list({ Dictionary::create({ { a.c_str(), a.c_str() } }), a.c_str(),
                Dictionary::create({ { b.c_str(), int32_t(1) }, { a.c_str(), int32_t(2) } }) }) },
        { "[{\"k\":\"" + a + "\",\"k\":1}" + others + ",\"" + a + "\"]",
            list({ Dictionary::create({ { "k", int32_t(1) } }), a.c_str() }, otherValues) },
        { "[{\"" + a + "\":1,\"" + a + "\":2}" + others + ",{\"" + a + "\":3}]",
            list({ Dictionary::create({ { a.c_str(), int32_t(2) } }), Dictionary::create({ { a.c_str(), int32_t(3) } }) },
                otherValues) },
    };
    for (const auto& c : cases) {
        // Cut short because the cases with a thousand extra texts run to over 70,000 bytes.
        SCOPED_TRACE(c.text.substr(0, 200));
        SerializationError error;
        Value value = readJSON(c.text, &error);
        ASSERT_FALSE(value.isNil()) << error.description().utf8();
        // Comparing the written texts covers order and nesting in one check.
        EXPECT_EQ(writeJSON(value), writeJSON(c.read));
    }
}

TEST(JSON, ManyShortTextsReadBackRight)
{
    // More distinct short texts than the reader shares, each repeated, as keys and as values.
    std::string text = "[";
    // Both rounds write the same 20000 records, so record i and record i + 20000 hold equal texts.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 20000; ++i)
            text += "{\"k" + std::to_string(i) + "\":\"v" + std::to_string(i) + "\"},";
    }
    // Turns the comma after the last record into the closing bracket.
    text.back() = ']';
    Value value = readJSON(text);
    auto* array = value.asArray();
    ASSERT_TRUE(array);
    ASSERT_EQ(array->count(), 40000u);
    // Samples 41 of the 40000 records, spread over both rounds; the remainder by 20000 gives the
    // number in the record's text.
    for (size_t i = 0; i < array->count(); i += 997) {
        auto* record = array->at(i).asDictionary();
        ASSERT_TRUE(record);
        EXPECT_EQ(record->get(String("k" + std::to_string(i % 20000))), Value(String("v" + std::to_string(i % 20000))));
    }
    // A text of many output chunks comes out whole.
    EXPECT_EQ(writeJSON(value), text);
    EXPECT_EQ(readJSON(writeJSON(value, true)), value);
}

TEST(JSON, StringEscapesAreDecoded)
{
    Value value = readJSON(R"("q\" b\\ s\/ \b\f\n\r\t \u00e9\u20AC \ud83d\ude00 lone\ud800 end\udc00")");
    std::u16string expected = u"q\" b\\ s/ \b\f\n\r\t é€ 😀 lone";
    expected.push_back(char16_t(0xD800));
    expected += u" end";
    expected.push_back(char16_t(0xDC00));
    EXPECT_EQ(value.string(), String(std::u16string_view(expected)));
    // Raw UTF-8 text, three- and four-byte sequences included.
    EXPECT_EQ(readJSON("\"Grüße ☕ 🚀\"").string(), String(u"Grüße ☕ 🚀"));
}

TEST(JSON, WriterEscapesWhatJSONRequires)
{
    std::u16string text = u"a\"b\\c/d\b\f\n\r\t";
    text.push_back(0x01);
    text.push_back(0x1F);
    text.push_back(0x7F);
    text += u"é€😀";
    text.push_back(0xDBFF); // a high surrogate without its low one
    text.push_back(u'x');
    text.push_back(0xDC00); // a low surrogate alone
    String string { std::u16string_view(text) };
    std::string written = writeJSON(string);
    // The writer uses the short escapes where JSON has them, escapes the slash too, and gives
    // other control characters four hexadecimal digits. 0x7F and text beyond ASCII go out as they
    // are, except lone surrogates, which UTF-8 cannot hold and which are therefore escaped.
    EXPECT_EQ(written,
        "\"a\\\"b\\\\c\\/d\\b\\f\\n\\r\\t\\u0001\\u001f\x7F"
        "é€😀\\udbffx\\udc00\"");
    EXPECT_EQ(readJSON(written).string(), string);

    // Every BMP code unit survives a round trip.
    std::u16string all;
    // The counter is wider than the code unit because a char16_t would wrap to 0 and not reach the
    // limit. In this ascending order 0xDBFF is followed by 0xDC00, which forms one valid pair; the
    // other surrogates stand alone.
    for (char32_t unit = 1; unit < 0x10000; ++unit)
        all.push_back(static_cast<char16_t>(unit));
    String everything { std::u16string_view(all) };
    EXPECT_EQ(readJSON(writeJSON(everything)).string(), everything);
}

TEST(JSON, PrettyAndCompactReadBackEqual)
{
    auto record = Dictionary::create({
        { "$class$", "KPAction" },
        { "name", "Morning ☕" },
        { "count", int32_t(3) },
        { "ratio", 0.25 },
        { "tasks", Array::create({ Dictionary::create({ { "a", true } }), Array::create(), Dictionary::create() }) },
        { "nothing", Value::null() },
    });
    std::string compact = writeJSON(record);
    std::string pretty = writeJSON(record, true);
    EXPECT_EQ(compact,
        R"({"$class$":"KPAction","name":"Morning ☕","count":3,"ratio":0.25,"tasks":[{"a":true},[],{}],"nothing":null})");
    // Each level indents by two spaces and the colon has a space on both sides. Empty containers
    // stay on one line, and there is no line break at the end.
    EXPECT_EQ(pretty,
        "{\n"
        "  \"$class$\" : \"KPAction\",\n"
        "  \"name\" : \"Morning ☕\",\n"
        "  \"count\" : 3,\n"
        "  \"ratio\" : 0.25,\n"
        "  \"tasks\" : [\n"
        "    {\n"
        "      \"a\" : true\n"
        "    },\n"
        "    [],\n"
        "    {}\n"
        "  ],\n"
        "  \"nothing\" : null\n"
        "}");
    Value fromCompact = readJSON(compact);
    Value fromPretty = readJSON(pretty);
    EXPECT_EQ(fromCompact, Value(record));
    EXPECT_EQ(fromPretty, fromCompact);
    // Text written here reads and writes back to the same text.
    EXPECT_EQ(writeJSON(fromPretty), compact);
    EXPECT_EQ(writeJSON(fromCompact, true), pretty);
}

TEST(JSON, MalformedInputGivesAnErrorWithItsOffset)
{
    // The offset is the byte at which the text stops being valid. "[1,2" gives 4, the end of the
    // input, and "[1,2,]" gives 5, the bracket where a value was due. Numbers out of range, bad
    // escapes and bad UTF-8 point to their own first byte, so "1e400" gives 0 and the cut sequence
    // after "ab" gives 3. Of the 600 brackets 512 may nest, so the one at offset 512 fails.
    struct Case {
        std::string text;
        size_t offset;
    } cases[] = {
        { "", 0 },
        { "  \n", 3 },
        { "[1,2", 4 },
        { "[1,2,]", 5 },
        { "{\"a\":1,}", 7 },
        { "{\"a\" 1}", 5 },
        { "{1:2}", 1 },
        { "[1] x", 4 },
        { "[1]]", 3 },
        { "tru", 3 },
        { "nul", 3 },
        { "trueish", 4 },
        { "01", 1 },
        { "1.", 2 },
        { ".5", 0 },
        { "-", 1 },
        { "+1", 0 },
        { "1e", 2 },
        { "1e400", 0 },
        { "-1e400", 0 },
        { "NaN", 0 },
        { "Infinity", 0 },
        { "\"abc", 4 },
        { "\"\\x\"", 1 },
        { "\"\\u12G4\"", 1 },
        { "\"\\u12\"", 1 },
        { std::string("\"a\x01z\""), 2 },
        { std::string("\"a\nz\""), 2 },
        { std::string("\"\xED\xA0\x80\""), 1 }, // a surrogate encoded as UTF-8
        { std::string("\"ab\xC3\""), 3 }, // truncated sequence
        { std::string("\"\xC0\xAF\""), 1 }, // overlong "/"
        { std::string("\"\xE0\x80\xAF\""), 1 }, // overlong, three bytes
        { std::string("\"\xF4\x90\x80\x80\""), 1 }, // above U+10FFFF
        { std::string("\"\x80\""), 1 }, // stray continuation byte
        { std::string("\xFF"), 0 },
        { std::string("[1]\0", 4), 3 },
        { std::string(600, '['), 512 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Made anew for each case, so a message from an earlier one cannot satisfy the checks.
        SerializationError error;
        Value value = readJSON(c.text, &error);
        EXPECT_TRUE(value.isNil()) << value.description().utf8();
        EXPECT_FALSE(error.message.isEmpty());
        EXPECT_EQ(error.offset, c.offset) << error.description().utf8();
    }

    SerializationError error;
    readJSON("[1,", &error);
    // The text is three bytes long, so its end is at offset 3.
    EXPECT_EQ(error.description(), String("Unexpected end of input at byte offset 3"));
    Value userInfo = error.userInfo();
    auto* info = userInfo.asDictionary();
    ASSERT_TRUE(info);
    // The dictionary made for an error carries the same sentence as description().
    EXPECT_EQ(info->get("NSDebugDescription"), Value(error.description()));
}

TEST(JSON, ReaderOptions)
{
    // By default any value may stand at the top; the strict form wants an array or an object.
    JSONReadOptions strict;
    strict.requireContainer = true;
    SerializationError error;
    EXPECT_EQ(readJSON("\"text\""), Value("text"));
    EXPECT_TRUE(readJSON(" 42 ", &error, strict).isNil());
    // The offset points to the number itself, after the leading space.
    EXPECT_EQ(error.offset, 1u);
    EXPECT_TRUE(readJSON("[]", nullptr, strict).isArray());
    EXPECT_TRUE(readJSON("{}", nullptr, strict).isDictionary());

    // Nesting: 512 levels read, one more does not.
    std::string deep = std::string(512, '[') + std::string(512, ']');
    EXPECT_TRUE(readJSON(deep).isArray());
    // One level past the limit. The brackets are balanced, so depth is the one thing wrong with
    // this text.
    std::string deeper = std::string(513, '[') + std::string(513, ']');
    EXPECT_TRUE(readJSON(deeper, &error).isNil());
    EXPECT_EQ(error.message, String("Nesting too deep"));

    // A UTF-8 byte order mark is skipped; data and text inputs read the same.
    EXPECT_EQ(readJSON("\xEF\xBB\xBF[1]"), Value(Array::create({ int32_t(1) })));
    EXPECT_EQ(JSONReader::read(*Data::create(std::string_view("{\"a\":\"é\"}"))),
        Value(Dictionary::create({ { "a", "é" } })));
    EXPECT_EQ(JSONReader::readText(String(u"[\"😀\"]")), Value(Array::create({ String(u"😀") })));
}

// Reading some members of an object checks the rest as reading all of it does: a fault in a member whose
// value is not made fails the document at the same byte, with the same message.
TEST(JSON, ReadingNamedMembersChecksTheWholeDocument)
{
    // The last entry nests 511 arrays and an object, 512 levels, which would be read on its own.
    // Inside the object built around it below, it reaches 513 and fails.
    const std::string faults[] = { "[1,2", "[1,2,]", "{\"a\":1,}", "{\"a\" 1}", "{1:2}", "tru", "trueish", "01", "1.",
        "-", "1e", "1e400", "NaN", "\"abc", "\"\\x\"", "\"\\u12G4\"", "[\"\\u12\"]", std::string("\"a\x01z\""),
        std::string("\"\xED\xA0\x80\""), std::string("\"ab\xC3\""), std::string("\"\xC0\xAF\""),
        std::string("{\"k\":\"\xE0\x80\xAF\"}"), std::string("\"\xF4\x90\x80\x80\""), std::string("[\"\x80\"]"),
        std::string(600, '['), std::string(511, '[') + "{}" + std::string(511, ']') };
    for (const std::string& fault : faults) {
        // The fault stands once after the named member and once before it, so the reader may not
        // stop checking when it has found what it was asked for.
        for (const std::string& document :
            { "{\"name\":\"A\",\"tasks\":" + fault + "}", "{\"tasks\":" + fault + ",\"name\":\"A\"}" }) {
            SCOPED_TRACE(document);
            SerializationError whole;
            SerializationError members;
            // The full reading sets the message and offset that the reading of members has to
            // match.
            EXPECT_TRUE(JSONReader::read(document, &whole).isNil());
            EXPECT_TRUE(JSONReader::readMembers(document, { "name" }, &members).isNil());
            EXPECT_EQ(members.message, whole.message);
            EXPECT_EQ(members.offset, whole.offset);
        }
    }

    // The members named are made as reading makes them, a repeated key with its last value.
    std::string record = R"({"$class$":"KPAction","tasks":[{"values":[1,2.5,true,null,"\u00e9\ud83d\ude00",{"name":"inner"}]}],)"
                         R"("name":"First","uid":"U","name":"Last"})";
    Value all = readJSON(record);
    ASSERT_TRUE(all.isDictionary());
    Value some = JSONReader::readMembers(record, { "$class$", "name" });
    ASSERT_TRUE(some.isDictionary());
    // "name" occurs twice in the text but is one entry, so two members come back.
    EXPECT_EQ(some.asDictionary()->count(), 2u);
    EXPECT_EQ(some.asDictionary()->get("$class$"), Value("KPAction"));
    EXPECT_EQ(some.asDictionary()->get("name"), Value("Last"));
    Value tasks = JSONReader::readMembers(record, { "tasks" });
    ASSERT_TRUE(tasks.isDictionary());
    // A member with nested containers, numbers, escapes and an inner "name" of its own must come
    // out equal to the one from the full reading.
    EXPECT_EQ(tasks.asDictionary()->get("tasks"), all.asDictionary()->get("tasks"));
    // A name the object does not have gives an empty dictionary, not an error.
    EXPECT_EQ(JSONReader::readMembers(record, { "missing" }), Value(Dictionary::create()));

    // Only an object has members.
    SerializationError error;
    EXPECT_TRUE(JSONReader::readMembers("[1]", { "name" }, &error).isNil());
    // The fault is the top value itself, which starts at byte 0.
    EXPECT_EQ(error.offset, 0u);
    EXPECT_FALSE(error.message.isEmpty());
}

TEST(JSON, WriterRefusesWhatJSONCannotHold)
{
    auto cyclic = Array::create();
    // The array now holds a reference to itself, so writing it would descend without end if the
    // writer did not limit the depth.
    cyclic->append(cyclic);
    struct Case {
        const char* name;
        Value value;
        const char* message;
    } cases[] = {
        { "nil", Value(), "Nothing to write" },
        { "date", Value(Date(5)), "Invalid type in JSON write (NSDate)" },
        { "data in an array", Array::create({ Value(Data::create()) }), "Invalid type in JSON write (NSMutableData)" },
        { "set", Value(Set::create()), "Invalid type in JSON write (NSMutableSet)" },
        { "NaN", Array::create({ Value(std::nan("")) }), "Invalid number value (NaN or infinity) in JSON write" },
        { "infinity", Value(HUGE_VALF), "Invalid number value (NaN or infinity) in JSON write" },
        { "number key", Dictionary::create({ { int32_t(1), "x" } }), "Invalid (non-string) key in JSON dictionary" },
        { "cycle", Value(cyclic), "Nesting too deep in JSON write (or a container holds itself)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SerializationError error;
        EXPECT_FALSE(JSONWriter::write(c.value, false, &error).has_value());
        EXPECT_EQ(error.message, String(c.message));
        // The writer has no input text to point into, so its errors carry the value that stands
        // for no offset.
        EXPECT_EQ(error.offset, SerializationError::noOffset);
    }
    // Breaks the cycle; with the array still holding a reference to itself, its count could not
    // reach zero and it would not be freed.
    cyclic->removeAll();
}
