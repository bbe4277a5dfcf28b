/*
 * Computes SHA-1 over input that arrives in pieces of any size. update() first completes a partly
 * filled block, then hashes whole blocks straight from the caller's memory and buffers the tail;
 * finalize() sends the padding through that same path, writes out the state and resets the object.
 * Between calls the buffer holds fewer than 64 bytes, because a full block is processed at once.
 */
#include "crypto/SHA1.h"

#include <cstring>

namespace Orvex {

// Needs bits from 1 to 31: at 0 the right shift would be by 32, which is undefined for a 32-bit
// value.
static inline uint32_t rotateLeft(uint32_t value, int bits)
{
    return (value << bits) | (value >> (32 - bits));
}

SHA1::SHA1()
{
    reset();
}

void SHA1::reset()
{
    m_state = { 0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u };
    m_bufferLength = 0;
    m_totalLength = 0;
}

// Reads exactly 64 bytes and changes only m_state; the buffer and the lengths are left to
// update().
void SHA1::processBlock(const uint8_t* block)
{
    uint32_t w[80];
    // Assembling big-endian words by shifts makes the result independent of the host's byte order
    // and of the block's alignment.
    for (int t = 0; t < 16; ++t)
        w[t] = uint32_t(block[4 * t]) << 24 | uint32_t(block[4 * t + 1]) << 16 | uint32_t(block[4 * t + 2]) << 8
            | block[4 * t + 3];
    for (int t = 16; t < 80; ++t)
        w[t] = rotateLeft(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

    uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3], e = m_state[4];
    for (int t = 0; t < 80; ++t) {
        uint32_t f, k;
        if (t < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999u;
        } else if (t < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1u;
        } else if (t < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDCu;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6u;
        }
        uint32_t temp = rotateLeft(a, 5) + f + e + k + w[t];
        e = d;
        d = c;
        c = rotateLeft(b, 30);
        b = a;
        a = temp;
    }
    // Added to the old state rather than replacing it, which chains each block to those before it.
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
    m_state[4] += e;
}

void SHA1::update(std::span<const uint8_t> bytes)
{
    const uint8_t* data = bytes.data();
    size_t length = bytes.size();
    m_totalLength += length;
    if (m_bufferLength) {
        size_t take = std::min(length, m_buffer.size() - m_bufferLength);
        std::memcpy(m_buffer.data() + m_bufferLength, data, take);
        m_bufferLength += take;
        data += take;
        length -= take;
        // The block is still incomplete and the input is used up, so nothing may be hashed yet.
        if (m_bufferLength < m_buffer.size())
            return;
        processBlock(m_buffer.data());
        m_bufferLength = 0;
    }
    for (; length >= 64; data += 64, length -= 64)
        processBlock(data);
    if (length) {
        std::memcpy(m_buffer.data(), data, length);
        m_bufferLength = length;
    }
}

void SHA1::update(std::string_view bytes)
{
    update(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

SHA1::Digest SHA1::finalize()
{
    // Taken before the padding is fed, since update() adds the padding to m_totalLength too.
    uint64_t bitLength = m_totalLength * 8;
    uint8_t padding[72] = { 0x80 };
    // Padding and the 8-byte length must end on a block boundary. With 3 bytes buffered, 53 + 8
    // more make 64; with 60 buffered the length no longer fits, so 60 + 8 more make 128. The
    // longest case, 56 buffered, needs 64 + 8 = 72 bytes, the size of the array.
    size_t padLength = (m_bufferLength < 56 ? 56 : 120) - m_bufferLength;
    for (int i = 0; i < 8; ++i)
        padding[padLength + i] = static_cast<uint8_t>(bitLength >> (56 - 8 * i));
    update(std::span<const uint8_t>(padding, padLength + 8));

    Digest digest;
    for (int i = 0; i < 5; ++i) {
        digest[4 * i] = static_cast<uint8_t>(m_state[i] >> 24);
        digest[4 * i + 1] = static_cast<uint8_t>(m_state[i] >> 16);
        digest[4 * i + 2] = static_cast<uint8_t>(m_state[i] >> 8);
        digest[4 * i + 3] = static_cast<uint8_t>(m_state[i]);
    }
    reset();
    return digest;
}

SHA1::Digest SHA1::hash(std::span<const uint8_t> bytes)
{
    SHA1 sha;
    sha.update(bytes);
    return sha.finalize();
}

SHA1::Digest SHA1::hash(std::string_view bytes)
{
    SHA1 sha;
    sha.update(bytes);
    return sha.finalize();
}

std::string SHA1::hex(std::span<const uint8_t> bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t byte : bytes) {
        out.push_back(digits[byte >> 4]);
        out.push_back(digits[byte & 15]);
    }
    return out;
}

} // namespace Orvex
