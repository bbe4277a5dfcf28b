/*
 * Exercises the property list writer and reader against each other and against fixed text. Values
 * are turned into XML, read back and compared, while hand-written documents cover forms the writer
 * does not produce. Failures come back as a nil Value from the reader or an empty optional from
 * the writer, with the reason in a SerializationError. Small helpers wrap these calls. The tests
 * share no state, so each builds its own values, and the refusal tests run tables of named cases
 * through one loop.
 */
#include "runtime/Array.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "runtime/Set.h"
#include "serialization/XMLPropertyListReader.h"
#include "serialization/XMLPropertyListWriter.h"
#include "support/TestSupport.h"
#include <chrono>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>

using namespace Orvex;

namespace {

// Uses EXPECT because the ASSERT macros work only in functions returning void. After a failed
// write the test is marked failed but goes on with an empty string, so a following read fails too.
std::string writePlist(const Value& value)
{
    SerializationError error;
    auto text = XMLPropertyListWriter::write(value, &error);
    EXPECT_TRUE(text.has_value()) << error.description().utf8();
    return text.value_or("");
}

// Reads with the default options, under which the round-trip test expects mutable containers. The
// error pointer may stay null when the caller does not need the reason.
Value readPlist(std::string_view text, SerializationError* error = nullptr)
{
    return XMLPropertyListReader::read(text, error);
}

// The text placed before the body is 61 characters long: 39 for the declaration line and 22 for
// the <plist> line, newlines included. A case that cuts the result at a fixed position depends on
// this.
std::string plist(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}

// Takes a view rather than a C string, so a caller can give an explicit length and include NUL
// bytes.
RefPtr<Data> bytes(std::string_view text)
{
    return Data::create(text);
}

} // namespace

TEST(XMLPropertyList, WritesTheXMLForm)
{
    // Entries are expected in the order they were added. Date(0.25) is a quarter second after the
    // reference date, the start of 2001 in UTC, and the five bytes of "hello" need one padding
    // character in Base64.
    auto value = Dictionary::create({
        { "name", "a < b & c > d" },
        { "count", int32_t(-3) },
        { "ratio", 0.5 },
        { "flags", Array::create({ true, false }) },
        { "when", Date(0.25) },
        { "bytes", bytes("hello") },
        { "empty", Dictionary::create() },
        { "none", Array::create() },
    });
    EXPECT_EQ(writePlist(value),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<plist version=\"1.0\">\n"
        "<dict>\n"
        "\t<key>name</key>\n"
        "\t<string>a &lt; b &amp; c &gt; d</string>\n"
        "\t<key>count</key>\n"
        "\t<integer>-3</integer>\n"
        "\t<key>ratio</key>\n"
        "\t<real>0.5</real>\n"
        "\t<key>flags</key>\n"
        "\t<array>\n"
        "\t\t<true/>\n"
        "\t\t<false/>\n"
        "\t</array>\n"
        "\t<key>when</key>\n"
        "\t<date>2001-01-01T00:00:00.25Z</date>\n"
        "\t<key>bytes</key>\n"
        "\t<data>aGVsbG8=</data>\n"
        "\t<key>empty</key>\n"
        "\t<dict/>\n"
        "\t<key>none</key>\n"
        "\t<array/>\n"
        "</dict>\n"
        "</plist>\n");
}

TEST(XMLPropertyList, EveryKindRoundTrips)
{
    // An XML parser turns a raw CR or CRLF into LF, so carriage returns survive only if written as
    // character references. The sequence ]]> may not stand unescaped in text either, and the emoji
    // takes a surrogate pair in UTF-16.
    std::u16string text = u"tab\t line\n cr\r crlf\r\n quote\" apos' ]]> é 😀";
    // The values sit at the edges of their kinds. 5e-324 is the smallest positive double, and the
    // next entry is the most negative finite one. -63113904000 is 730485 days before the reference
    // date, which is 1 January of year 1, and 252423993599.999 is one millisecond before year
    // 10000. Data of 0 to 3 bytes goes through each Base64 padding form.
    auto value = Dictionary::create({
        { "zeta", String(std::u16string_view(text)) },
        { "alpha", "" },
        { "int32", int32_t(INT32_MIN) },
        { "int64", int64_t(INT64_MIN) },
        { "int64max", int64_t(INT64_MAX) },
        { "integral double", 1.0 },
        { "double", 0.1 },
        { "tiny", 5e-324 },
        { "huge", -1.7976931348623157e308 },
        { "negative zero", -0.0 },
        { "infinity", HUGE_VAL },
        { "referenceDate", Date(0) },
        { "now-ish", Date(787654321.123456) },
        { "before", Date(-0.5) },
        { "year 1", Date(-63113904000.0) },
        { "year 9999", Date(252423993599.999) },
        { "data",
            Array::create(
                { bytes(""), bytes("a"), bytes("ab"), bytes("abc"), bytes(std::string_view("\0\xff\x10", 3)) }) },
        { "nested", Array::create({ Dictionary::create({ { "k", Array::create({ Array::create() }) } }) }) },
    });
    std::string written = writePlist(value);
    SerializationError error;
    Value back = readPlist(written, &error);
    // Stops the test here, because the code below dereferences the dictionary taken from this
    // value.
    ASSERT_FALSE(back.isNil()) << error.description().utf8();
    EXPECT_EQ(back, Value(value));
    // Key order, kinds and exact values.
    auto* dictionary = back.asDictionary();
    EXPECT_TRUE(dictionary->isMutable());
    // Compares entries by index, not by key, so a change of order fails even when the contents
    // match.
    for (size_t i = 0; i < value->count(); ++i) {
        SCOPED_TRACE(value->entries()[i].first.string().utf8());
        EXPECT_EQ(dictionary->entries()[i].first, value->entries()[i].first);
        // An <integer> element does not carry its width, so an Int64 that fits in 32 bits is
        // expected back as Int32. The two Int64 values above lie outside that range and keep their
        // kind, and 1.0 must stay a Double.
        EXPECT_EQ(dictionary->entries()[i].second.type(),
            value->entries()[i].second.type() == Value::Type::Int64
                    && value->entries()[i].second.longLongValue() >= INT32_MIN
                    && value->entries()[i].second.longLongValue() <= INT32_MAX
                ? Value::Type::Int32
                : value->entries()[i].second.type());
    }
    // Floating-point comparison holds -0.0 equal to 0.0, so a lost sign would show only through
    // signbit.
    EXPECT_TRUE(std::signbit(dictionary->get("negative zero").doubleValue()));
    EXPECT_EQ(dictionary->get("now-ish").date().timeIntervalSinceReferenceDate(), 787654321.123456);
    // Writing the value read back must give the same text, character for character.
    EXPECT_EQ(writePlist(back), written);

    // A float comes back as a double with the same float value; NaN survives as NaN.
    Value floatBack = readPlist(writePlist(Value(0.1f)));
    EXPECT_EQ(floatBack.type(), Value::Type::Double);
    EXPECT_EQ(floatBack.floatValue(), 0.1f);
    // NaN is unequal to itself, so an equality check could not succeed here.
    EXPECT_TRUE(std::isnan(readPlist(writePlist(Value(std::nan("")))).doubleValue()));
}

TEST(XMLPropertyList, ReadsWhatOtherWritersProduce)
{
    // A document type line, comments, CDATA, character references, indentation, wrapped Base64,
    // integers with a sign and surrounding blanks, and a repeated key.
    std::string text
        = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          "<!DOCTYPE plist PUBLIC \"-//Example//DTD PLIST 1.0//EN\" \"http://127.0.0.1:9/PropertyList-1.0.dtd\">\n"
          "<plist version=\"1.0\">\n"
          "<!-- settings -->\n"
          "<dict>\n"
          "\t<key>b</key>\n\t<integer> +42 </integer>\n"
          "\t<key>a</key>\n\t<string><![CDATA[<raw & text>]]> &#233;&#x1F600;</string>\n"
          "\t<key>d</key>\n\t<data>\n\taGVs\n\tbG8\n\t</data>\n"
          "\t<key>t</key>\n\t<date>2024-02-29T12:30:00Z</date>\n"
          "\t<key>b</key>\n\t<real>2.5e3</real>\n"
          "\t<key>x</key><true></true>\n"
          "</dict>\n"
          "</plist>";
    SerializationError error;
    Value value = readPlist(text, &error);
    auto* dictionary = value.asDictionary();
    ASSERT_TRUE(dictionary) << error.description().utf8();
    // Six keys are read but "b" occurs twice, leaving five entries. The repeated key keeps its
    // first position, index 0, and takes its last value, so 42 gives way to 2500.
    ASSERT_EQ(dictionary->count(), 5u);
    EXPECT_EQ(dictionary->entries()[0].first, Value("b"));
    EXPECT_EQ(dictionary->get("b"), Value(2500.0));
    EXPECT_EQ(dictionary->get("a"), Value(String(u"<raw & text> é😀")));
    // The Base64 in the text is split by a newline and tab and has seven characters without
    // padding. Blanks are skipped and wholly absent padding is accepted.
    EXPECT_EQ(dictionary->get("d"), Value(bytes("hello")));
    // 29 February 2024 is day 19782 after 1 January 1970, and 19782 * 86400 + 45000 seconds for
    // 12:30 gives 1709209800.
    EXPECT_EQ(dictionary->get("t").date().timeIntervalSince1970(), 1709209800.0);
    EXPECT_EQ(dictionary->get("x"), Value(true));

    XMLPropertyListReadOptions immutable;
    // The option has to reach nested containers as well, so both the outer array and the
    // dictionary inside it are checked. The temporary Data lives until the end of the read
    // statement.
    immutable.mutableContainers = false;
    Value fixed = XMLPropertyListReader::read(*bytes(plist("<array><dict/></array>")), nullptr, immutable);
    ASSERT_TRUE(fixed.isArray());
    EXPECT_FALSE(fixed.asArray()->isMutable());
    EXPECT_FALSE(fixed.asArray()->first().asDictionary()->isMutable());
}

TEST(XMLPropertyList, MalformedInputGivesAnError)
{
    // Builds well-formed nesting of 600 arrays, so depth is the only reason to refuse it. The
    // limit is 256 levels, as the last test shows.
    std::string deep;
    for (int i = 0; i < 600; ++i)
        deep += "<array>";
    for (int i = 0; i < 600; ++i)
        deep += "</array>";
    // The message is only the opening of the expected text. The truncated case keeps 50 characters
    // and so ends inside the <plist> start tag. 9223372036854775808 is one above the largest
    // Int64, and 1e999 exceeds the double range. Five Base64 characters leave one over, whose 6
    // bits cannot fill a byte, while "QQ=" has one of the two padding characters it needs. In the
    // UTF-8 case, C3 must be followed by a continuation byte and 28 is not one.
    struct Case {
        const char* name;
        std::string text;
        const char* message;
    } cases[] = {
        { "empty", "", "Empty input" },
        { "not XML", "{\"a\":1}", "Malformed XML" },
        { "truncated", plist("<dict><key>a</key>").substr(0, 50), "Malformed XML" },
        { "wrong root", "<dict/>", "The root element is not <plist>" },
        { "no value", plist(""), "<plist> holds no value" },
        { "two values", plist("<true/><false/>"), "<plist> holds more than one value" },
        { "unknown element", plist("<set/>"), "Unknown element" },
        { "key outside dict", plist("<key>a</key>"), "<key> outside a <dict>" },
        { "value without key", plist("<dict><string>a</string></dict>"), "Expected <key> in <dict>" },
        { "key without value", plist("<dict><key>a</key></dict>"), "<key> without a value in <dict>" },
        { "text in array", plist("<array>loose</array>"), "Unexpected text between elements" },
        { "element in string", plist("<string>a<b/></string>"), "Unexpected element inside a text element" },
        { "text in true", plist("<true>yes</true>"), "<true/> and <false/> hold nothing" },
        { "bad integer", plist("<integer>12a</integer>"), "Invalid <integer>" },
        { "empty integer", plist("<integer></integer>"), "Invalid <integer>" },
        { "integer too large", plist("<integer>9223372036854775808</integer>"), "Invalid <integer>" },
        { "bad real", plist("<real>1.5x</real>"), "Invalid <real>" },
        { "real overflow", plist("<real>1e999</real>"), "Invalid <real>" },
        { "bad date", plist("<date>2001-01-01 00:00:00</date>"), "Invalid <date>" },
        { "no such day", plist("<date>2023-02-29T00:00:00Z</date>"), "Invalid <date>" },
        { "bad base64", plist("<data>ab$d</data>"), "Invalid Base64 in <data>" },
        { "bad base64 length", plist("<data>abcde</data>"), "Invalid Base64 in <data>" },
        { "short base64 padding", plist("<data>QQ=</data>"), "Invalid Base64 in <data>" },
        { "base64 after padding", plist("<data>QQ==QQ==</data>"), "Invalid Base64 in <data>" },
        { "invalid UTF-8", plist("<string>\xC3\x28</string>"), "Malformed XML" },
        { "deep", plist(deep), "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SerializationError error;
        Value value = readPlist(c.text, &error);
        // A failed read must return nil, not the part of the value parsed before the fault.
        EXPECT_TRUE(value.isNil()) << value.description().utf8();
        EXPECT_FALSE(error.message.isEmpty());
        EXPECT_TRUE(error.message.startsWith(c.message)) << error.message.utf8();
    }
}

TEST(XMLPropertyList, EntitiesAreRefusedNotExpanded)
{
    // The entity targets are real files with readable content, so a reader that followed the
    // references would succeed and fail the nil check. Each temporary stream closes at the end of
    // its statement, so the text is on disk before any read.
    OrvexTest::TemporaryDirectory directory;
    auto secret = directory.path() / "secret.txt";
    std::ofstream(secret) << "TOP SECRET";
    auto dtd = directory.path() / "entities.dtd";
    std::ofstream(dtd) << "<!ENTITY fromDTD \"expanded from an external DTD\">";

    std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [\n<!ENTITY l0 \"lol\">\n";
    // Each entity refers ten times to the one before it. With "lol" as l0, l1 expands to 30
    // characters and l9 to 3 * 10^9, from a document of well under a thousand characters.
    for (int i = 1; i < 10; ++i) {
        laughs += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j)
            laughs += "&l" + std::to_string(i - 1) + ";";
        laughs += "\">\n";
    }
    laughs += "]>\n<plist version=\"1.0\"><string>&l9;</string></plist>";

    // Each document uses its entity inside the <string>, so refusal is required at the point of
    // use. Even the internal entity, which stands for a single letter, must be refused.
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        { "billion laughs", laughs },
        { "external entity",
            "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY xxe SYSTEM \"file://" + secret.string()
                + "\">]><plist version=\"1.0\"><string>&xxe;</string></plist>" },
        { "parameter entity",
            "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY % p SYSTEM \"file://" + dtd.string()
                + "\"> %p;]><plist version=\"1.0\"><string>&fromDTD;</string></plist>" },
        { "external DTD",
            "<?xml version=\"1.0\"?><!DOCTYPE plist SYSTEM \"file://" + dtd.string()
                + "\"><plist version=\"1.0\"><string>&fromDTD;</string></plist>" },
        { "internal entity",
            "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"b\">]><plist "
            "version=\"1.0\"><string>&a;</string></plist>" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto start = std::chrono::steady_clock::now();
        SerializationError error;
        Value value = readPlist(c.text, &error);
        EXPECT_TRUE(value.isNil()) << value.description().utf8();
        EXPECT_FALSE(error.message.isEmpty());
        // Bounds the time as well as the result, since a reader could expand everything first and
        // only then report an error. The steady clock is not affected by changes to the system
        // time.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    }
}

TEST(XMLPropertyList, WriterRefusesWhatAPropertyListCannotHold)
{
    // The array holds itself, so a writer that recursed without a depth limit would never finish.
    auto cyclic = Array::create();
    cyclic->append(cyclic);
    // XML 1.0 does not allow U+0001 even as a character reference, so it cannot be escaped. D83D
    // is the first half of a surrogate pair and encodes no character alone.
    std::u16string control = u"a";
    control.push_back(0x01);
    std::u16string lone = u"a";
    lone.push_back(0xD83D);
    // Here the message must match in full, not just at its start. The bad value may sit inside a
    // container or be a dictionary key, as with the lone surrogate. 1e15 seconds is more than 31
    // million years, far past a four-digit year.
    struct Case {
        const char* name;
        Value value;
        const char* message;
    } cases[] = {
        { "nil", Value(), "Nothing to write" },
        { "null", Array::create({ Value::null() }), "Invalid type in property list write (NSNull)" },
        { "set", Value(Set::create()), "Invalid type in property list write (NSMutableSet)" },
        { "control character", String(std::u16string_view(control)),
            "Text with a control character cannot be written in a property list" },
        { "lone surrogate", Dictionary::create({ { String(std::u16string_view(lone)), int32_t(1) } }),
            "Text with an unpaired surrogate cannot be written in a property list" },
        { "number key", Dictionary::create({ { int32_t(1), "x" } }),
            "Invalid (non-string) key in property list dictionary" },
        { "date out of range", Value(Date(1e15)), "Date out of range in property list write" },
        { "cycle", Value(cyclic), "Nesting too deep in property list write (or a container holds itself)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SerializationError error;
        EXPECT_FALSE(XMLPropertyListWriter::write(c.value, &error).has_value());
        EXPECT_EQ(error.message, String(c.message));
    }
    // Breaks the reference cycle. Without this the array would keep itself alive after the test
    // ends.
    cyclic->removeAll();

    // As deep as the reader goes is written and read back; one level more is refused when writing.
    Value nested = Array::create();
    // The empty array counts as the first level, so 255 rounds give 256 levels. The extra wrapping
    // in the final check makes 257.
    for (int depth = 1; depth < 256; ++depth)
        nested = Array::create({ nested });
    auto text = XMLPropertyListWriter::write(nested);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(readPlist(*text), nested);
    EXPECT_FALSE(XMLPropertyListWriter::write(Array::create({ nested })).has_value());
}
