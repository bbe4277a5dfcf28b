/*
 * Pins the text encodings byte by byte: URL escaping, JSON escaping, Base64 and SHA-1. The
 * encoders run on tables of inputs with known results, and where a reverse exists the output is
 * read back, so a pair of matching errors still has to get past the literal expected text. Text is
 * held in UTF-16 while URL escapes, Base64 and digests work on its UTF-8 bytes, so unpaired
 * surrogates, which have no UTF-8 form, get cases of their own. Decoders answer null for malformed
 * input and do not return the part that was readable.
 */
#include "runtime/Array.h"
#include "serialization/JSONReader.h"
#include "support/TestSupport.h"
#include "utilities/NSStringExtended.h"
#include "utilities/NSStringSHA.h"
#include <gtest/gtest.h>

using namespace Orvex;
namespace S = NSStringExtended;

static String units(std::initializer_list<char16_t> list)
{
    return String(std::u16string(list));
}

TEST(StringEncoding, URLEncodeKeepsTheFragmentSetAndTheLastHash)
{
    // Only the last "#" stays, as the start of the fragment; earlier ones become %23. A percent
    // sign is always escaped, even in front of hex digits, so "%23" turns into "%2523" and is not
    // taken for an existing escape.
    struct Case {
        const char16_t* input;
        const char* encoded;
    } cases[] = {
        { u"a b#c#d", "a%20b%23c#d" },
        { u"50%", "50%25" },
        { u"%23", "%2523" },
        { u"-._~!$&'()*+,;=:@/?", "-._~!$&'()*+,;=:@/?" },
        { u"\"<>[]{}|\\^`", "%22%3C%3E%5B%5D%7B%7D%7C%5C%5E%60" },
        { u"caf\u00E9 \u20AC \U0001F600", "caf%C3%A9%20%E2%82%AC%20%F0%9F%98%80" },
        { u"#", "#" },
        { u"a\nb\tc", "a%0Ab%09c" },
        { u"", "" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(S::urlEncode(String(c.input)), String(c.encoded)) << String(c.input).utf8();
        // Everything but the kept "#" comes back through urlDecode.
        String decoded = S::urlDecode(S::urlEncode(String(c.input)));
        // This works because literal percent signs were escaped: "%2523" decodes once to "%23",
        // not on to "#".
        EXPECT_EQ(decoded, String(c.input)) << c.encoded;
    }
    // An unpaired surrogate has no UTF-8 form: it is written as U+FFFD.
    EXPECT_EQ(S::urlEncode(units({ u'a', 0xD800, u'b' })), String("a%EF%BF%BDb"));
    // Null stays null, while the empty text in the table stays empty.
    EXPECT_TRUE(S::urlEncode(String()).isNull());
}

TEST(StringEncoding, URLDecodeRefusesMalformedEscapes)
{
    // A plus sign is not read as a space. Valid hex digits are not enough: the decoded bytes must
    // also form valid UTF-8, so a sequence cut short, as in "%C3x%A9", refuses the whole text.
    struct Case {
        const char16_t* input;
        const char16_t* decoded; // nullptr: nil
    } cases[] = {
        { u"a%20b", u"a b" },
        { u"a+b", u"a+b" },
        { u"%C3%A9t%C3%A9", u"\u00E9t\u00E9" },
        { u"%F0%9F%98%80", u"\U0001F600" },
        { u"plain \u00E9", u"plain \u00E9" },
        { u"%", nullptr },
        { u"%2", nullptr },
        { u"abc%", nullptr },
        { u"%zz", nullptr },
        { u"%G1", nullptr },
        { u"%C3", nullptr }, // truncated sequence at the end
        { u"%A9abc", nullptr }, // stray continuation byte at the start
        { u"%C3x%A9", nullptr },
        { u"%C0%AF", nullptr }, // overlong "/"
        { u"%ED%A0%80", nullptr }, // encoded surrogate
        { u"%F4%90%80%80", nullptr }, // past U+10FFFF
        { u"%FF", nullptr },
        { u"%00", u"\0" },
    };
    for (const auto& c : cases) {
        String result = S::urlDecode(String(c.input));
        if (!c.decoded) {
            EXPECT_TRUE(result.isNull()) << String(c.input).utf8() << " gave " << result.utf8();
        } else {
            // The expected text for "%00" is read through a pointer and ends at its zero, so it
            // looks empty. An empty expectation therefore stands for a text of one zero unit.
            String expected = std::u16string_view(c.decoded).empty() ? String(std::u16string(1, 0)) : String(c.decoded);
            EXPECT_EQ(result, expected) << String(c.input).utf8();
        }
    }
    // A long run of escapes decodes in one pass.
    std::string many;
    for (int i = 0; i < 100000; ++i)
        many += "%41";
    EXPECT_EQ(S::urlDecode(String(many)).length(), 100000u);
}

TEST(StringEncoding, JSONEscapingKeepsEveryCharacter)
{
    struct Case {
        String input;
        const char* escaped;
    } cases[] = {
        { units({ u'\t', 0x07, u'/' }), "\\t\\u0007\\/" },
        { "\"quoted\" \\ back", "\\\"quoted\\\" \\\\ back" },
        { units({ 0x08, 0x0C, 0x0A, 0x0D }), "\\b\\f\\n\\r" },
        { units({ 0x00, 0x1F, 0x7F, 0x85 }), "\\u0000\\u001f\\u007f\\u0085" },
        // Format characters stay: a zero-width joiner inside an emoji sequence, a direction mark, a soft hyphen.
        { String(u"\U0001F468\u200D\U0001F469 \u200Fx\u00AD"),
            "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9 \xE2\x80\x8Fx\xC2\xAD" },
        { String(u"caf\u00E9"), "caf\xC3\xA9" },
        { units({ u'a', 0xD800, u'b' }), "a\\ud800b" },
        { units({ 0xDC00 }), "\\udc00" },
        { "", "" },
    };
    for (const auto& c : cases) {
        String escaped = S::jsonEscapedString(c.input);
        EXPECT_EQ(escaped, String(c.escaped)) << c.input.utf8();
        // Any JSON reader gets the text back exactly, unpaired surrogates included.
        SerializationError error;
        Value parsed = JSONReader::read("\"" + escaped.utf8() + "\"", &error);
        ASSERT_TRUE(parsed.isString()) << c.input.utf8();
        EXPECT_EQ(parsed.string(), c.input) << c.input.utf8();
    }
    // Covers all units from 0 to 9F in one text: both control ranges, and with the printable
    // characters also the quote, backslash and slash.
    std::u16string everyControl;
    for (char16_t unit = 0; unit < 0xA0; ++unit)
        everyControl.push_back(unit);
    Value parsed = JSONReader::read("[\"" + S::jsonEscapedString(String(everyControl)).utf8() + "\"]");
    ASSERT_TRUE(parsed.asArray());
    EXPECT_EQ(parsed.asArray()->first().string(), String(everyControl));
}

// Refused input fails in one of two ways. The padding may be missing, surplus or followed by more
// data; or the Base64 is valid but its bytes are not UTF-8, as "wA==", which is the single byte
// C0, or "YcM=", which ends in the middle of a character.
TEST(StringEncoding, Base64OfText)
{
    struct Case {
        const char16_t* plain;
        const char* encoded;
    } cases[] = {
        { u"", "" },
        { u"f", "Zg==" },
        { u"fo", "Zm8=" },
        { u"foo", "Zm9v" },
        { u"foob", "Zm9vYg==" },
        { u"fooba", "Zm9vYmE=" },
        { u"foobar", "Zm9vYmFy" },
        { u"\u00E9\U0001F600", "w6nwn5iA" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(S::base64Encode(String(c.plain)), String(c.encoded)) << c.encoded;
        EXPECT_EQ(S::base64Decode(String(c.encoded)), String(c.plain)) << c.encoded;
    }
    // Line breaks of wrapped Base64 are skipped.
    EXPECT_EQ(S::base64Decode("Zm9v\r\nYmFy"), String("foobar"));
    // Malformed Base64 and bytes that are not UTF-8 give nil.
    for (const char* bad : { "Zg", "Zm9v=", "Zg==Zg==", "////", "wA==", "YcM=", "gGE=" })
        EXPECT_TRUE(S::base64Decode(bad).isNull()) << bad;
}

TEST(StringEncoding, SHA1OfText)
{
    // The lengths exercise the padding of 64-byte blocks. The 56-letter text leaves no room for
    // the end marker and the 8-byte length, so a second block is needed; a million letters fill
    // exactly 15625 blocks, so the padding takes a block of its own.
    struct Case {
        String text;
        const char* digest;
    } cases[] = {
        { "abc", "a9993e364706816aba3e25717850c26c9cd0d89d" },
        { "", "da39a3ee5e6b4b0d3255bfef95601890afd80709" },
        { "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1" },
        { String(std::u16string(1000000, u'a')), "34aa973cd4c4daa4f61eeb2bdbad27316534016f" },
        // UTF-8 bytes of "é" (c3 a9).
        { String(u"\u00E9"), "bf15be717ac1b080b4f1c456692825891ff5073d" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(NSStringSHA::sha1(c.text), String(c.digest));
    // A null text has no digest, unlike the empty text, whose digest is in the table.
    EXPECT_TRUE(NSStringSHA::sha1(String()).isNull());
}
