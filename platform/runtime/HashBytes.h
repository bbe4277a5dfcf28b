#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace Orvex {

// A hash of bytes taken eight at a time, for the process's own tables (never stored). The last mixing
// spreads every input byte over the low bits, from which tables take their slots: without it, texts
// that differ only in their last bytes ("item 10", "item 11") would share a slot.
inline size_t hashBytes(std::string_view bytes)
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
    hash ^= hash >> 33;
    hash *= 0xC4CEB9FE1A85EC53ull;
    hash ^= hash >> 33;
    return static_cast<size_t>(hash);
}

} // namespace Orvex
