/*
 * Registers the two byte-buffer classes and implements copying in, comparing, hashing and
 * printing. One C++ type serves both classes, with the mutable one declared as a child of the
 * other, so a check against the base class accepts either.
 */
#include "runtime/Data.h"

#include "core/NeverDestroyed.h"
#include "runtime/ClassBuilder.h"

namespace Orvex {

ClassInfo& Data::staticClass()
{
    static NeverDestroyed<ClassInfo> info("NSData", &Object::staticClass(), [] { return RefPtr<Object>(Data::create(std::vector<uint8_t>(), false)); });
    return info;
}

ClassInfo& Data::mutableClass()
{
    static NeverDestroyed<ClassInfo> info("NSMutableData", &staticClass(), [] { return RefPtr<Object>(Data::create(std::vector<uint8_t>(), true)); });
    return info;
}

ORVEX_REGISTER_CLASS(NSData, "NSData", &Data::staticClass)
ORVEX_REGISTER_CLASS(NSMutableData, "NSMutableData", &Data::mutableClass)

RefPtr<Data> Data::create(std::string_view bytes, bool isMutable)
{
    // Byte pointers, so that the copy is one memcpy rather than a conversion per character.
    const auto* first = reinterpret_cast<const uint8_t*>(bytes.data());
    return make<Data>(std::vector<uint8_t>(first, first + bytes.size()), isMutable);
}

bool Data::isEqual(const Object& other) const
{
    // Mutability is left out of the comparison: a mutable and an immutable buffer with the same
    // bytes are equal.
    return other.isKindOf(staticClass()) && static_cast<const Data&>(other).m_bytes == m_bytes;
}

size_t Data::hash() const
{
    // Like the platform, only a prefix is hashed: long payloads stay cheap to put in sets.
    size_t h = m_bytes.size();
    // Payloads of one length that differ only after byte 80 collide, and isEqual decides between
    // them.
    for (size_t i = 0; i < std::min<size_t>(m_bytes.size(), 80); ++i)
        h = h * 31 + m_bytes[i];
    return h;
}

String Data::description() const
{
    static const char* hex = "0123456789abcdef";
    std::string out = "{length = " + std::to_string(m_bytes.size()) + ", bytes = 0x";
    auto appendByte = [&](uint8_t byte) {
        // High half first: 0x3f is written as 3, then f.
        out.push_back(hex[byte >> 4]);
        out.push_back(hex[byte & 15]);
    };
    // Up to 24 bytes print whole; 25 bytes print as the first 16 and the last 8, leaving out one.
    if (m_bytes.size() <= 24) {
        for (uint8_t byte : m_bytes)
            appendByte(byte);
    } else {
        for (size_t i = 0; i < 16; ++i)
            appendByte(m_bytes[i]);
        out += " ... ";
        for (size_t i = m_bytes.size() - 8; i < m_bytes.size(); ++i)
            appendByte(m_bytes[i]);
    }
    out += "}";
    return String(out);
}

} // namespace Orvex
