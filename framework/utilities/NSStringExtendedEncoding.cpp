#include "utilities/NSStringExtended.h"

#include "crypto/Base64.h"
#include "text/CharacterSets.h"
#include "text/UTF8.h"
#include <array>
#include <unicode/utf16.h>

using namespace Orvex;

namespace NSStringExtended {

static const char16_t hexDigitsUpper[] = u"0123456789ABCDEF";
static const char16_t hexDigitsLower[] = u"0123456789abcdef";

namespace {

// What each ASCII unit becomes inside a JSON string: nothing special (empty), or its escape.
struct JSONEscapeTable {
    std::array<std::u16string_view, 128> entries {};
    JSONEscapeTable()
    {
        entries['\b'] = u"\\b";
        entries['\t'] = u"\\t";
        entries['\n'] = u"\\n";
        entries['\f'] = u"\\f";
        entries['\r'] = u"\\r";
        entries['"'] = u"\\\"";
        entries['/'] = u"\\/";
        entries['\\'] = u"\\\\";
    }
};

} // namespace

static void appendUnicodeEscape(std::u16string& out, char16_t unit)
{
    out.append(u"\\u");
    for (int shift = 12; shift >= 0; shift -= 4)
        out.push_back(hexDigitsLower[(unit >> shift) & 15]);
}

String jsonEscapedString(const String& text)
{
    if (text.isNull())
        return text;
    // Built once; a function-local static is made exactly once even when threads race to it.
    static const JSONEscapeTable table;
    auto units = text.view();
    std::u16string out;
    out.reserve(units.size() + units.size() / 8);
    for (size_t i = 0; i < units.size(); ++i) {
        char16_t unit = units[i];
        if (unit < 128 && !table.entries[unit].empty()) {
            out.append(table.entries[unit]);
        } else if (unit < 0x20 || (unit >= 0x7F && unit < 0xA0)) {
            // Other control characters are escaped rather than dropped, so that no content is lost.
            appendUnicodeEscape(out, unit);
        } else if (U16_IS_SURROGATE(unit)) {
            if (U16_IS_LEAD(unit) && i + 1 < units.size() && U16_IS_TRAIL(units[i + 1])) {
                out.push_back(unit);
                out.push_back(units[++i]);
            } else {
                // An unpaired surrogate has no UTF-8 form; the escape keeps it in the JSON text.
                appendUnicodeEscape(out, unit);
            }
        } else {
            // Format characters (joiners, direction marks, tags in flag emoji) are part of the text: kept.
            out.push_back(unit);
        }
    }
    return String(std::move(out));
}

// RFC 3986 fragment characters: unreserved, sub-delims, ":", "@", "/" and "?".
static const std::array<bool, 128>& fragmentAllowed()
{
    static const std::array<bool, 128> table = [] {
        std::array<bool, 128> t {};
        for (char c = 'a'; c <= 'z'; ++c)
            t[c] = true;
        for (char c = 'A'; c <= 'Z'; ++c)
            t[c] = true;
        for (char c = '0'; c <= '9'; ++c)
            t[c] = true;
        for (char c : std::string_view("-._~!$&'()*+,;=:@/?"))
            t[static_cast<unsigned char>(c)] = true;
        return t;
    }();
    return table;
}

// Writes the encoding of `units` through `sink`: once to count the units, once to write them, so that
// the result is made in its own buffer at its final length.
template<typename Sink>
static void percentEncodeFragment(std::u16string_view units, size_t lastHash, Sink& sink)
{
    const auto& allowed = fragmentAllowed();
    const size_t n = units.size();
    for (size_t i = 0; i < n;) {
        char16_t unit = units[i];
        if (unit < 128) {
            if (allowed[unit])
                sink.unit(unit);
            else if (i == lastHash)
                sink.unit(u'#');
            else
                sink.byte(unit);
            ++i;
            continue;
        }
        UChar32 c;
        U16_NEXT(units.data(), i, n, c);
        if (U_IS_SURROGATE(c))
            c = 0xFFFD; // an unpaired surrogate has no UTF-8 form
        if (c < 0x800) {
            sink.byte(0xC0 | (c >> 6));
            sink.byte(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            sink.byte(0xE0 | (c >> 12));
            sink.byte(0x80 | ((c >> 6) & 0x3F));
            sink.byte(0x80 | (c & 0x3F));
        } else {
            sink.byte(0xF0 | (c >> 18));
            sink.byte(0x80 | ((c >> 12) & 0x3F));
            sink.byte(0x80 | ((c >> 6) & 0x3F));
            sink.byte(0x80 | (c & 0x3F));
        }
    }
}

namespace {

struct EncodedLength {
    size_t length { 0 };
    void unit(char16_t) { ++length; }
    void byte(unsigned) { length += 3; }
};

struct EncodedUnits {
    char16_t* out;
    void unit(char16_t unit) { *out++ = unit; }
    void byte(unsigned byte)
    {
        out[0] = u'%';
        out[1] = hexDigitsUpper[byte >> 4];
        out[2] = hexDigitsUpper[byte & 15];
        out += 3;
    }
};

} // namespace

String urlEncode(const String& text)
{
    if (text.isNull())
        return text;
    auto units = text.view();
    // The last "#" survives as the fragment separator; every earlier one is encoded.
    size_t lastHash = units.rfind(u'#');
    EncodedLength counter;
    percentEncodeFragment(units, lastHash, counter);
    EncodedUnits writer;
    String encoded = String::createUninitialized(counter.length, writer.out);
    percentEncodeFragment(units, lastHash, writer);
    return encoded;
}

static int hexValue(char16_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

String urlDecode(const String& text)
{
    if (text.isNull())
        return text;
    auto units = text.view();
    const size_t n = units.size();
    if (units.find(u'%') == std::u16string_view::npos)
        return text;
    std::u16string out;
    out.reserve(n);
    std::string bytes;
    for (size_t i = 0; i < n;) {
        if (units[i] != u'%') {
            out.push_back(units[i++]);
            continue;
        }
        // A run of escapes is read as one UTF-8 sequence.
        bytes.clear();
        while (i < n && units[i] == u'%') {
            int high = i + 1 < n ? hexValue(units[i + 1]) : -1;
            int low = i + 2 < n ? hexValue(units[i + 2]) : -1;
            if (high < 0 || low < 0)
                return {};
            bytes.push_back(static_cast<char>(high << 4 | low));
            i += 3;
        }
        if (!UTF8::appendStrict(bytes, out))
            return {};
    }
    return String(std::move(out));
}

String base64Encode(const String& text)
{
    if (text.isNull())
        return text;
    return String(Base64::encode(text.utf8()));
}

String base64Decode(const String& text)
{
    if (text.isNull())
        return text;
    auto bytes = Base64::decode(text.view(), Base64::Decoding::IgnoreUnknownCharacters);
    if (!bytes)
        return {};
    auto decoded = UTF8::decodeStrict(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (!decoded)
        return {};
    return String(std::move(*decoded));
}

} // namespace NSStringExtended
