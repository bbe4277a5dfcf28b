#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace Orvex {

// The traditional PKWARE stream cipher of ZIP archives ("ZipCrypto"). It is weak by today's measure,
// but it is the one encryption every unzip tool reads; archives that must stay private need more than
// this. One object en- or decrypts one entry, from its 12-byte header to its last byte.
class ZipCrypto {
public:
    static constexpr size_t headerLength = 12;

    explicit ZipCrypto(std::string_view password);

    // The entry's encryption header: eleven random bytes and the check byte, encrypted.
    std::array<uint8_t, headerLength> makeHeader(uint8_t checkByte);
    // Decrypts a header; answers whether its check byte matches (a wrong password mostly does not).
    bool checkHeader(std::span<const uint8_t, headerLength>, uint8_t checkByte);

    void encrypt(std::span<uint8_t>);
    void decrypt(std::span<uint8_t>);

private:
    uint8_t keyStreamByte() const;
    void updateKeys(uint8_t plain);

    uint32_t m_keys[3];
};

} // namespace Orvex
