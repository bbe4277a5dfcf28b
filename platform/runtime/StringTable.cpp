#include "runtime/StringTable.h"

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

namespace Orvex {

namespace {

constexpr size_t slotCount = StringTable::maximumCount * 2;
// Crafted texts that share one hash stop being added rather than slow every lookup.
constexpr size_t maximumProbes = 32;

// Texts are only ever added: a reader that sees a slot filled sees the whole text behind it.
std::array<std::atomic<StringImpl*>, slotCount> slots;
std::mutex insertionMutex;
size_t count;
size_t valueCount;

size_t hashBytes(std::string_view bytes)
{
    uint64_t hash = bytes.size() * 0x9E3779B97F4A7C15ull;
    auto mix = [&](uint64_t word) {
        hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
        hash ^= hash >> 32;
    };
    const char* p = bytes.data();
    size_t length = bytes.size();
    for (; length >= 8; p += 8, length -= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        mix(word);
    }
    if (length >= 4) {
        uint32_t low, high;
        std::memcpy(&low, p, 4);
        std::memcpy(&high, p + length - 4, 4);
        mix(low | static_cast<uint64_t>(high) << 32);
    } else if (length) {
        auto byte = [&](size_t i) { return static_cast<uint64_t>(static_cast<unsigned char>(p[i])); };
        mix(byte(0) | byte(length / 2) << 8 | byte(length - 1) << 16);
    }
    return static_cast<size_t>(hash);
}

bool equalLatin1(std::u16string_view units, std::string_view bytes)
{
    if (units.size() != bytes.size())
        return false;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (units[i] != static_cast<unsigned char>(bytes[i]))
            return false;
    }
    return true;
}

enum class Probe { Found, Free, Exhausted };

// The slot that holds the text, or the free slot where it would go.
Probe probe(std::string_view bytes, size_t hash, size_t& index, StringImpl*& found)
{
    for (size_t probes = 0; probes < maximumProbes; ++probes) {
        index = (hash + probes) & (slotCount - 1);
        found = slots[index].load(std::memory_order_acquire);
        if (!found)
            return Probe::Free;
        if (equalLatin1(found->view(), bytes))
            return Probe::Found;
    }
    return Probe::Exhausted;
}

} // namespace

String StringTable::latin1(std::string_view bytes, Use use)
{
    if (bytes.size() > maximumLength)
        return {};
    size_t hash = hashBytes(bytes);
    size_t index;
    StringImpl* found;
    Probe result = probe(bytes, hash, index, found);
    if (result == Probe::Found)
        return String::fromImpl(found);
    if (result == Probe::Exhausted)
        return {};
    std::lock_guard lock(insertionMutex);
    // Another thread may have added it, or taken the free slot, since the lookup.
    result = probe(bytes, hash, index, found);
    if (result == Probe::Found)
        return String::fromImpl(found);
    if (result == Probe::Exhausted || count >= maximumCount || (use == Use::Value && valueCount >= maximumValueCount))
        return {};
    // Static: never freed, so handing the reference to the table leaks nothing that could be reclaimed.
    StringImpl* text = StringImpl::createStaticFromLatin1(bytes).leakRef();
    slots[index].store(text, std::memory_order_release);
    ++count;
    valueCount += use == Use::Value;
    return String::fromImpl(text);
}

} // namespace Orvex
