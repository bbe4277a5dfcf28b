/*
 * Turns bytes into Base64 text and back. Encoding takes the input three bytes at a time and passes
 * each character through one helper that also tracks the column for line breaks. Both decode
 * overloads, for 8-bit and 16-bit text, run the same template: it looks characters up in a table
 * inverted from the encoding alphabet, gathers four six-bit values into three bytes, and gives
 * nothing for malformed input. The table is built on first use and only read afterwards.
 */
#include "crypto/Base64.h"

#include <array>

namespace Orvex::Base64 {

static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Both markers are negative, so they cannot collide with the values 0 to 63 kept in the same
// table.
static constexpr int8_t invalid = -1;
static constexpr int8_t padding = -2;

static const std::array<int8_t, 256>& decodeTable()
{
    // The language runs this initialiser once even when several threads arrive together, so the
    // table needs no lock.
    static const std::array<int8_t, 256> table = [] {
        std::array<int8_t, 256> t;
        t.fill(invalid);
        for (int i = 0; i < 64; ++i)
            t[static_cast<uint8_t>(alphabet[i])] = static_cast<int8_t>(i);
        t['='] = padding;
        return t;
    }();
    return table;
}

std::string encode(std::span<const uint8_t> bytes, LineBreaks lineBreaks)
{
    std::string out;
    // Rounds up to whole groups of four: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    size_t encodedLength = (bytes.size() + 2) / 3 * 4;
    out.reserve(encodedLength + (lineBreaks == LineBreaks::None ? 0 : encodedLength / 76 * 2));
    size_t lineLength = 0;
    auto put = [&](char c) {
        // Breaking before the 77th character, not after the 76th, keeps a text that ends on a full
        // line free of a trailing CRLF.
        if (lineBreaks == LineBreaks::Every76WithCRLF && lineLength == 76) {
            out += "\r\n";
            lineLength = 0;
        }
        out.push_back(c);
        ++lineLength;
    };
    size_t i = 0;
    const size_t n = bytes.size();
    for (; i + 3 <= n; i += 3) {
        uint32_t v = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        put(alphabet[v >> 18]);
        put(alphabet[(v >> 12) & 63]);
        put(alphabet[(v >> 6) & 63]);
        put(alphabet[v & 63]);
    }
    // One byte fills two characters, the second with four zero bits at its end: 0x4D gives 19 and
    // 16, so "TQ==".
    if (n - i == 1) {
        uint32_t v = uint32_t(bytes[i]) << 16;
        put(alphabet[v >> 18]);
        put(alphabet[(v >> 12) & 63]);
        put('=');
        put('=');
    } else if (n - i == 2) {
        uint32_t v = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8;
        put(alphabet[v >> 18]);
        put(alphabet[(v >> 12) & 63]);
        put(alphabet[(v >> 6) & 63]);
        put('=');
    }
    return out;
}

std::string encode(std::string_view bytes, LineBreaks lineBreaks)
{
    return encode(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), lineBreaks);
}

template<typename Char>
static std::optional<std::vector<uint8_t>> decodeUnits(std::basic_string_view<Char> text, Decoding decoding)
{
    const auto& table = decodeTable();
    std::vector<uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    uint32_t quantum = 0;
    int filled = 0; // sextets in the current quantum
    int pads = 0;
    for (Char c : text) {
        // Made unsigned so that a char above 0x7F cannot become a negative index.
        auto unit = static_cast<std::make_unsigned_t<Char>>(c);
        int8_t value = unit < 256 ? table[unit] : invalid;
        if (value == invalid) {
            // Skipping comes before the padding checks, so in this mode a line break may also
            // stand between or after the "=" signs.
            if (decoding == Decoding::IgnoreUnknownCharacters)
                continue;
            return std::nullopt;
        }
        if (value == padding) {
            // Padding may only complete the last quantum, after at least two sextets.
            if (filled + pads < 2)
                return std::nullopt;
            ++pads;
            if (filled + pads > 4)
                return std::nullopt;
            continue;
        }
        if (pads)
            return std::nullopt; // data after padding
        quantum = quantum << 6 | static_cast<uint32_t>(value);
        if (++filled == 4) {
            out.push_back(static_cast<uint8_t>(quantum >> 16));
            out.push_back(static_cast<uint8_t>(quantum >> 8));
            out.push_back(static_cast<uint8_t>(quantum));
            quantum = 0;
            filled = 0;
        }
    }
    if (pads) {
        if (filled + pads != 4)
            return std::nullopt;
        // Two sextets hold 12 bits, and the low four are dropped: "TQ==" gives 19 << 6 | 16 =
        // 1232, and 1232 >> 4 = 0x4D.
        if (filled == 2) {
            out.push_back(static_cast<uint8_t>(quantum >> 4));
        } else if (filled == 3) {
            out.push_back(static_cast<uint8_t>(quantum >> 10));
            out.push_back(static_cast<uint8_t>(quantum >> 2));
        }
    } else if (filled) {
        return std::nullopt; // unpadded tail
    }
    return out;
}

std::optional<std::vector<uint8_t>> decode(std::string_view text, Decoding decoding)
{
    return decodeUnits(text, decoding);
}

std::optional<std::vector<uint8_t>> decode(std::u16string_view text, Decoding decoding)
{
    return decodeUnits(text, decoding);
}

} // namespace Orvex::Base64
