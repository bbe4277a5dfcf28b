#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

namespace Orvex {

// Searching text the way the platform's default string comparison does: case-sensitive, with canonically
// equivalent sequences treated as equal ("é" precomposed matches "e" followed by U+0301), and a match never
// splitting a letter from the combining marks that follow it ("e" is not found in "é", in either form).
// Both texts are compared in canonical decomposition (NFD); ranges are reported in code units of the
// searched text and may differ in length from the needle. A needle without decomposable characters or
// combining marks is searched code unit by code unit, and only the stretches around the rare characters
// that decompose into plain ones (the Kelvin sign, Hangul syllables) are decomposed.
class TextSearch final {
public:
    struct Range {
        size_t location;
        size_t length;
        size_t end() const { return location + length; }
        bool operator==(const Range&) const = default;
    };

    // Both views must outlive the search. An empty needle is never found.
    TextSearch(std::u16string_view text, std::u16string_view needle);
    ~TextSearch();
    TextSearch(const TextSearch&) = delete;
    TextSearch& operator=(const TextSearch&) = delete;

    // The next match, starting where the previous one ended: matches come in text order, never overlapping.
    std::optional<Range> next();
    // The match that starts last.
    std::optional<Range> last();

    static std::optional<Range> first(std::u16string_view text, std::u16string_view needle, size_t from = 0);
    static std::optional<Range> last(std::u16string_view text, std::u16string_view needle);
    // YES when a match starts at the first code unit.
    static bool hasPrefix(std::u16string_view text, std::u16string_view prefix);

private:
    struct Normalized;
    std::optional<Range> nextGeneral();

    std::u16string_view m_text;
    std::u16string_view m_needle;
    std::u16string m_normalizedNeedle;
    bool m_needleIsSimple { true };
    size_t m_position { 0 };
    size_t m_scannedEnd { 0 };
    size_t m_transparentPosition { std::u16string_view::npos };
    std::unique_ptr<Normalized> m_normalized;
    size_t m_normalizedOffset { 0 };
    size_t m_normalizedPosition { 0 };
    bool m_done { false };
};

} // namespace Orvex
