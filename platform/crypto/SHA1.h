#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace Orvex {

// The SHA-1 digest (FIPS 180-4), fed in pieces or all at once. Used for content fingerprints, not for
// anything that needs collision resistance.
class SHA1 final {
public:
    static constexpr size_t digestLength = 20;
    using Digest = std::array<uint8_t, digestLength>;

    SHA1();
    void update(std::span<const uint8_t> bytes);
    void update(std::string_view bytes);
    // The digest of everything fed so far; the object starts over afterwards.
    Digest finalize();

    static Digest hash(std::span<const uint8_t> bytes);
    static Digest hash(std::string_view bytes);
    // Two lower-case hexadecimal digits per byte.
    static std::string hex(std::span<const uint8_t> bytes);

private:
    void reset();
    void processBlock(const uint8_t* block);

    std::array<uint32_t, 5> m_state;
    std::array<uint8_t, 64> m_buffer;
    size_t m_bufferLength { 0 };
    uint64_t m_totalLength { 0 };
};

} // namespace Orvex
