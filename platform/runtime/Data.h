/*
 * Declares a byte buffer object that owns its bytes in a vector and hands out views of them
 * without copying. A flag fixed at construction selects which of two runtime classes the object
 * reports.
 */
#pragma once

#include "runtime/Value.h"
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace Orvex {

// Raw bytes ("NSData" / "NSMutableData").
class Data final : public Object {
public:
    static RefPtr<Data> create(std::vector<uint8_t> bytes = {}, bool isMutable = true)
    {
        return make<Data>(std::move(bytes), isMutable);
    }
    static RefPtr<Data> create(std::string_view bytes, bool isMutable = true);

    static ClassInfo& staticClass();
    static ClassInfo& mutableClass();
    const ClassInfo& classInfo() const override { return m_isMutable ? mutableClass() : staticClass(); }

    bool isMutable() const { return m_isMutable; }
    size_t length() const { return m_bytes.size(); }
    // This pointer, like the views below, holds only until the bytes next change, since growing
    // the vector may move its storage.
    const uint8_t* bytes() const { return m_bytes.data(); }
    std::span<const uint8_t> span() const { return m_bytes; }
    std::string_view asStringView() const { return { reinterpret_cast<const char*>(m_bytes.data()), m_bytes.size() }; }
    const std::vector<uint8_t>& vector() const { return m_bytes; }
    std::vector<uint8_t>& mutableBytes() { return m_bytes; }
    // The span must not point into this buffer, because the insertion may move the storage it
    // reads from.
    void append(std::span<const uint8_t> bytes) { m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end()); }

    bool isEqual(const Object&) const override;
    size_t hash() const override;
    String description() const override;

    Data(std::vector<uint8_t> bytes, bool isMutable)
        : m_bytes(std::move(bytes))
        , m_isMutable(isMutable)
    {
    }

private:
    std::vector<uint8_t> m_bytes;
    bool m_isMutable;
};

} // namespace Orvex
