#pragma once

#include <new>
#include <type_traits>
#include <utility>

namespace Orvex {

// An object made in place on first use and never destroyed, for registries that live as long as the
// process: its exit then neither walks nor frees what the kernel reclaims anyway. Memory tools count what
// it holds as reachable, since the storage is static.
template<typename T>
class NeverDestroyed {
public:
    template<typename... Arguments>
    explicit NeverDestroyed(Arguments&&... arguments)
    {
        ::new (static_cast<void*>(m_storage)) T(std::forward<Arguments>(arguments)...);
    }
    NeverDestroyed(const NeverDestroyed&) = delete;
    NeverDestroyed& operator=(const NeverDestroyed&) = delete;

    T& get() { return *std::launder(reinterpret_cast<T*>(m_storage)); }
    const T& get() const { return *std::launder(reinterpret_cast<const T*>(m_storage)); }
    operator T&() { return get(); }
    T* operator->() { return &get(); }

private:
    alignas(T) unsigned char m_storage[sizeof(T)];
};

} // namespace Orvex
