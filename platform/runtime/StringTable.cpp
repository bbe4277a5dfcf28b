#include "runtime/StringTable.h"

#include "runtime/HashBytes.h"
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Orvex {

namespace {

constexpr size_t slotCount = StringTable::maximumCount * 2;
// Crafted texts that share one hash stop being added rather than slow every lookup.
constexpr size_t maximumProbes = 32;

// Texts are only ever added: a reader that sees a slot filled sees the whole text behind it. The first
// texts go into a table of one page and the rest into the large one, whose slots a hash spreads over
// all its pages: a short command that adds a hundred texts touches one page instead of most of the
// large table's 32, each faulted in twice (read, then written). A text stays in the table it went
// into, and no more go into the small one once it is half full, so a lookup that meets a free slot
// there goes on to the large one.
constexpr size_t firstSlotCount = 4096 / sizeof(std::atomic<StringImpl*>);
constexpr size_t firstMaximumCount = firstSlotCount / 2;
alignas(4096) std::array<std::atomic<StringImpl*>, firstSlotCount> firstSlots;
std::array<std::atomic<StringImpl*>, slotCount> slots;
// Changed under the mutex only.
size_t firstCount;
std::mutex insertionMutex;
// Changed under the mutex only; read without it to turn texts away once the table is full.
std::atomic<size_t> count;
std::atomic<size_t> valueCount;

bool equalLatin1(std::u16string_view units, std::string_view bytes)
{
    size_t length = bytes.size();
    if (units.size() != length)
        return false;
    const char* p = bytes.data();
    const char16_t* q = units.data();
#if defined(__SSE2__)
    // Groups of bytes widened at once; a last, overlapping group covers the rest, so no load leaves
    // either text.
    const __m128i zero = _mm_setzero_si128();
    if (length >= 8) {
        auto sameGroup = [&](size_t at) {
            __m128i widened = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + at)), zero);
            __m128i stored = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + at));
            return _mm_movemask_epi8(_mm_cmpeq_epi16(widened, stored)) == 0xFFFF;
        };
        for (size_t at = 0; at + 8 < length; at += 8) {
            if (!sameGroup(at))
                return false;
        }
        return sameGroup(length - 8);
    }
    if (length >= 4) {
        auto sameGroup = [&](size_t at) {
            uint32_t word;
            std::memcpy(&word, p + at, 4);
            __m128i widened = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(word)), zero);
            __m128i stored = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(q + at));
            return (_mm_movemask_epi8(_mm_cmpeq_epi16(widened, stored)) & 0xFF) == 0xFF;
        };
        return sameGroup(0) && sameGroup(length - 4);
    }
#endif
    for (size_t i = 0; i < length; ++i) {
        if (q[i] != static_cast<unsigned char>(p[i]))
            return false;
    }
    return true;
}

enum class Probe { Found, Free, Exhausted };

// The slot of the table that holds the text, or the free slot where it would go.
template<size_t Count, typename Matches>
Probe probe(std::array<std::atomic<StringImpl*>, Count>& table, size_t hash, const Matches& matches, size_t& index, StringImpl*& found)
{
    for (size_t probes = 0; probes < maximumProbes; ++probes) {
        index = (hash + probes) & (Count - 1);
        found = table[index].load(std::memory_order_acquire);
        if (!found)
            return Probe::Free;
        if (matches(found->view()))
            return Probe::Found;
    }
    return Probe::Exhausted;
}

bool hasRoomFor(StringTable::Use use)
{
    return count.load(std::memory_order_relaxed) < StringTable::maximumCount
        && (use == StringTable::Use::Key || valueCount.load(std::memory_order_relaxed) < StringTable::maximumValueCount);
}

// Adds the text unless another thread did, or the table has no room for it.
template<typename Matches, typename Make>
[[gnu::noinline]] String insert(size_t hash, StringTable::Use use, const Matches& matches, const Make& make)
{
    std::lock_guard lock(insertionMutex);
    size_t firstIndex;
    StringImpl* found;
    Probe first = probe(firstSlots, hash, matches, firstIndex, found);
    if (first == Probe::Found)
        return String::fromImpl(found);
    bool intoFirst = first == Probe::Free && firstCount < firstMaximumCount;
    // A text the small table has room for is not in the large one: a text goes there only when its run
    // in the small table, or the small table, is full, and neither empties. So the large table is read
    // only when needed (reading a slot faults its page in).
    size_t index = 0;
    Probe result = Probe::Free;
    if (!intoFirst) {
        result = probe(slots, hash, matches, index, found);
        if (result == Probe::Found)
            return String::fromImpl(found);
    }
    if ((!intoFirst && result == Probe::Exhausted) || !hasRoomFor(use))
        return {};
    // Static: never freed, so handing the reference to the table leaks nothing that could be reclaimed.
    StringImpl* text = make().leakRef();
    if (intoFirst) {
        firstSlots[firstIndex].store(text, std::memory_order_release);
        ++firstCount;
    } else {
        slots[index].store(text, std::memory_order_release);
    }
    count.fetch_add(1, std::memory_order_relaxed);
    if (use == StringTable::Use::Value)
        valueCount.fetch_add(1, std::memory_order_relaxed);
    return String::fromImpl(text);
}

template<size_t Count, typename Matches>
StringImpl* find(const std::array<std::atomic<StringImpl*>, Count>& table, size_t hash, const Matches& matches)
{
    for (size_t probes = 0; probes < maximumProbes; ++probes) {
        StringImpl* found = table[(hash + probes) & (Count - 1)].load(std::memory_order_acquire);
        if (!found)
            return nullptr;
        if (matches(found->view()))
            return found;
    }
    return nullptr;
}

template<typename Matches, typename Make>
String lookUp(size_t hash, StringTable::Use use, const Matches& matches, const Make& make)
{
    if (StringImpl* found = find(firstSlots, hash, matches))
        return String::fromImpl(found);
    // While the small table takes texts, the large one holds only those whose run of slots there was
    // full; the insertion finds them under the lock.
    if (count.load(std::memory_order_relaxed) >= firstMaximumCount) {
        if (StringImpl* found = find(slots, hash, matches))
            return String::fromImpl(found);
    }
    // A full table answers without the lock, however many new texts a document brings.
    if (!hasRoomFor(use))
        return {};
    return insert(hash, use, matches, make);
}

} // namespace

String StringTable::latin1(std::string_view bytes, Use use)
{
    if (bytes.size() > maximumLength)
        return {};
    return lookUp(
        hashBytes(bytes), use, [bytes](std::u16string_view units) { return equalLatin1(units, bytes); },
        [bytes] { return StringImpl::createStaticFromLatin1(bytes); });
}

String StringTable::units(std::u16string_view units, Use use)
{
    if (units.size() > maximumLength)
        return {};
    // A text within Latin-1 has one static text whichever way it arrives, so that equal static texts
    // are always the same one.
    char bytes[maximumLength];
    for (size_t i = 0; i < units.size(); ++i) {
        if (units[i] > 0xFF) {
            std::string_view raw(reinterpret_cast<const char*>(units.data()), units.size() * sizeof(char16_t));
            return lookUp(
                hashBytes(raw), use, [units](std::u16string_view stored) { return stored == units; },
                [units] { return StringImpl::createStatic(units); });
        }
        bytes[i] = static_cast<char>(units[i]);
    }
    return latin1({ bytes, units.size() }, use);
}

} // namespace Orvex
