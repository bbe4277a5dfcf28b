#pragma once

#include "core/RefPtr.h"
#include <atomic>
#include <compare>
#include <cstring>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Orvex {

// The shared buffer behind a String: the count, the length, a lazily computed hash and the UTF-16
// units, kept in one allocation (the units follow the 16-byte header), since texts are the most
// numerous objects of a record. A static buffer is never freed and its copies touch no count: texts
// that a process keeps for good, such as record keys, are shared that way across threads for free.
class StringImpl final {
public:
    static RefPtr<StringImpl> create(std::u16string_view units);
    // One code unit per byte (U+0000 to U+00FF), written straight into the new buffer.
    static RefPtr<StringImpl> createFromLatin1(std::string_view bytes);
    static RefPtr<StringImpl> createStaticFromLatin1(std::string_view bytes);
    static RefPtr<StringImpl> createStatic(std::u16string_view units);
    // `length` units to be written through `characters` before the buffer is shared.
    static RefPtr<StringImpl> createUninitialized(size_t length, char16_t*& characters);

    StringImpl(const StringImpl&) = delete;
    StringImpl& operator=(const StringImpl&) = delete;

    // Inline everywhere: most texts handed around are static, and for them this is one test.
    [[gnu::always_inline]] void ref() const
    {
        if (!isStatic())
            m_refCount.fetch_add(1, std::memory_order_relaxed);
    }
    void deref() const
    {
        // The only holder frees without a locked instruction: nobody else can take a reference.
        uint32_t count = m_refCount.load(std::memory_order_acquire);
        if (count & staticFlag)
            return;
        if (count == 1 || m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            destroy(this);
    }
    uint32_t refCount() const { return m_refCount.load(std::memory_order_relaxed) & ~staticFlag; }
    bool isStatic() const { return m_refCount.load(std::memory_order_relaxed) & staticFlag; }

    std::u16string_view view() const { return { characters(), m_length }; }
    size_t hash() const
    {
        size_t cached = m_hash.load(std::memory_order_relaxed);
        return cached ? cached : computeHash();
    }

private:
    size_t computeHash() const;
    static constexpr uint32_t staticFlag = 1u << 31;

    StringImpl(uint32_t length, uint32_t refCount)
        : m_refCount(refCount)
        , m_length(length)
    {
    }
    static StringImpl* allocate(size_t length, uint32_t refCount);
    static void destroy(const StringImpl*);
    const char16_t* characters() const { return reinterpret_cast<const char16_t*>(this + 1); }
    char16_t* characters() { return reinterpret_cast<char16_t*>(this + 1); }

    mutable std::atomic<uint32_t> m_refCount;
    uint32_t m_length;
    mutable std::atomic<size_t> m_hash { 0 };
};

// Immutable text with the platform's semantics: lengths, positions and ranges count UTF-16 code units.
// A default-made String is null (the absent text); String::empty() is present but holds nothing.
// Copies share one buffer and its cached hash.
class String {
public:
    static constexpr size_t npos = static_cast<size_t>(-1);

    String() = default;
    String(std::nullptr_t) { }
    String(const char* utf8);
    String(std::string_view utf8);
    String(const std::string& utf8);
    String(std::u16string_view units);
    String(std::u16string&& units);
    String(const char16_t* units);

    static String empty();
    // The static text of a constant of the program (UTF-8): never freed, and copies of it touch no
    // count. Made once and kept where it is used (a function-local static or a table of names), it is
    // the one way this code holds constant texts; equal ASCII constants share the buffer that readers
    // take from the StringTable.
    static String constant(std::string_view utf8);
    static String fromUTF8(std::string_view utf8) { return String(utf8); }
    static String fromUTF16(std::u16string_view units) { return String(units); }
    // Each byte is one code unit; for ASCII this is the same text as the UTF-8 constructor makes.
    static String fromLatin1(std::string_view bytes) { return String(StringImpl::createFromLatin1(bytes)); }
    static String fromCodePoint(char32_t);
    // A text of `length` units written through `characters` before the String is copied: a text whose
    // length is known first is built in its own buffer, without a second one to copy from.
    static String createUninitialized(size_t length, char16_t*& characters)
    {
        return String(StringImpl::createUninitialized(length, characters));
    }
    static String number(int64_t);
    static String number(double);

    bool isNull() const { return !m_impl; }
    bool isEmpty() const { return length() == 0; }
    size_t length() const { return m_impl ? m_impl->view().size() : 0; }
    char16_t operator[](size_t index) const { return view()[index]; }
    std::u16string_view view() const { return m_impl ? m_impl->view() : std::u16string_view(); }
    const char16_t* units() const { return view().data(); }
    std::u16string toU16() const { return std::u16string(view()); }
    std::string utf8() const;
    size_t hash() const { return m_impl ? m_impl->hash() : 0; }
    // The hash a String of these units has, for lookups by a part of a text.
    static size_t hashUnits(std::u16string_view units);

    String substring(size_t start, size_t count = npos) const;
    // Position of the first (or last) occurrence in code units, or -1; an empty needle is never found.
    int32_t find(const String& needle, size_t from = 0) const;
    int32_t find(char16_t unit, size_t from = 0) const;
    int32_t reverseFind(const String& needle) const;
    bool contains(const String& needle) const { return find(needle) >= 0; }
    bool startsWith(const String& prefix) const;
    bool endsWith(const String& suffix) const;
    bool isASCII() const;
    std::vector<String> split(const String& separator) const;
    String replaceAll(const String& target, const String& replacement) const;
    String lowercased() const;
    String uppercased() const;
    String trimmed() const;
    bool equalsIgnoringCase(const String& other) const;

    // Copies share their buffer and are equal at once; other texts compare their lengths, then their bytes.
    friend bool operator==(const String& a, const String& b)
    {
        if (a.m_impl.get() == b.m_impl.get())
            return true;
        if (!a.m_impl || !b.m_impl)
            return false;
        auto x = a.m_impl->view();
        auto y = b.m_impl->view();
        return x.size() == y.size() && (x.empty() || !std::memcmp(x.data(), y.data(), x.size() * sizeof(char16_t)));
    }
    // The null String orders before every present one, the empty one included, as == tells them apart.
    friend std::strong_ordering operator<=>(const String& a, const String& b)
    {
        if (a.isNull() || b.isNull())
            return !a.isNull() <=> !b.isNull();
        return a.view() <=> b.view();
    }
    friend String operator+(const String& a, const String& b);

    StringImpl* impl() const { return m_impl.get(); }
    static String fromImpl(StringImpl* impl) { return String(RefPtr<StringImpl>(impl)); }

private:
    friend class Value;
    explicit String(RefPtr<StringImpl> impl)
        : m_impl(std::move(impl))
    {
    }
    RefPtr<StringImpl> m_impl;
};

// Gathers pieces of text and makes one String at the end.
class StringBuilder {
public:
    void append(const String& text) { m_units.append(text.view()); }
    void append(std::u16string_view units) { m_units.append(units); }
    void append(const char16_t* units) { m_units.append(units); }
    void append(char16_t unit) { m_units.push_back(unit); }
    void appendUTF8(std::string_view utf8);
    void appendCodePoint(char32_t);
    void reserve(size_t count) { m_units.reserve(count); }
    size_t length() const { return m_units.size(); }
    bool isEmpty() const { return m_units.empty(); }
    String toString() { return String(std::move(m_units)); }

private:
    std::u16string m_units;
};

namespace Unicode {
std::u16string utf8ToUTF16(std::string_view);
std::string utf16ToUTF8(std::u16string_view);

// Appends a code point (at most U+10FFFF) as one unit or a surrogate pair.
inline void appendUTF16(std::u16string& out, char32_t cp)
{
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
}
}

} // namespace Orvex

template<>
struct std::hash<Orvex::String> {
    size_t operator()(const Orvex::String& string) const { return string.hash(); }
};
