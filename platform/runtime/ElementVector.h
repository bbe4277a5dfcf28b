#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace Orvex {

// The elements of a runtime container, with the interface of a vector. They start in space allocated
// in one block with their container (a read document has as many containers as texts, so this halves
// its allocations) and move to a buffer of their own when they outgrow it. Owned by the container:
// never copied or moved out of it, so that no one keeps its elements past the container's life; a
// copy converts to std::vector.
template<typename T>
class ElementVector {
    static_assert(std::is_nothrow_move_constructible_v<T>);

public:
    using value_type = T;
    using size_type = size_t;
    using difference_type = std::ptrdiff_t;
    using reference = T&;
    using const_reference = const T&;
    using iterator = T*;
    using const_iterator = const T*;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    ElementVector() = default;
    // `space` is room for `capacity` elements that lives as long as the container.
    ElementVector(T* space, size_t capacity)
        : m_data(space)
        , m_capacity(checkedCapacity(capacity))
    {
    }
    ElementVector(const ElementVector&) = delete;
    ElementVector& operator=(const ElementVector&) = delete;
    ~ElementVector()
    {
        clear();
        releaseBuffer();
    }

    // Replaces the elements with copies of another container's.
    void assign(std::span<const T> elements)
    {
        if (elements.data() == m_data)
            return;
        clear();
        reserve(elements.size());
        for (const T& element : elements)
            new (m_data + m_size++) T(element);
    }

    operator std::vector<T>() const { return std::vector<T>(begin(), end()); }
    operator std::span<const T>() const { return { m_data, m_size }; }

    size_t size() const { return m_size; }
    bool empty() const { return !m_size; }
    size_t capacity() const { return m_capacity; }
    T* data() { return m_data; }
    const T* data() const { return m_data; }

    iterator begin() { return m_data; }
    iterator end() { return m_data + m_size; }
    const_iterator begin() const { return m_data; }
    const_iterator end() const { return m_data + m_size; }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    reverse_iterator rbegin() { return reverse_iterator(end()); }
    reverse_iterator rend() { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

    T& operator[](size_t index) { return m_data[index]; }
    const T& operator[](size_t index) const { return m_data[index]; }
    T& front() { return m_data[0]; }
    const T& front() const { return m_data[0]; }
    T& back() { return m_data[m_size - 1]; }
    const T& back() const { return m_data[m_size - 1]; }

    void reserve(size_t count)
    {
        if (count > m_capacity)
            moveToBuffer(count);
    }

    template<typename... Args>
    T& emplace_back(Args&&... args)
    {
        if (m_size == m_capacity) {
            // The new element may refer to one of ours: make it before the elements move.
            T element(std::forward<Args>(args)...);
            moveToBuffer(grownCapacity(m_size + 1));
            return *new (m_data + m_size++) T(std::move(element));
        }
        return *new (m_data + m_size++) T(std::forward<Args>(args)...);
    }
    // Appends the elements, moved out of the span, which must not be our own, for element types that
    // hold nothing pointing into themselves and whose bytes, all zero, are what a move leaves (values
    // and pairs of them): their bytes are copied, then cleared, in two passes over memory instead of
    // one move each.
    void appendByMovingBytes(std::span<T> elements)
    {
        if (elements.empty())
            return;
        reserve(m_size + elements.size());
        std::memcpy(static_cast<void*>(m_data + m_size), elements.data(), elements.size_bytes());
        std::memset(static_cast<void*>(elements.data()), 0, elements.size_bytes());
        m_size += static_cast<uint32_t>(elements.size());
    }
    void push_back(const T& element) { emplace_back(element); }
    void push_back(T&& element) { emplace_back(std::move(element)); }
    void pop_back() { m_data[--m_size].~T(); }

    iterator insert(const_iterator position, T element)
    {
        size_t index = position - m_data;
        emplace_back(std::move(element));
        rotateLastTo(index, 1);
        return m_data + index;
    }
    template<typename InputIterator>
    iterator insert(const_iterator position, InputIterator first, InputIterator last)
    {
        // Copies first, since the range may be our own elements.
        std::vector<T> added(first, last);
        size_t index = position - m_data;
        reserve(m_size + added.size());
        for (T& element : added)
            new (m_data + m_size++) T(std::move(element));
        rotateLastTo(index, added.size());
        return m_data + index;
    }
    iterator erase(const_iterator position) { return erase(position, position + 1); }
    iterator erase(const_iterator first, const_iterator last)
    {
        size_t from = first - m_data;
        size_t count = last - first;
        if (!count)
            return m_data + from;
        for (size_t i = from; i + count < m_size; ++i)
            m_data[i] = std::move(m_data[i + count]);
        while (count--)
            pop_back();
        return m_data + from;
    }
    // The container reads empty while its elements are destroyed, last first.
    void clear()
    {
        T* elements = m_data;
        size_t count = m_size;
        m_size = 0;
        while (count)
            elements[--count].~T();
    }
    void resize(size_t count)
    {
        if (count < m_size) {
            erase(begin() + count, end());
            return;
        }
        reserve(count);
        for (; m_size < count; ++m_size)
            new (m_data + m_size) T();
    }

    friend bool operator==(const ElementVector& a, const ElementVector& b) { return equal(a, b.data(), b.size()); }
    friend bool operator==(const ElementVector& a, const std::vector<T>& b) { return equal(a, b.data(), b.size()); }

private:
    static bool equal(const ElementVector& a, const T* b, size_t count)
    {
        if (a.size() != count)
            return false;
        for (size_t i = 0; i < count; ++i) {
            if (!(a[i] == b[i]))
                return false;
        }
        return true;
    }
    static uint32_t checkedCapacity(size_t count)
    {
        if (count > maximumCapacity)
            throw std::bad_array_new_length();
        return static_cast<uint32_t>(count);
    }
    size_t grownCapacity(size_t minimum) const
    {
        size_t doubled = size_t(m_capacity) * 2;
        return minimum > doubled ? (minimum > 4 ? minimum : 4) : (doubled > 4 ? doubled : 4);
    }
    // Moves the last `count` elements to `index`, keeping the order of the others.
    void rotateLastTo(size_t index, size_t count)
    {
        for (size_t start = m_size - count; start > index; --start) {
            for (size_t i = 0; i < count; ++i)
                std::swap(m_data[start - 1 + i], m_data[start + i]);
        }
    }

    void moveToBuffer(size_t capacity)
    {
        uint32_t checked = checkedCapacity(capacity);
        T* buffer = static_cast<T*>(::operator new(checked * sizeof(T)));
        for (size_t i = 0; i < m_size; ++i) {
            new (buffer + i) T(std::move(m_data[i]));
            m_data[i].~T();
        }
        releaseBuffer();
        m_data = buffer;
        m_capacity = checked;
        m_ownsBuffer = true;
    }
    void releaseBuffer()
    {
        if (m_ownsBuffer)
            ::operator delete(m_data);
    }

    static constexpr size_t maximumCapacity = 0x7FFFFFFF;

    T* m_data { nullptr };
    uint32_t m_size { 0 };
    uint32_t m_capacity : 31 { 0 };
    // Whether m_data is a buffer of its own rather than the container's space.
    uint32_t m_ownsBuffer : 1 { false };
};

} // namespace Orvex
