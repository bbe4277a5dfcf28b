#include "text/TextSearch.h"

#include <string>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>
#include <vector>

namespace Orvex {

// Below U+00C0 no character has a canonical decomposition or a combining class: such text is its own NFD
// and every position in it is a boundary between combining sequences.
static inline bool isSimple(char16_t unit)
{
    return unit < 0xC0;
}

static const icu::Normalizer2& nfd()
{
    static const icu::Normalizer2* instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        return icu::Normalizer2::getNFDInstance(status);
    }();
    return *instance;
}

// First position at or after `from` holding a code unit that is not simple, or the text's length.
static size_t simpleSpanEnd(std::u16string_view text, size_t from)
{
    size_t i = from;
    const size_t n = text.size();
    const char16_t* units = text.data();
    // Blocks without a branch per unit, so that the compiler can vectorise the common case.
    while (i + 32 <= n) {
        char16_t highest = 0;
        for (size_t k = 0; k < 32; ++k)
            highest = std::max(highest, units[i + k]);
        if (!isSimple(highest))
            break;
        i += 32;
    }
    while (i < n && isSimple(units[i]))
        ++i;
    return i;
}

// The last position holding a code unit that is not simple, or npos.
static size_t lastNonSimple(std::u16string_view text)
{
    size_t i = text.size();
    const char16_t* units = text.data();
    while (i >= 32) {
        char16_t highest = 0;
        for (size_t k = i - 32; k < i; ++k)
            highest = std::max(highest, units[k]);
        if (!isSimple(highest))
            break;
        i -= 32;
    }
    while (i > 0) {
        if (!isSimple(units[i - 1]))
            return i - 1;
        --i;
    }
    return std::u16string_view::npos;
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
    bool simple = true;
    for (char16_t unit : text)
        simple = simple && isSimple(unit);
    if (simple)
        return std::u16string(text);
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString source(false, text.data(), static_cast<int32_t>(text.size()));
    icu::UnicodeString result = nfd().normalize(source, status);
    if (U_FAILURE(status))
        return std::u16string(text);
    return std::u16string(result.getBuffer(), static_cast<size_t>(result.length()));
}

// The text in NFD, and for each NFD position the text position it comes from when it starts a combining
// sequence (-1 inside one). The entry after the last unit maps to the text's end.
struct TextSearch::Normalized {
    std::u16string units;
    std::vector<int32_t> origin;
};

// Normalises sequence by sequence; stops once more than `limit` NFD units are known (so that the origin of
// position `limit` is final).
static void normalizeWithBoundaries(std::u16string_view text, std::u16string& out, std::vector<int32_t>& origin,
    size_t limit = std::u16string_view::npos)
{
    const auto& normalizer = nfd();
    out.reserve(std::min(text.size(), limit) + 8);
    origin.reserve(std::min(text.size(), limit) + 9);
    icu::UnicodeString decomposition;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && (limit == std::u16string_view::npos || out.size() <= limit)) {
        size_t start = i;
        if (isSimple(text[i]) && (i + 1 == n || isSimple(text[i + 1]))) {
            out.push_back(text[i]);
            origin.push_back(static_cast<int32_t>(i));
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
        origin.push_back(static_cast<int32_t>(start));
        origin.resize(out.size(), -1);
    }
    origin.push_back(static_cast<int32_t>(i));
}

TextSearch::TextSearch(std::u16string_view text, std::u16string_view needle) : m_text(text), m_needle(needle)
{
    for (char16_t unit : needle)
        m_needleIsSimple = m_needleIsSimple && isSimple(unit);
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

    const size_t m = m_needle.size();
    if (!m_simpleEndKnown || m_simpleEnd < m_position) {
        m_simpleEnd = simpleSpanEnd(m_text, m_position);
        m_simpleEndKnown = true;
    }
    const size_t q = m_simpleEnd;
    size_t found = m_text.substr(0, q).find(m_needle, m_position);
    if (found != std::u16string_view::npos && hasBoundaryAt(m_text, found + m)) {
        m_position = found + m;
        return Range { found, m };
    }
    if (q == m_text.size()) {
        m_done = true;
        return std::nullopt;
    }
    // A match may still start in the simple span and end beyond it, through a singleton decomposition
    // such as the Kelvin sign: continue from the last place where one could start.
    m_position = std::max(m_position, q >= m ? q - m + 1 : 0);
    while (m_position > 0 && m_position < q && !hasBoundaryAt(m_text, m_position))
        --m_position;
    return nextGeneral();
}

std::optional<TextSearch::Range> TextSearch::nextGeneral()
{
    std::u16string_view needle = m_needleIsSimple ? m_needle : std::u16string_view(m_normalizedNeedle);
    if (!m_normalized) {
        m_normalized = std::make_unique<Normalized>();
        m_normalizedOffset = m_position;
        m_normalizedPosition = 0;
        normalizeWithBoundaries(m_text.substr(m_position), m_normalized->units, m_normalized->origin);
    }
    std::u16string_view units = m_normalized->units;
    const auto& origin = m_normalized->origin;
    size_t from = m_normalizedPosition;
    while (true) {
        size_t found = units.find(needle, from);
        if (found == std::u16string_view::npos) {
            m_done = true;
            return std::nullopt;
        }
        size_t end = found + needle.size();
        if (origin[found] >= 0 && origin[end] >= 0) {
            m_normalizedPosition = end;
            size_t location = m_normalizedOffset + static_cast<size_t>(origin[found]);
            size_t length = static_cast<size_t>(origin[end] - origin[found]);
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
        size_t r = lastNonSimple(m_text);
        size_t tailStart = r == std::u16string_view::npos ? 0 : r + 1;
        size_t found = m_text.substr(tailStart).rfind(m_needle);
        if (found != std::u16string_view::npos)
            return Range { tailStart + found, m_needle.size() };
        if (r == std::u16string_view::npos)
            return std::nullopt;
    }
    std::u16string_view needle = m_needleIsSimple ? m_needle : std::u16string_view(m_normalizedNeedle);
    Normalized normalized;
    normalizeWithBoundaries(m_text, normalized.units, normalized.origin);
    std::u16string_view units = normalized.units;
    size_t from = std::u16string_view::npos;
    while (true) {
        size_t found = units.rfind(needle, from);
        if (found == std::u16string_view::npos)
            return std::nullopt;
        size_t end = found + needle.size();
        if (normalized.origin[found] >= 0 && normalized.origin[end] >= 0) {
            size_t location = static_cast<size_t>(normalized.origin[found]);
            return Range { location, static_cast<size_t>(normalized.origin[end]) - location };
        }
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
    bool prefixSimple = true;
    for (char16_t unit : prefix)
        prefixSimple = prefixSimple && isSimple(unit);
    if (prefixSimple && text.size() >= m && simpleSpanEnd(text.substr(0, m), 0) == m)
        return text.substr(0, m) == prefix && hasBoundaryAt(text, m);
    std::u16string normalizedPrefix = prefixSimple ? std::u16string(prefix) : normalize(prefix);
    std::u16string units;
    std::vector<int32_t> origin;
    normalizeWithBoundaries(text, units, origin, normalizedPrefix.size());
    const size_t k = normalizedPrefix.size();
    return units.size() >= k && std::u16string_view(units).substr(0, k) == normalizedPrefix && origin[k] >= 0;
}

} // namespace Orvex
