#include "image/PixelBuffer.h"

#include <cstdlib>
#include <new>
#include <sys/mman.h>

namespace Orvex {

namespace {

constexpr size_t hugePageSize = size_t(2) << 20;

} // namespace

PixelBuffer::PixelBuffer(size_t size)
    : m_size(size)
{
    if (size < hugePageSize) {
        m_data = static_cast<uint8_t*>(std::calloc(size ? size : 1, 1));
        if (!m_data)
            throw std::bad_alloc();
        return;
    }
    // One huge page more than needed, so that the buffer can start on a huge-page boundary.
    m_mappingSize = size + hugePageSize;
    m_mapping = mmap(nullptr, m_mappingSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m_mapping == MAP_FAILED) {
        m_mapping = nullptr;
        throw std::bad_alloc();
    }
    auto start = (reinterpret_cast<uintptr_t>(m_mapping) + hugePageSize - 1) & ~(hugePageSize - 1);
    m_data = reinterpret_cast<uint8_t*>(start);
    // Only advice: without huge pages the buffer works the same on small ones.
    madvise(m_data, size, MADV_HUGEPAGE);
}

PixelBuffer::~PixelBuffer()
{
    if (m_mapping)
        munmap(m_mapping, m_mappingSize);
    else
        std::free(m_data);
}

} // namespace Orvex
