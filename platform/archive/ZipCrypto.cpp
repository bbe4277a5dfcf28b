#include "archive/ZipCrypto.h"

#include <sys/random.h>
#include <zlib.h>

namespace Orvex {

namespace {

uint32_t zipCrc32Byte(uint32_t crc, uint8_t byte)
{
    static const auto* table = get_crc_table();
    return static_cast<uint32_t>(table[(crc ^ byte) & 0xff]) ^ (crc >> 8);
}

} // namespace

ZipCrypto::ZipCrypto(std::string_view password) : m_keys { 0x12345678, 0x23456789, 0x34567890 }
{
    for (char character : password)
        updateKeys(static_cast<uint8_t>(character));
}

uint8_t ZipCrypto::keyStreamByte() const
{
    uint32_t temp = (m_keys[2] | 2) & 0xffff;
    return static_cast<uint8_t>((temp * (temp ^ 1)) >> 8);
}

void ZipCrypto::updateKeys(uint8_t plain)
{
    m_keys[0] = zipCrc32Byte(m_keys[0], plain);
    m_keys[1] = (m_keys[1] + (m_keys[0] & 0xff)) * 134775813 + 1;
    m_keys[2] = zipCrc32Byte(m_keys[2], static_cast<uint8_t>(m_keys[1] >> 24));
}

void ZipCrypto::encrypt(std::span<uint8_t> bytes)
{
    for (auto& byte : bytes) {
        uint8_t plain = byte;
        byte = plain ^ keyStreamByte();
        updateKeys(plain);
    }
}

void ZipCrypto::decrypt(std::span<uint8_t> bytes)
{
    for (auto& byte : bytes) {
        byte ^= keyStreamByte();
        updateKeys(byte);
    }
}

std::array<uint8_t, ZipCrypto::headerLength> ZipCrypto::makeHeader(uint8_t checkByte)
{
    std::array<uint8_t, headerLength> header {};
    size_t filled = 0;
    while (filled < headerLength - 1) {
        ssize_t got = getrandom(header.data() + filled, headerLength - 1 - filled, 0);
        if (got > 0)
            filled += static_cast<size_t>(got);
    }
    header[headerLength - 1] = checkByte;
    encrypt(header);
    return header;
}

bool ZipCrypto::checkHeader(std::span<const uint8_t, headerLength> encrypted, uint8_t checkByte)
{
    std::array<uint8_t, headerLength> header;
    std::copy(encrypted.begin(), encrypted.end(), header.begin());
    decrypt(header);
    return header[headerLength - 1] == checkByte;
}

} // namespace Orvex
