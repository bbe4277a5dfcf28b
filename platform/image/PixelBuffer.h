#pragma once

#include <cstddef>
#include <cstdint>

namespace Orvex {

// The zero-filled memory behind a bitmap. Buffers of a huge page or more are mapped from the kernel,
// which hands them out zeroed, and on transparent huge pages where the system allows them: the pixels
// of a 12-megapixel photo then cost a few dozen page faults instead of twelve thousand, and their
// memory goes back to the system as soon as the bitmap is freed.
class PixelBuffer final {
public:
    explicit PixelBuffer(size_t size);
    ~PixelBuffer();
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;

    uint8_t* data() { return m_data; }
    const uint8_t* data() const { return m_data; }
    size_t size() const { return m_size; }

private:
    uint8_t* m_data { nullptr };
    size_t m_size { 0 };
    // The whole mapping, larger than the buffer by the alignment to a huge page; null when the buffer
    // comes from the heap.
    void* m_mapping { nullptr };
    size_t m_mappingSize { 0 };
};

} // namespace Orvex
