#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Orvex {

// Base64 of RFC 4648 with the standard alphabet and "=" padding.
namespace Base64 {

enum class LineBreaks : uint8_t {
    None,
    // Lines of 76 characters ended by CRLF, as mail and image payloads carry them (no break after the last line).
    Every76WithCRLF,
};

enum class Decoding : uint8_t {
    // Only the alphabet and the final padding; anything else makes the input malformed.
    Strict,
    // Characters outside the alphabet (line breaks, spaces, ...) are skipped before decoding.
    IgnoreUnknownCharacters,
};

std::string encode(std::span<const uint8_t> bytes, LineBreaks = LineBreaks::None);
std::string encode(std::string_view bytes, LineBreaks = LineBreaks::None);

// The decoded bytes, or nothing when the input is malformed: a length that is not a multiple of four,
// padding anywhere but at the end, or (in strict decoding) a character outside the alphabet.
// An empty input decodes to no bytes.
std::optional<std::vector<uint8_t>> decode(std::string_view text, Decoding = Decoding::Strict);
std::optional<std::vector<uint8_t>> decode(std::u16string_view text, Decoding = Decoding::Strict);

} // namespace Base64
} // namespace Orvex
