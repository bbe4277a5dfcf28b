#include "text/TextSearch.h"

#include "text/UnitScan.h"

#include <algorithm>
#include <array>
#include <string>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>
#include <vector>

namespace Orvex {

static const icu::Normalizer2& nfd()
{
    static const icu::Normalizer2* instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        return icu::Normalizer2::getNFDInstance(status);
    }();
    return *instance;
}

// A "simple" code unit is a character of the basic plane that canonical decomposition leaves alone and
// that nothing before it combines with (ASCII, most CJK, Cyrillic, Hebrew, ...). Text made of simple units
// is its own NFD, and every position in it is a boundary between combining sequences.
// A "transparent" character is one that is not simple but decomposes into simple units only (the Kelvin
// sign into "K", Hangul syllables into jamo, compatibility ideographs): only through such a character can
// a needle made of simple units match other than literally.
namespace {
struct UnitTables {
    std::array<uint64_t, 1024> simple {};
    std::array<uint64_t, 1024> transparent {};
    UnitTables();
};
} // namespace

static const UnitTables& unitTables()
{
    static const UnitTables tables;
    return tables;
}

static inline bool testBit(const std::array<uint64_t, 1024>& bits, char16_t unit)
{
    return (bits[unit >> 6] >> (unit & 63)) & 1;
}

static inline bool isSimple(char16_t unit)
{
    return unit < 0xC0 || testBit(unitTables().simple, unit);
}

static bool decomposesToSimpleUnits(UChar32 c)
{
    icu::UnicodeString decomposition;
    if (!nfd().getDecomposition(c, decomposition))
        return false;
    for (int32_t i = 0; i < decomposition.length(); ++i) {
        if (!isSimple(decomposition[i]))
            return false;
    }
    return true;
}

UnitTables::UnitTables()
{
    const auto& normalizer = nfd();
    for (UChar32 c = 0; c < 0x10000; ++c) {
        if (!U_IS_SURROGATE(c) && normalizer.isInert(c))
            simple[c >> 6] |= uint64_t(1) << (c & 63);
    }
    icu::UnicodeString decomposition;
    for (UChar32 c = 0xC0; c < 0x10000; ++c) {
        if (U_IS_SURROGATE(c) || testBit(simple, static_cast<char16_t>(c))
            || !normalizer.getDecomposition(c, decomposition))
            continue;
        bool allSimple = true;
        for (int32_t i = 0; i < decomposition.length(); ++i)
            allSimple = allSimple && testBit(simple, decomposition[i]);
        if (allSimple)
            transparent[c >> 6] |= uint64_t(1) << (c & 63);
    }
}

// Whether the character at `i` (a unit that is not simple) is transparent; `length` gets its unit count.
static bool isTransparentAt(std::u16string_view text, size_t i, size_t& length)
{
    char16_t unit = text[i];
    length = 1;
    if (U16_IS_LEAD(unit) && i + 1 < text.size() && U16_IS_TRAIL(text[i + 1])) {
        length = 2;
        return decomposesToSimpleUnits(U16_GET_SUPPLEMENTARY(unit, text[i + 1]));
    }
    return !U16_IS_SURROGATE(unit) && testBit(unitTables().transparent, unit);
}

static bool isSimple(std::u16string_view text)
{
    for (char16_t unit : text) {
        if (!isSimple(unit))
            return false;
    }
    return true;
}

// First position at or after `from` holding a code unit that is not simple, or the text's length.
static size_t simpleSpanEnd(std::u16string_view text, size_t from)
{
    const char16_t* units = text.data();
    const size_t n = text.size();
    for (size_t i = from;; ++i) {
        i = UnitScan::findAtLeast(units, i, n, 0xC0);
        if (i == n || !isSimple(units[i]))
            return i;
    }
}

// The last position holding a code unit that is not simple, or npos.
static size_t lastNonSimple(std::u16string_view text)
{
    const char16_t* units = text.data();
    size_t end = text.size();
    while (true) {
        size_t i = UnitScan::findLastAtLeast(units, 0, end, 0xC0);
        if (i == end)
            return std::u16string_view::npos;
        if (!isSimple(units[i]))
            return i;
        end = i;
    }
}

// Code-unit search: the needle's first unit is looked for eight units at a time.
static size_t findUnits(std::u16string_view text, std::u16string_view needle, size_t from)
{
    const size_t n = text.size(), m = needle.size();
    if (m == 0 || m > n || from > n - m)
        return std::u16string_view::npos;
    const char16_t* units = text.data();
    const size_t stop = n - m + 1;
    for (size_t i = from;; ++i) {
        i = UnitScan::find(units, i, stop, needle[0]);
        if (i == stop)
            return std::u16string_view::npos;
        if (std::char_traits<char16_t>::compare(units + i + 1, needle.data() + 1, m - 1) == 0)
            return i;
    }
}

// No character below U+0374 is transparent (nor a surrogate's pair, checked on its own).
static constexpr char16_t firstTransparentUnit = 0x0374;

// First position in [from, limit) of a transparent character, or `limit`.
static size_t firstTransparent(std::u16string_view text, size_t from, size_t limit)
{
    const char16_t* units = text.data();
    size_t i = from;
    while (true) {
        i = UnitScan::findAtLeast(units, i, limit, firstTransparentUnit);
        if (i >= limit)
            return limit;
        size_t length = 1;
        if (!isSimple(units[i]) && isTransparentAt(text, i, length))
            return i;
        i += length;
    }
}

// Position of the last transparent character, or npos.
static size_t lastTransparent(std::u16string_view text)
{
    size_t end = text.size();
    while (true) {
        size_t i = lastNonSimple(text.substr(0, end));
        if (i == std::u16string_view::npos)
            return i;
        if (U16_IS_TRAIL(text[i]) && i > 0 && U16_IS_LEAD(text[i - 1]))
            --i;
        size_t length;
        if (isTransparentAt(text, i, length))
            return i;
        end = i;
    }
}

static bool hasBoundaryAt(std::u16string_view text, size_t position)
{
    if (position >= text.size() || isSimple(text[position]))
        return true;
    UChar32 c;
    size_t i = position;
    U16_NEXT(text.data(), i, text.size(), c);
    return nfd().hasBoundaryBefore(c);
}

static std::u16string normalize(std::u16string_view text)
{
    if (isSimple(text))
        return std::u16string(text);
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString source(false, text.data(), static_cast<int32_t>(text.size()));
    icu::UnicodeString result = nfd().normalize(source, status);
    if (U_FAILURE(status))
        return std::u16string(text);
    return std::u16string(result.getBuffer(), static_cast<size_t>(result.length()));
}

// Normalises sequence by sequence, appending the NFD to `out` and, for each unit appended, the text
// position it comes from when it starts a combining sequence (-1 inside one) to `origin`. Stops once more
// than `limit` NFD units are known, so that the origin of position `limit` is final. Returns where it stopped.
static size_t normalizeSequences(std::u16string_view text, size_t offset, std::u16string& out,
    std::vector<int32_t>& origin, size_t limit = std::u16string_view::npos)
{
    const auto& normalizer = nfd();
    icu::UnicodeString decomposition;
    size_t i = 0;
    const size_t n = text.size();
    const size_t base = out.size();
    const size_t originBase = origin.size();
    while (i < n && (limit == std::u16string_view::npos || out.size() - base <= limit)) {
        size_t start = i;
        if (isSimple(text[i]) && (i + 1 == n || isSimple(text[i + 1]))) {
            out.push_back(text[i]);
            origin.push_back(static_cast<int32_t>(offset + i));
            ++i;
            continue;
        }
        UChar32 c;
        U16_NEXT(text.data(), i, n, c);
        UChar32 first = c;
        bool single = true;
        while (i < n) {
            if (isSimple(text[i]))
                break;
            size_t j = i;
            UChar32 d;
            U16_NEXT(text.data(), j, n, d);
            if (normalizer.hasBoundaryBefore(d))
                break;
            i = j;
            single = false;
        }
        if (single) {
            if (normalizer.getDecomposition(first, decomposition))
                out.append(decomposition.getBuffer(), static_cast<size_t>(decomposition.length()));
            else
                out.append(text.substr(start, i - start));
        } else {
            UErrorCode status = U_ZERO_ERROR;
            icu::UnicodeString source(false, text.data() + start, static_cast<int32_t>(i - start));
            icu::UnicodeString result = normalizer.normalize(source, status);
            if (U_FAILURE(status))
                out.append(text.substr(start, i - start));
            else
                out.append(result.getBuffer(), static_cast<size_t>(result.length()));
        }
        origin.push_back(static_cast<int32_t>(offset + start));
        origin.resize(originBase + (out.size() - base), -1);
    }
    return i;
}

// A text in NFD with the way back to the text's positions. Runs of simple units are copied as they are and
// map back linearly; only the stretches around other units are normalised sequence by sequence, and keep a
// table of origins. A position maps back only when it starts a combining sequence.
struct TextSearch::Normalized {
    struct Segment {
        size_t normalizedStart;
        size_t textStart;
        bool verbatim;
        size_t originIndex; // where the segment's entries start in `origins` (not verbatim)
    };
    std::u16string units;
    std::vector<Segment> segments;
    std::vector<int32_t> origins;
    size_t textLength { 0 };

    explicit Normalized(std::u16string_view text) : textLength(text.size())
    {
        units.reserve(text.size() + 16);
        size_t i = 0;
        const size_t n = text.size();
        while (i < n) {
            size_t q = simpleSpanEnd(text, i);
            // The unit before the first non-simple one may be the base its combining marks belong to.
            size_t islandStart = q > i && q < n ? q - 1 : q;
            if (islandStart > i) {
                segments.push_back({ units.size(), i, true, 0 });
                units.append(text.substr(i, islandStart - i));
            }
            if (q == n)
                break;
            size_t islandEnd = q;
            while (islandEnd < n && !isSimple(text[islandEnd]))
                ++islandEnd;
            segments.push_back({ units.size(), islandStart, false, origins.size() });
            normalizeSequences(text.substr(islandStart, islandEnd - islandStart), islandStart, units, origins);
            i = islandEnd;
        }
    }

    // The text position of a normalised position, or -1 when it lies inside a combining sequence.
    int64_t origin(size_t position) const
    {
        if (position >= units.size())
            return static_cast<int64_t>(textLength);
        auto next = std::upper_bound(segments.begin(), segments.end(), position,
            [](size_t value, const Segment& segment) { return value < segment.normalizedStart; });
        const Segment& segment = *(next - 1);
        size_t offset = position - segment.normalizedStart;
        if (segment.verbatim)
            return static_cast<int64_t>(segment.textStart + offset);
        return origins[segment.originIndex + offset];
    }
};

TextSearch::TextSearch(std::u16string_view text, std::u16string_view needle) : m_text(text), m_needle(needle)
{
    m_needleIsSimple = isSimple(needle);
    if (!m_needleIsSimple)
        m_normalizedNeedle = normalize(needle);
    m_done = needle.empty() || text.empty();
}

TextSearch::~TextSearch() = default;

std::optional<TextSearch::Range> TextSearch::next()
{
    if (m_done)
        return std::nullopt;
    if (m_normalized || !m_needleIsSimple)
        return nextGeneral();

    // Before the first transparent character a needle of simple units matches literally, where the match
    // is not followed by a combining mark. The text is checked for transparent characters only as far as
    // the literal matches reach.
    const size_t m = m_needle.size();
    const size_t n = m_text.size();
    size_t from = m_position;
    while (true) {
        size_t found = findUnits(m_text, m_needle, from);
        size_t reach = found == std::u16string_view::npos ? n : found + m;
        if (m_scannedEnd < reach && m_transparentPosition == std::u16string_view::npos) {
            size_t transparent = firstTransparent(m_text, std::max(m_scannedEnd, m_position), reach);
            m_scannedEnd = reach;
            if (transparent < reach)
                m_transparentPosition = transparent;
        }
        if (m_transparentPosition != std::u16string_view::npos && m_transparentPosition < reach)
            break;
        if (found == std::u16string_view::npos) {
            m_done = true;
            return std::nullopt;
        }
        if (hasBoundaryAt(m_text, found + m)) {
            m_position = found + m;
            return Range { found, m };
        }
        from = found + 1;
    }
    // A match may start shortly before the transparent character and run through it: continue in
    // decomposed form from the first sequence where one could start.
    const size_t q = m_transparentPosition;
    size_t start = std::max(m_position, q >= m ? q - m + 1 : 0);
    while (start > m_position && !hasBoundaryAt(m_text, start))
        --start;
    m_position = start;
    return nextGeneral();
}

std::optional<TextSearch::Range> TextSearch::nextGeneral()
{
    std::u16string_view needle = m_needleIsSimple ? m_needle : std::u16string_view(m_normalizedNeedle);
    if (!m_normalized) {
        m_normalized = std::make_unique<Normalized>(m_text.substr(m_position));
        m_normalizedOffset = m_position;
        m_normalizedPosition = 0;
    }
    std::u16string_view units = m_normalized->units;
    size_t from = m_normalizedPosition;
    while (true) {
        size_t found = findUnits(units, needle, from);
        if (found == std::u16string_view::npos) {
            m_done = true;
            return std::nullopt;
        }
        int64_t start = m_normalized->origin(found);
        int64_t end = start >= 0 ? m_normalized->origin(found + needle.size()) : -1;
        if (start >= 0 && end >= 0) {
            m_normalizedPosition = found + needle.size();
            size_t location = m_normalizedOffset + static_cast<size_t>(start);
            size_t length = static_cast<size_t>(end - start);
            m_position = location + length;
            return Range { location, length };
        }
        from = found + 1;
    }
}

std::optional<TextSearch::Range> TextSearch::last()
{
    if (m_needle.empty() || m_text.empty())
        return std::nullopt;
    if (m_needleIsSimple) {
        // After the last transparent character only literal matches are possible.
        const size_t m = m_needle.size();
        size_t r = lastTransparent(m_text);
        size_t tailStart = r == std::u16string_view::npos ? 0 : r + 1;
        std::u16string_view tail = m_text.substr(tailStart);
        for (size_t found = tail.rfind(m_needle); found != std::u16string_view::npos;
             found = found ? tail.rfind(m_needle, found - 1) : std::u16string_view::npos) {
            if (hasBoundaryAt(m_text, tailStart + found + m))
                return Range { tailStart + found, m };
        }
        if (r == std::u16string_view::npos)
            return std::nullopt;
    }
    std::u16string_view needle = m_needleIsSimple ? m_needle : std::u16string_view(m_normalizedNeedle);
    Normalized normalized(m_text);
    std::u16string_view units = normalized.units;
    size_t from = std::u16string_view::npos;
    while (true) {
        size_t found = units.rfind(needle, from);
        if (found == std::u16string_view::npos)
            return std::nullopt;
        int64_t start = normalized.origin(found);
        int64_t end = start >= 0 ? normalized.origin(found + needle.size()) : -1;
        if (start >= 0 && end >= 0)
            return Range { static_cast<size_t>(start), static_cast<size_t>(end - start) };
        if (found == 0)
            return std::nullopt;
        from = found - 1;
    }
}

std::optional<TextSearch::Range> TextSearch::first(std::u16string_view text, std::u16string_view needle, size_t from)
{
    if (from >= text.size())
        return std::nullopt;
    TextSearch search(text.substr(from), needle);
    auto range = search.next();
    if (range)
        range->location += from;
    return range;
}

std::optional<TextSearch::Range> TextSearch::last(std::u16string_view text, std::u16string_view needle)
{
    TextSearch search(text, needle);
    return search.last();
}

bool TextSearch::hasPrefix(std::u16string_view text, std::u16string_view prefix)
{
    if (prefix.empty() || text.empty())
        return false;
    const size_t m = prefix.size();
    bool prefixSimple = isSimple(prefix);
    if (prefixSimple && text.size() >= m && simpleSpanEnd(text.substr(0, m), 0) == m)
        return text.substr(0, m) == prefix && hasBoundaryAt(text, m);
    std::u16string normalizedPrefix = prefixSimple ? std::u16string(prefix) : normalize(prefix);
    std::u16string units;
    std::vector<int32_t> origin;
    size_t stop = normalizeSequences(text, 0, units, origin, normalizedPrefix.size());
    origin.push_back(static_cast<int32_t>(stop));
    const size_t k = normalizedPrefix.size();
    return units.size() >= k && std::u16string_view(units).substr(0, k) == normalizedPrefix && origin[k] >= 0;
}

} // namespace Orvex
