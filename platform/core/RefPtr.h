#pragma once

#include <cstddef>
#include <functional>
#include <utility>

namespace Orvex {

// A strong reference to an intrusively counted object (anything with ref() and deref()).
template<typename T>
class RefPtr {
public:
    RefPtr() = default;
    RefPtr(std::nullptr_t) { }
    RefPtr(T* ptr)
        : m_ptr(ptr)
    {
        if (m_ptr)
            m_ptr->ref();
    }
    enum AdoptTag { Adopt };
    // Takes over a reference the caller already owns.
    RefPtr(T* ptr, AdoptTag)
        : m_ptr(ptr)
    {
    }
    RefPtr(const RefPtr& other)
        : RefPtr(other.m_ptr)
    {
    }
    RefPtr(RefPtr&& other) noexcept
        : m_ptr(std::exchange(other.m_ptr, nullptr))
    {
    }
    template<typename U>
    RefPtr(const RefPtr<U>& other)
        : RefPtr(static_cast<T*>(other.get()))
    {
    }
    template<typename U>
    RefPtr(RefPtr<U>&& other)
        : m_ptr(static_cast<T*>(other.leakRef()))
    {
    }
    ~RefPtr()
    {
        if (m_ptr)
            m_ptr->deref();
    }

    RefPtr& operator=(const RefPtr& other)
    {
        RefPtr copy(other);
        swap(copy);
        return *this;
    }
    RefPtr& operator=(RefPtr&& other) noexcept
    {
        RefPtr moved(std::move(other));
        swap(moved);
        return *this;
    }
    RefPtr& operator=(std::nullptr_t)
    {
        RefPtr empty;
        swap(empty);
        return *this;
    }

    void swap(RefPtr& other) noexcept { std::swap(m_ptr, other.m_ptr); }

    // Hands the reference over to the caller, who must balance it with deref().
    [[nodiscard]] T* leakRef() { return std::exchange(m_ptr, nullptr); }

    T* get() const { return m_ptr; }
    T* operator->() const { return m_ptr; }
    T& operator*() const { return *m_ptr; }
    explicit operator bool() const { return m_ptr; }
    bool operator!() const { return !m_ptr; }

    template<typename U>
    bool operator==(const RefPtr<U>& other) const { return m_ptr == other.get(); }
    bool operator==(const T* other) const { return m_ptr == other; }
    bool operator==(std::nullptr_t) const { return !m_ptr; }

private:
    T* m_ptr { nullptr };
};

// Takes over the initial reference of a freshly made object.
template<typename T>
RefPtr<T> adoptRef(T* ptr)
{
    return RefPtr<T>(ptr, RefPtr<T>::Adopt);
}

// The one place where counted objects are allocated; objects start with a count of one.
template<typename T, typename... Args>
RefPtr<T> make(Args&&... args)
{
    return adoptRef(new T(std::forward<Args>(args)...));
}

} // namespace Orvex

template<typename T>
struct std::hash<Orvex::RefPtr<T>> {
    size_t operator()(const Orvex::RefPtr<T>& ptr) const { return std::hash<T*>()(ptr.get()); }
};
