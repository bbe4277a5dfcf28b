/*
 * Checks UTF-8 bytes and turns them into UTF-16, with one decoder behind both jobs so that they
 * agree on what is well-formed.
 */
#include "text/UTF8.h"

#include "runtime/String.h"

namespace Orvex::UTF8 {

// The well-formed sequence at `i` (i < size): its length, with its code point in `cp`; 0 when it is
// not well-formed.
static size_t decodeSequence(std::string_view bytes, size_t i, char32_t& cp)
{
    auto byte = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
    unsigned char c = byte(i);
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    size_t extra;
    // E0 9F BF would spell U+07FF, which fits in two bytes, so after E0 the first continuation
    // byte must be at least A0.
    unsigned char low = 0x80, high = 0xBF; // allowed range of the first continuation byte
    if (c >= 0xC2 && c <= 0xDF) {
        cp = c & 0x1F, extra = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
        cp = c & 0x0F, extra = 2;
        if (c == 0xE0)
            low = 0xA0; // no overlong forms
        else if (c == 0xED)
            high = 0x9F; // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        cp = c & 0x07, extra = 3;
        if (c == 0xF0)
            low = 0x90;
        else if (c == 0xF4)
            high = 0x8F; // nothing past U+10FFFF
    } else {
        return 0;
    }
    // The last byte needed sits at i + extra: a text ending in E2 82 stops here, before the loop
    // can read past the view.
    if (i + extra >= bytes.size())
        return 0;
    for (size_t k = 1; k <= extra; ++k) {
        unsigned char cc = byte(i + k);
        if (k == 1 ? (cc < low || cc > high) : (cc & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (cc & 0x3F);
    }
    return extra + 1;
}

bool isValid(std::string_view bytes)
{
    char32_t cp;
    for (size_t i = 0; i < bytes.size();) {
        size_t length = decodeSequence(bytes, i, cp);
        if (!length)
            return false;
        i += length;
    }
    return true;
}

bool appendStrict(std::string_view bytes, std::u16string& out)
{
    char32_t cp;
    for (size_t i = 0; i < bytes.size();) {
        size_t length = decodeSequence(bytes, i, cp);
        if (!length)
            return false;
        i += length;
        Unicode::appendUTF16(out, cp);
    }
    return true;
}

std::optional<std::u16string> decodeStrict(std::string_view bytes)
{
    std::u16string out;
    // UTF-16 never takes more units than UTF-8 takes bytes (four bytes become two units), so this
    // one reservation is enough.
    out.reserve(bytes.size());
    if (!appendStrict(bytes, out))
        return std::nullopt;
    return out;
}

} // namespace Orvex::UTF8
