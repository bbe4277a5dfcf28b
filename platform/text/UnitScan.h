#pragma once

// Scans over UTF-16 buffers, eight units at a time where the processor has SSE2.

#include <cstddef>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Orvex::UnitScan {

// First position in [from, end) holding `unit`, or `end`.
inline size_t find(const char16_t* units, size_t from, size_t end, char16_t unit)
{
    size_t i = from;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi16(static_cast<short>(unit));
    for (; i + 8 <= end; i += 8) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
        int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(block, wanted));
        if (mask)
            return i + (static_cast<unsigned>(__builtin_ctz(static_cast<unsigned>(mask))) >> 1);
    }
#endif
    for (; i < end; ++i) {
        if (units[i] == unit)
            return i;
    }
    return end;
}

// First position in [from, end) holding a unit at or above `threshold` (which must be above zero), or `end`.
inline size_t findAtLeast(const char16_t* units, size_t from, size_t end, char16_t threshold)
{
    size_t i = from;
#if defined(__SSE2__)
    const __m128i below = _mm_set1_epi16(static_cast<short>(threshold - 1));
    const __m128i zero = _mm_setzero_si128();
    for (; i + 8 <= end; i += 8) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
        // Saturating subtraction leaves zero exactly for the units below the threshold.
        int small = _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_subs_epu16(block, below), zero));
        if (small != 0xFFFF)
            return i + (static_cast<unsigned>(__builtin_ctz(~static_cast<unsigned>(small) & 0xFFFFu)) >> 1);
    }
#endif
    for (; i < end; ++i) {
        if (units[i] >= threshold)
            return i;
    }
    return end;
}

// Last position in [begin, end) holding a unit at or above `threshold`, or `end` when there is none.
inline size_t findLastAtLeast(const char16_t* units, size_t begin, size_t end, char16_t threshold)
{
    size_t i = end;
#if defined(__SSE2__)
    const __m128i below = _mm_set1_epi16(static_cast<short>(threshold - 1));
    const __m128i zero = _mm_setzero_si128();
    while (i >= begin + 8) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i - 8));
        unsigned small = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_subs_epu16(block, below), zero)));
        if (small != 0xFFFF) {
            unsigned large = ~small & 0xFFFFu;
            return i - 8 + ((31 - static_cast<unsigned>(__builtin_clz(large))) >> 1);
        }
        i -= 8;
    }
#endif
    while (i > begin) {
        --i;
        if (units[i] >= threshold)
            return i;
    }
    return end;
}

} // namespace Orvex::UnitScan
