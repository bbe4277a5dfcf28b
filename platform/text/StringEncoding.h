#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Orvex {

// The platform's string encodings by their numbers (4 UTF-8, 1 ASCII, 5 ISO Latin 1, 10 UTF-16 with a
// byte-order mark, 0x90000100 UTF-16 big-endian, ...).
namespace StringEncoding {

enum : uint64_t {
    ASCII = 1,
    JapaneseEUC = 3,
    UTF8 = 4,
    ISOLatin1 = 5,
    ShiftJIS = 8,
    ISOLatin2 = 9,
    Unicode = 10,
    WindowsCP1251 = 11,
    WindowsCP1252 = 12,
    WindowsCP1253 = 13,
    WindowsCP1254 = 14,
    WindowsCP1250 = 15,
    ISO2022JP = 21,
    MacOSRoman = 30,
    UTF16BigEndian = 0x90000100,
    UTF16LittleEndian = 0x94000100,
    UTF32 = 0x8c000100,
    UTF32BigEndian = 0x98000100,
    UTF32LittleEndian = 0x9c000100,
};

struct Options {
    // Whether the encodings that have a byte-order mark (Unicode, UTF32) write it.
    bool byteOrderMark { true };
};

// The text's bytes in the encoding, or nothing when the encoding is unknown or cannot represent the text
// (an unpaired surrogate has no form in any encoding).
std::optional<std::string> encode(std::u16string_view text, uint64_t encoding, Options = {});

} // namespace StringEncoding
} // namespace Orvex
