#include "serialization/JSONReader.h"

#include "runtime/Array.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "runtime/NumberText.h"
#include "runtime/StringTable.h"
#include <algorithm>
#include <bit>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Orvex {

namespace {

constexpr uint64_t repeatByte(uint8_t byte)
{
    return 0x0101010101010101ull * byte;
}

// Non-zero when one of the eight bytes ends a plain ASCII run inside a string: a quote, a backslash,
// a control character or a byte of a multi-byte sequence. May flag bytes after the first hit too; the
// caller then goes byte by byte.
inline uint64_t specialStringBytes(uint64_t word)
{
    auto hasZero = [](uint64_t v) { return (v - repeatByte(0x01)) & ~v & repeatByte(0x80); };
    uint64_t quote = hasZero(word ^ repeatByte('"'));
    uint64_t backslash = hasZero(word ^ repeatByte('\\'));
    uint64_t control = (word - repeatByte(0x20)) & ~word & repeatByte(0x80);
    return quote | backslash | control | (word & repeatByte(0x80));
}

inline bool isPlainStringByte(unsigned char c)
{
    return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
}

// The first byte at or after p that ends a plain ASCII run inside a string, or end.
inline const char* skipPlainStringBytes(const char* p, const char* end)
{
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(0x20);
    while (end - p >= 16) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // A signed comparison: bytes from 0x80 up are negative, so one test finds control characters
        // and the bytes of multi-byte sequences.
        __m128i special = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)), _mm_cmplt_epi8(chunk, space));
        if (int mask = _mm_movemask_epi8(special))
            return p + __builtin_ctz(mask);
        p += 16;
    }
#endif
    while (end - p >= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        if (specialStringBytes(word))
            break;
        p += 8;
    }
    while (p < end && isPlainStringByte(*p))
        ++p;
    return p;
}

inline int hexValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c |= 0x20;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Whether the first `length` bytes (at least one) are the same; inline, as most texts compared are a
// few bytes long: a few loads that may overlap, never a byte at a time.
[[gnu::always_inline]] inline bool sameShortBytes(const char* a, const char* b, size_t length)
{
    auto word = [](const char* p) {
        uint64_t value;
        std::memcpy(&value, p, 8);
        return value;
    };
    auto halfWord = [](const char* p) {
        uint32_t value;
        std::memcpy(&value, p, 4);
        return value;
    };
    if (length >= 8) {
        for (size_t at = 0; at + 8 < length; at += 8) {
            if (word(a + at) != word(b + at))
                return false;
        }
        return word(a + length - 8) == word(b + length - 8);
    }
    if (length >= 4)
        return halfWord(a) == halfWord(b) && halfWord(a + length - 4) == halfWord(b + length - 4);
    return a[0] == b[0] && a[length / 2] == b[length / 2] && a[length - 1] == b[length - 1];
}

// The code units of a text being decoded, written in place; the room stays from one text to the next.
class UnitBuffer {
public:
    void clear() { m_size = 0; }
    size_t size() const { return m_size; }
    std::u16string_view view() const { return { m_data.get(), m_size }; }
    void append(char16_t unit) { *extend(1) = unit; }
    // Room for `count` more units at the end, which the caller writes.
    char16_t* extend(size_t count)
    {
        if (m_capacity - m_size < count)
            grow(count);
        char16_t* at = m_data.get() + m_size;
        m_size += count;
        return at;
    }

private:
    // Out of line, so that extending stays small enough to inline.
    [[gnu::noinline]] void grow(size_t count)
    {
        size_t capacity = std::max(m_capacity * 2, m_size + count + 64);
        auto data = std::make_unique_for_overwrite<char16_t[]>(capacity);
        std::copy_n(m_data.get(), m_size, data.get());
        m_data = std::move(data);
        m_capacity = capacity;
    }

    std::unique_ptr<char16_t[]> m_data;
    size_t m_size { 0 };
    size_t m_capacity { 0 };
};

// Whether the eight bytes are all ASCII digits.
inline bool areEightDigits(uint64_t word)
{
    return !(((word & 0xF0F0F0F0F0F0F0F0ull) | (((word + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) >> 4))
        ^ 0x3333333333333333ull);
}

// The number that eight ASCII digits write, the first one in the lowest byte: pairs, then fours, then
// all eight combined by multiplications.
inline uint32_t eightDigitsValue(uint64_t word)
{
    word = (word & 0x0F0F0F0F0F0F0F0Full) * 2561 >> 8;
    word = (word & 0x00FF00FF00FF00FFull) * 6553601 >> 16;
    return static_cast<uint32_t>((word & 0x0000FFFF0000FFFFull) * 42949672960001ull >> 32);
}

// Powers of ten that a double holds exactly.
constexpr double exactPowersOfTen[] = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14,
    1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22 };

// A static text read before and its bytes in the input, where its closing quote follows them.
struct TextHint {
    std::string_view bytes;
    // A value of the static text, which holds no count: copying it touches nothing else.
    Value text;
};

struct EntryHints {
    TextHint key;
    TextHint value;
};

constexpr size_t hintedPositions = 16;

// The elements or entries of the open containers, innermost last. A container that closes moves its
// own out, which leaves them nil, so they are dropped without a destructor call each.
template<typename T>
class OpenElements {
public:
    OpenElements() = default;
    OpenElements(const OpenElements&) = delete;
    OpenElements& operator=(const OpenElements&) = delete;
    ~OpenElements()
    {
        for (size_t i = 0; i < m_size; ++i)
            m_data[i].~T();
        ::operator delete(m_data);
    }

    size_t size() const { return m_size; }
    T& operator[](size_t index) { return m_data[index]; }
    const T& operator[](size_t index) const { return m_data[index]; }
    T& emplaceBack()
    {
        if (m_size == m_capacity)
            grow();
        return *new (m_data + m_size++) T();
    }
    std::span<T> from(size_t base) { return { m_data + base, m_size - base }; }
    // Forgets the elements from `base` on, which a container has moved out.
    void dropMovedFrom(size_t base) { m_size = base; }

private:
    void grow()
    {
        size_t capacity = m_capacity ? m_capacity * 2 : 64;
        T* data = static_cast<T*>(::operator new(capacity * sizeof(T)));
        for (size_t i = 0; i < m_size; ++i) {
            new (data + i) T(std::move(m_data[i]));
            m_data[i].~T();
        }
        ::operator delete(m_data);
        m_data = data;
        m_capacity = capacity;
    }

    T* m_data { nullptr };
    size_t m_size { 0 };
    size_t m_capacity { 0 };
};

// The closing quote of a string whose text goes on at p, or end: escapes are stepped over whole and
// every other byte is part of the text. Only a text that reads without a fault ends where this says.
inline const char* findClosingQuote(const char* p, const char* end)
{
    while (true) {
#if defined(__SSE2__)
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i backslash = _mm_set1_epi8('\\');
        while (end - p >= 16) {
            __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            if (int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)))) {
                p += __builtin_ctz(mask);
                break;
            }
            p += 16;
        }
#endif
        while (p < end && *p != '"' && *p != '\\')
            ++p;
        if (p >= end || *p == '"')
            return p;
        if (end - p < 2)
            return end;
        p += 2;
    }
}

// The texts read so far in one document, found again by their bytes in the input. Equal bytes between
// two quotes always read as the same text, so a text a document repeats (a class name, a choice, a
// colour, a whole sentence) is shared with its first reading instead of being decoded, looked up and
// allocated again. The slots hold no count: every text they name is held by the values being built,
// and the parser forgets them all once one of those may have been let go.
class RecentTexts {
public:
    // The bytes between the quotes, and the words that tell them apart: with their length, the first
    // and last eight bytes (or, for shorter texts, all of them and the closing quote) say which text
    // is meant up to sixteen bytes, and longer ones also compare what lies between.
    struct Key {
        const char* bytes;
        uint32_t length;
        uint64_t head;
        uint64_t tail;
    };

    // `begin` is the start of the input, before which no load may reach.
    static Key keyOf(const char* begin, const char* bytes, size_t length)
    {
        Key key { bytes, static_cast<uint32_t>(length), 0, 0 };
        if (length >= 8) {
            std::memcpy(&key.head, bytes, 8);
            std::memcpy(&key.tail, bytes + length - 8, 8);
        } else if (std::endian::native == std::endian::little && bytes + length + 1 - begin >= 8) {
            // The eight bytes that end with the closing quote, shifted past those before the text.
            std::memcpy(&key.tail, bytes + length + 1 - 8, 8);
            key.tail >>= 8 * (7 - length);
        } else {
            for (size_t i = 0; i < length; ++i)
                key.tail |= uint64_t(static_cast<unsigned char>(bytes[i])) << (8 * i);
            key.tail |= uint64_t('"') << (8 * length);
        }
        return key;
    }

    // Slots for a document of `size` bytes: few for a short one, which could not repeat many.
    void prepare(size_t size)
    {
        size_t count = std::clamp<size_t>(std::bit_ceil(size / 128 + 1), 16, 512);
        m_slots = std::make_unique<Slot[]>(count);
        m_shift = 64 - std::countr_zero(count);
    }
    bool isPrepared() const { return m_slots != nullptr; }

    StringImpl* find(const Key& key) const
    {
        const Slot& slot = m_slots[slotIndex(key)];
        if (slot.generation != m_generation || slot.length != key.length || slot.head != key.head || slot.tail != key.tail)
            return nullptr;
        // Beyond sixteen bytes, the bytes between the first eight and the last eight.
        for (size_t at = 8; at + 8 < key.length; at += 8) {
            uint64_t a, b;
            std::memcpy(&a, key.bytes + at, 8);
            std::memcpy(&b, slot.bytes + at, 8);
            if (a != b)
                return nullptr;
        }
        return slot.text;
    }

    void add(const Key& key, StringImpl* text)
    {
        m_slots[slotIndex(key)] = { key.head, key.tail, key.bytes, key.length, m_generation, text };
    }

    // Forgets every text: one of them may have been let go.
    void forgetAll() { ++m_generation; }

private:
    struct Slot {
        uint64_t head;
        uint64_t tail;
        const char* bytes;
        uint32_t length;
        // Slots of another generation are empty; a new slot's 0 is none.
        uint32_t generation;
        StringImpl* text;
    };

    size_t slotIndex(const Key& key) const
    {
        uint64_t mixed = key.head ^ std::rotl(key.tail, 29) ^ key.length;
        return static_cast<size_t>((mixed * 0x9E3779B97F4A7C15ull) >> m_shift);
    }

    std::unique_ptr<Slot[]> m_slots;
    unsigned m_shift { 64 };
    uint32_t m_generation { 1 };
};

class Parser {
public:
    Parser(std::string_view input, const JSONReader::Options& options)
        : m_begin(input.data())
        , m_cursor(input.data())
        , m_end(input.data() + input.size())
        , m_maximumDepth(options.maximumDepth)
        , m_requireContainer(options.requireContainer)
    {
    }

    Value parse(SerializationError* error)
    {
        m_recentTextsAllowed = true;
        Value result;
        if (parseDocument([&] { return parseValue([&]() -> Value& { return result; }); }))
            return result;
        SerializationError::report(error, m_errorMessage, static_cast<size_t>(m_errorAt - m_begin));
        return {};
    }

    Value parseMembers(std::initializer_list<std::string_view> names, SerializationError* error)
    {
        Value result;
        if (parseDocument([&] { return parseNamedMembers(names, result); }))
            return result;
        SerializationError::report(error, m_errorMessage, static_cast<size_t>(m_errorAt - m_begin));
        return {};
    }

private:
    bool fail(const char* at, const char* message)
    {
        m_errorAt = at;
        m_errorMessage = message;
        return false;
    }

    bool failUnexpected()
    {
        if (m_cursor >= m_end)
            return fail(m_end, "Unexpected end of input");
        return fail(m_cursor, "Unexpected character");
    }

    // Inline where it is called, which is between every two tokens: compact documents have no
    // whitespace there, and the test of one byte is all they pay.
    [[gnu::always_inline]] void skipWhitespace()
    {
        if (m_cursor < m_end && static_cast<unsigned char>(*m_cursor) > ' ')
            return;
        skipWhitespaceRun();
    }

    [[gnu::noinline]] void skipWhitespaceRun()
    {
        while (m_cursor < m_end) {
            char c = *m_cursor;
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
                return;
            ++m_cursor;
        }
    }

    // Whether the next byte past any whitespace is `byte`. Between tokens, compact documents have the
    // byte expected right there, or another that is no whitespace, and one or two tests are all they pay.
    [[gnu::always_inline]] bool nextIs(char byte)
    {
        if (m_cursor < m_end) {
            if (*m_cursor == byte)
                return true;
            if (static_cast<unsigned char>(*m_cursor) > ' ')
                return false;
        }
        skipWhitespaceRun();
        return m_cursor < m_end && *m_cursor == byte;
    }

    template<typename ReadTop>
    bool parseDocument(const ReadTop& readTop)
    {
        if (m_end - m_cursor >= 3 && !std::memcmp(m_cursor, "\xEF\xBB\xBF", 3))
            m_cursor += 3;
        skipWhitespace();
        if (m_cursor == m_end)
            return fail(m_cursor, m_begin == m_end ? "Empty input" : "No value in input");
        if (m_requireContainer && *m_cursor != '[' && *m_cursor != '{')
            return fail(m_cursor, "Top-level value is neither an array nor an object");
        if (!readTop())
            return false;
        skipWhitespace();
        if (m_cursor != m_end)
            return fail(m_cursor, "Unexpected data after the JSON value");
        return true;
    }

    // The top-level object's members named, made as parseObject makes them (a repeated key keeps its
    // last value, as the dictionary would); the other values are only checked.
    bool parseNamedMembers(std::initializer_list<std::string_view> names, Value& out)
    {
        if (*m_cursor != '{')
            return fail(m_cursor, "Top-level value is not an object");
        if (!enter())
            return false;
        ++m_cursor;
        RefPtr<Dictionary> members = Dictionary::create();
        auto isNamed = [&](const Value& key) {
            std::u16string_view text = key.stringView();
            for (std::string_view name : names) {
                if (std::equal(text.begin(), text.end(), name.begin(), name.end(),
                        [](char16_t unit, char byte) { return unit == static_cast<unsigned char>(byte); }))
                    return true;
            }
            return false;
        };
        skipWhitespace();
        if (m_cursor < m_end && *m_cursor == '}') {
            ++m_cursor;
        } else {
            while (true) {
                skipWhitespace();
                if (m_cursor >= m_end)
                    return failUnexpected();
                if (*m_cursor != '"')
                    return fail(m_cursor, "Object key is not a string");
                Value key;
                if (!parseString(key, true))
                    return false;
                skipWhitespace();
                if (m_cursor >= m_end)
                    return failUnexpected();
                if (*m_cursor != ':')
                    return fail(m_cursor, "Expected ':' after an object key");
                ++m_cursor;
                skipWhitespace();
                if (isNamed(key)) {
                    Value value;
                    if (!parseValue([&]() -> Value& { return value; }))
                        return false;
                    members->set(key, std::move(value));
                } else if (!checkValue()) {
                    return false;
                }
                skipWhitespace();
                if (m_cursor < m_end && *m_cursor == ',') {
                    ++m_cursor;
                    continue;
                }
                if (m_cursor < m_end && *m_cursor == '}') {
                    ++m_cursor;
                    break;
                }
                return failUnexpected();
            }
        }
        --m_depth;
        out = std::move(members);
        return true;
    }

    // Checks a value as parseValue reads it, with the same faults, and makes nothing of it but numbers
    // and literals, which cost no memory.
    bool checkValue()
    {
        if (m_cursor >= m_end)
            return failUnexpected();
        Value scalar;
        switch (*m_cursor) {
        case '"':
            return checkString();
        case '{':
            return checkContainer('}');
        case '[':
            return checkContainer(']');
        case 't':
            return parseLiteral("true", 4, Value(true), scalar);
        case 'f':
            return parseLiteral("false", 5, Value(false), scalar);
        case 'n':
            return parseLiteral("null", 4, Value::null(), scalar);
        default:
            if (*m_cursor == '-' || (*m_cursor >= '0' && *m_cursor <= '9'))
                return parseNumber(scalar);
            return failUnexpected();
        }
    }

    // An object's members or an array's elements, up to `close`.
    bool checkContainer(char close)
    {
        if (!enter())
            return false;
        bool isObject = close == '}';
        ++m_cursor;
        skipWhitespace();
        if (m_cursor < m_end && *m_cursor == close) {
            ++m_cursor;
            --m_depth;
            return true;
        }
        while (true) {
            skipWhitespace();
            if (isObject) {
                if (m_cursor >= m_end)
                    return failUnexpected();
                if (*m_cursor != '"')
                    return fail(m_cursor, "Object key is not a string");
                if (!checkString())
                    return false;
                skipWhitespace();
                if (m_cursor >= m_end)
                    return failUnexpected();
                if (*m_cursor != ':')
                    return fail(m_cursor, "Expected ':' after an object key");
                ++m_cursor;
                skipWhitespace();
            }
            if (!checkValue())
                return false;
            skipWhitespace();
            if (m_cursor < m_end && *m_cursor == ',') {
                ++m_cursor;
                continue;
            }
            if (m_cursor < m_end && *m_cursor == close) {
                ++m_cursor;
                --m_depth;
                return true;
            }
            return failUnexpected();
        }
    }

    // The string at the cursor, checked as parseString reads it: escapes, control characters, UTF-8.
    bool checkString()
    {
        const char* p = skipPlainStringBytes(++m_cursor, m_end);
        while (true) {
            if (p >= m_end)
                return fail(m_end, "Unterminated string");
            unsigned char c = *p;
            if (c == '"')
                break;
            m_scratch.clear();
            if (c == '\\') {
                if (!parseEscape(p, m_scratch))
                    return false;
            } else if (c < 0x20) {
                return fail(p, "Unescaped control character in string");
            } else if (!decodeUTF8(p, m_scratch)) {
                return fail(p, "Invalid UTF-8 in string");
            }
            p = skipPlainStringBytes(p, m_end);
        }
        m_cursor = p + 1;
        return true;
    }

    // Reads a value into the place that `slot()` answers. Elements and entries are read in place on
    // the stacks below; an array or an object read meanwhile may move the stacks, so the place is asked
    // for once the value is made.
    template<typename Slot>
    bool parseValue(const Slot& slot)
    {
        if (m_cursor >= m_end)
            return failUnexpected();
        switch (*m_cursor) {
        case '"':
            return parseString(slot());
        case '{':
        case '[': {
            Value container;
            if (!(*m_cursor == '{' ? parseObject(container) : parseArray(container)))
                return false;
            slot() = std::move(container);
            return true;
        }
        case 't':
            return parseLiteral("true", 4, Value(true), slot());
        case 'f':
            return parseLiteral("false", 5, Value(false), slot());
        case 'n':
            return parseLiteral("null", 4, Value::null(), slot());
        default:
            if (*m_cursor == '-' || (*m_cursor >= '0' && *m_cursor <= '9'))
                return parseNumber(slot());
            return failUnexpected();
        }
    }

    // Inline with its word known: "true" and "null" are one comparison of four bytes, "false" two.
    [[gnu::always_inline]] bool parseLiteral(const char* word, size_t length, Value value, Value& out)
    {
        if (static_cast<size_t>(m_end - m_cursor) >= length && sameShortBytes(m_cursor, word, length)) {
            m_cursor += length;
            out = std::move(value);
            return true;
        }
        return failLiteral(word, length);
    }

    [[gnu::noinline]] bool failLiteral(const char* word, size_t length)
    {
        // Point at the first byte that differs.
        for (size_t i = 0; i < length && m_cursor < m_end && *m_cursor == word[i]; ++i)
            ++m_cursor;
        return failUnexpected();
    }

    bool enter()
    {
        if (++m_depth > m_maximumDepth)
            return fail(m_cursor, "Nesting too deep");
        return true;
    }

    bool parseArray(Value& out)
    {
        if (!enter())
            return false;
        ++m_cursor;
        size_t base = m_stack.size();
        if (nextIs(']')) {
            ++m_cursor;
        } else {
            while (true) {
                skipWhitespace();
                size_t index = m_stack.size();
                m_stack.emplaceBack();
                if (!parseValue([this, index]() -> Value& { return m_stack[index]; }))
                    return false;
                if (nextIs(',')) {
                    ++m_cursor;
                    continue;
                }
                if (m_cursor < m_end && *m_cursor == ']') {
                    ++m_cursor;
                    break;
                }
                return failUnexpected();
            }
        }
        out = Array::createByMoving(m_stack.from(base), true);
        m_stack.dropMovedFrom(base);
        --m_depth;
        return true;
    }

    bool parseObject(Value& out)
    {
        if (!enter())
            return false;
        ++m_cursor;
        size_t base = m_entries.size();
        // Whether the keys so far are known to be distinct without comparing their texts.
        bool keysDistinct = true;
        // A bit for each static key read so far, chosen by its address: a key whose bit is clear is new.
        KeyBits keyBits {};
        EntryHints* depthHints = hintsOfDepth();
        if (nextIs('}')) {
            ++m_cursor;
        } else {
            while (true) {
                if (!nextIs('"')) {
                    if (m_cursor >= m_end)
                        return failUnexpected();
                    return fail(m_cursor, "Object key is not a string");
                }
                size_t index = m_entries.size();
                Value& key = m_entries.emplaceBack().first;
                EntryHints* hints = depthHints && index - base < hintedPositions ? depthHints + (index - base) : nullptr;
                if (!parseHintedString(key, hints ? &hints->key : nullptr, true))
                    return false;
                if (keysDistinct)
                    keysDistinct = m_textShared && isNewSharedKey(key, base, index, keyBits);
                if (!nextIs(':')) {
                    if (m_cursor >= m_end)
                        return failUnexpected();
                    return fail(m_cursor, "Expected ':' after an object key");
                }
                ++m_cursor;
                // A text is read in place: reading one moves nothing.
                skipWhitespace();
                if (hints && m_cursor < m_end && *m_cursor == '"') {
                    if (!parseHintedString(m_entries[index].second, &hints->value, false))
                        return false;
                } else if (!parseValue([this, index]() -> Value& { return m_entries[index].second; })) {
                    return false;
                }
                if (nextIs(',')) {
                    ++m_cursor;
                    continue;
                }
                if (m_cursor < m_end && *m_cursor == '}') {
                    ++m_cursor;
                    break;
                }
                return failUnexpected();
            }
        }
        std::span<Dictionary::Entry> entries = m_entries.from(base);
        if (keysDistinct) {
            out = Dictionary::createWithDistinctKeysByMoving(entries, true);
        } else {
            RefPtr<Dictionary> dictionary = Dictionary::createByMoving(entries, true);
            // A repeated key lets the earlier value and the later key go, and their texts with them.
            if (dictionary->count() < entries.size())
                m_recentTexts.forgetAll();
            out = std::move(dictionary);
        }
        m_entries.dropMovedFrom(base);
        --m_depth;
        return true;
    }

    // One bit per key address of an open object; 256 of them leave few keys of a record to compare.
    using KeyBits = std::array<uint64_t, 4>;

    // Whether a static key differs from the open object's keys from `base` to `end`, all static texts
    // too. Large objects are left to the dictionary's own check.
    bool isNewSharedKey(const Value& key, size_t base, size_t end, KeyBits& keyBits) const
    {
        static constexpr size_t maximumCompared = 16;
        if (end - base >= maximumCompared)
            return false;
        const char16_t* units = key.stringView().data();
        size_t position = (reinterpret_cast<uintptr_t>(units) * 0x9E3779B97F4A7C15ull) >> 56;
        uint64_t bit = uint64_t(1) << (position & 63);
        uint64_t& word = keyBits[position >> 6];
        bool seenBit = word & bit;
        word |= bit;
        if (!seenBit)
            return true;
        for (size_t i = base; i < end; ++i) {
            if (m_entries[i].first.stringView().data() == units)
                return false;
        }
        return true;
    }

    // Records of one kind repeat their keys in the same order, and many of their texts, so the key or
    // text at a position of an object is most often the one read at that position and depth before:
    // when the bytes are the same, so is its static text, found without hashing or searching the table.
    // These are the hints for the first positions of an object at the current depth, or null when it is
    // nested deeper than hints are kept. Each depth's are made when an object first opens there: a
    // document reaches few of the depths, and memory that is written costs a fault per page.
    EntryHints* hintsOfDepth()
    {
        if (m_depth > hintedDepths)
            return nullptr;
        std::unique_ptr<EntryHints[]>& hints = m_hints[m_depth - 1];
        if (!hints)
            hints = std::make_unique<EntryHints[]>(hintedPositions);
        return hints.get();
    }

    // Inline where keys are read, since most are the text hinted: only the other texts cost a call.
    [[gnu::always_inline]] bool parseHintedString(Value& out, TextHint* hint, bool isKey)
    {
        if (!hint)
            return parseString(out, isKey);
        const char* start = m_cursor + 1;
        size_t length = hint->bytes.size();
        // The closing quotes compared too: both texts end there.
        if (!hint->text.isNil() && static_cast<size_t>(m_end - start) > length
            && sameShortBytes(start, hint->bytes.data(), length + 1)) {
            out = Value(hint->text);
            m_cursor = start + length + 1;
            m_textShared = true;
            return true;
        }
        return parseStringAndHint(out, *hint, isKey);
    }

    bool parseStringAndHint(Value& out, TextHint& hint, bool isKey)
    {
        const char* start = m_cursor + 1;
        if (!parseString(out, isKey))
            return false;
        // Equal bytes between the quotes, escapes and all, read as an equal text.
        if (m_textShared)
            hint = { std::string_view(start, m_cursor - 1 - start), Value(out) };
        return true;
    }

    bool parseString(Value& out, bool isKey = false)
    {
        const char* start = ++m_cursor;
        const char* p = skipPlainStringBytes(start, m_end);
        bool isPlain = p < m_end && *p == '"';
        const char* close = p;
        if (!isPlain) {
            if (p >= m_end)
                return fail(m_end, "Unterminated string");
            close = findClosingQuote(p, m_end);
        }
        RecentTexts::Key key;
        bool remember = m_recentTextsAllowed && close < m_end;
        if (remember) {
            if (!m_recentTexts.isPrepared())
                m_recentTexts.prepare(m_end - m_begin);
            key = RecentTexts::keyOf(m_begin, start, close - start);
            if (StringImpl* text = m_recentTexts.find(key)) {
                m_textShared = text->isStatic();
                out = Value(String::fromImpl(text));
                m_cursor = close + 1;
                return true;
            }
        }
        String text;
        if (isPlain) {
            std::string_view bytes(start, p - start);
            m_cursor = p + 1;
            if (bytes.size() <= StringTable::maximumLength)
                text = StringTable::latin1(bytes, isKey ? StringTable::Use::Key : StringTable::Use::Value);
            m_textShared = !text.isNull();
            if (!m_textShared)
                text = String::fromLatin1(bytes);
        } else if (!parseStringSlowly(text, start, p, isKey)) {
            return false;
        }
        if (remember)
            m_recentTexts.add(key, text.impl());
        out = Value(std::move(text));
        return true;
    }

    // Strings with escapes or non-ASCII text; `plainEnd` is where the plain ASCII prefix stops.
    bool parseStringSlowly(String& out, const char* start, const char* plainEnd, bool isKey)
    {
        UnitBuffer& units = m_scratch;
        units.clear();
        const char* p = start;
        const char* run = plainEnd;
        while (true) {
            if (size_t count = run - p) {
                char16_t* at = units.extend(count);
                for (size_t i = 0; i < count; ++i)
                    at[i] = static_cast<unsigned char>(p[i]);
                p = run;
            }
            if (p >= m_end)
                return fail(m_end, "Unterminated string");
            unsigned char c = *p;
            if (c == '"')
                break;
            if (c == '\\') {
                if (!parseEscape(p, units))
                    return false;
            } else if (c < 0x20) {
                return fail(p, "Unescaped control character in string");
            } else if (!decodeUTF8(p, units)) {
                return fail(p, "Invalid UTF-8 in string");
            }
            run = skipPlainStringBytes(p, m_end);
        }
        m_cursor = p + 1;
        // Short texts in other scripts, or with escapes, repeat as much as plain ones.
        if (units.size() <= StringTable::maximumLength) {
            out = StringTable::units(units.view(), isKey ? StringTable::Use::Key : StringTable::Use::Value);
            m_textShared = !out.isNull();
            if (m_textShared)
                return true;
        }
        out = String(units.view());
        m_textShared = false;
        return true;
    }

    bool parseEscape(const char*& p, UnitBuffer& units)
    {
        const char* escape = p;
        if (m_end - p < 2)
            return fail(m_end, "Unterminated string");
        char kind = p[1];
        p += 2;
        switch (kind) {
        case '"':
            units.append(u'"');
            return true;
        case '\\':
            units.append(u'\\');
            return true;
        case '/':
            units.append(u'/');
            return true;
        case 'b':
            units.append(u'\b');
            return true;
        case 'f':
            units.append(u'\f');
            return true;
        case 'n':
            units.append(u'\n');
            return true;
        case 'r':
            units.append(u'\r');
            return true;
        case 't':
            units.append(u'\t');
            return true;
        case 'u': {
            if (m_end - p < 4)
                return fail(escape, "Invalid \\u escape");
            int unit = 0;
            for (int i = 0; i < 4; ++i) {
                int digit = hexValue(p[i]);
                if (digit < 0)
                    return fail(escape, "Invalid \\u escape");
                unit = unit * 16 + digit;
            }
            p += 4;
            // A surrogate pair arrives as two escapes that land side by side; a lone surrogate stays a
            // lone code unit, which UTF-16 text can hold.
            units.append(static_cast<char16_t>(unit));
            return true;
        }
        default:
            return fail(escape, "Invalid escape sequence");
        }
    }

    // Appends the code point of the multi-byte sequence at p (RFC 3629: no overlong forms, no
    // surrogates, nothing above U+10FFFF) and advances p past it.
    bool decodeUTF8(const char*& p, UnitBuffer& units)
    {
        auto byte = [&](size_t i) -> unsigned { return p + i < m_end ? static_cast<unsigned char>(p[i]) : 0; };
        auto isContinuation = [](unsigned b) { return (b & 0xC0) == 0x80; };
        unsigned c = byte(0);
        if (c >= 0xC2 && c <= 0xDF) {
            unsigned c1 = byte(1);
            if (!isContinuation(c1))
                return false;
            units.append(static_cast<char16_t>(((c & 0x1F) << 6) | (c1 & 0x3F)));
            p += 2;
            return true;
        }
        if (c >= 0xE0 && c <= 0xEF) {
            unsigned c1 = byte(1);
            unsigned c2 = byte(2);
            unsigned low = c == 0xE0 ? 0xA0 : 0x80;
            unsigned high = c == 0xED ? 0x9F : 0xBF;
            if (c1 < low || c1 > high || !isContinuation(c2))
                return false;
            units.append(static_cast<char16_t>(((c & 0x0F) << 12) | ((c1 & 0x3F) << 6) | (c2 & 0x3F)));
            p += 3;
            return true;
        }
        if (c >= 0xF0 && c <= 0xF4) {
            unsigned c1 = byte(1);
            unsigned c2 = byte(2);
            unsigned c3 = byte(3);
            unsigned low = c == 0xF0 ? 0x90 : 0x80;
            unsigned high = c == 0xF4 ? 0x8F : 0xBF;
            if (c1 < low || c1 > high || !isContinuation(c2) || !isContinuation(c3))
                return false;
            char32_t cp = ((c & 0x07) << 18) | ((c1 & 0x3F) << 12) | ((c2 & 0x3F) << 6) | (c3 & 0x3F);
            // Four bytes always encode a code point beyond U+FFFF: a surrogate pair.
            char16_t* pair = units.extend(2);
            pair[0] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            pair[1] = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
            p += 4;
            return true;
        }
        return false;
    }

    // Reads the digits once, gathering them as an integer, which gives the value itself for most numbers.
    bool parseNumber(Value& out)
    {
        const char* start = m_cursor;
        const char* p = m_cursor;
        auto isDigit = [&] { return p < m_end && static_cast<unsigned char>(*p - '0') <= 9; };
        // Gathers a run of digits into the mantissa, eight at a time where it can; past 19 digits the
        // mantissa wraps, and the full conversion below reads such numbers instead.
        uint64_t mantissa = 0;
        auto takeDigits = [&] {
            const char* first = p;
            while (std::endian::native == std::endian::little && m_end - p >= 8) {
                uint64_t word;
                std::memcpy(&word, p, 8);
                if (!areEightDigits(word))
                    break;
                mantissa = mantissa * 100000000 + eightDigitsValue(word);
                p += 8;
            }
            while (isDigit())
                mantissa = mantissa * 10 + (*p++ - '0');
            return static_cast<int>(std::min<ptrdiff_t>(p - first, 100000));
        };
        // Counted from the first digit that is not zero.
        int significantDigits = 0;
        bool negative = *p == '-';
        p += negative;
        if (!isDigit())
            return fail(p, "Invalid number");
        if (*p == '0') {
            ++p;
            if (isDigit())
                return fail(p, "Invalid number: leading zero");
        } else {
            significantDigits = takeDigits();
        }
        const char* integerEnd = p;
        bool isInteger = true;
        int exponent = 0;
        if (p < m_end && *p == '.') {
            ++p;
            if (!isDigit())
                return fail(p, "Invalid number: no digit after the decimal point");
            if (!significantDigits) {
                // Zeros after the point and before the first other digit add nothing to the mantissa.
                const char* zeros = p;
                while (p < m_end && *p == '0')
                    ++p;
                exponent -= static_cast<int>(std::min<ptrdiff_t>(p - zeros, 100000));
            }
            int fractionDigits = takeDigits();
            significantDigits = std::min(significantDigits + fractionDigits, 100000);
            exponent -= fractionDigits;
            isInteger = false;
        }
        bool hugeExponent = false;
        if (p < m_end && (*p == 'e' || *p == 'E')) {
            ++p;
            bool negativeExponent = p < m_end && *p == '-';
            if (p < m_end && (*p == '+' || *p == '-'))
                ++p;
            if (!isDigit())
                return fail(p, "Invalid number: no digit in the exponent");
            int written = 0;
            for (; isDigit(); ++p) {
                written = written * 10 + (*p - '0');
                hugeExponent |= written > 100000;
                written = std::min(written, 100000);
            }
            exponent += negativeExponent ? -written : written;
            isInteger = false;
        }
        m_cursor = p;
        if (isInteger) {
            if (significantDigits <= 18) {
                int64_t value = negative ? -static_cast<int64_t>(mantissa) : static_cast<int64_t>(mantissa);
                if (value >= INT32_MIN && value <= INT32_MAX)
                    out = Value(static_cast<int32_t>(value));
                else
                    out = Value(value);
                return true;
            }
            int64_t value;
            auto result = std::from_chars(start, integerEnd, value);
            if (result.ec == std::errc() && result.ptr == integerEnd) {
                out = Value(value);
                return true;
            }
        }
        // With at most 15 significant digits and a power of ten up to 10^22, both are exact in a double,
        // so one multiplication or division rounds to the value a full conversion gives.
        constexpr int maximumExactPower = std::size(exactPowersOfTen) - 1;
        if (significantDigits <= 15 && !hugeExponent && exponent >= -maximumExactPower && exponent <= maximumExactPower) {
            double magnitude = static_cast<double>(mantissa);
            magnitude = exponent < 0 ? magnitude / exactPowersOfTen[-exponent] : magnitude * exactPowersOfTen[exponent];
            out = Value(negative ? -magnitude : magnitude);
            return true;
        }
        double value;
        auto result = std::from_chars(start, p, value);
        if (result.ec == std::errc::result_out_of_range) {
            // Tell overflow (infinity, refused below) from underflow (zero).
            value = NumberText::parseDouble({ start, p });
        } else if (result.ec != std::errc() || result.ptr != p) {
            return fail(start, "Invalid number");
        }
        if (!std::isfinite(value))
            return fail(start, "Number out of range");
        out = Value(value);
        return true;
    }

    const char* m_begin;
    const char* m_cursor;
    const char* m_end;
    unsigned m_depth { 0 };
    unsigned m_maximumDepth;
    bool m_requireContainer;
    const char* m_errorAt { nullptr };
    const char* m_errorMessage { "" };
    // Elements of the open arrays and entries of the open objects, innermost last.
    OpenElements<Value> m_stack;
    OpenElements<Dictionary::Entry> m_entries;
    UnitBuffer m_scratch;
    // Whether the last string read is the one static text for its bytes.
    bool m_textShared { false };
    // The key and the text value at each depth (up to 16) and position of an object, read before.
    static constexpr size_t hintedDepths = 16;
    std::array<std::unique_ptr<EntryHints[]>, hintedDepths> m_hints;
    RecentTexts m_recentTexts;
    // Whether the values made stay in the document until it is read, so that their texts may be shared.
    bool m_recentTextsAllowed { false };
};

} // namespace

Value JSONReader::read(std::string_view utf8, SerializationError* error, Options options)
{
    Parser parser(utf8, options);
    return parser.parse(error);
}

Value JSONReader::read(const Data& data, SerializationError* error, Options options)
{
    return read(data.asStringView(), error, options);
}

Value JSONReader::readMembers(
    std::string_view utf8, std::initializer_list<std::string_view> names, SerializationError* error, Options options)
{
    Parser parser(utf8, options);
    return parser.parseMembers(names, error);
}

Value JSONReader::readText(const String& text, SerializationError* error, Options options)
{
    std::string utf8 = text.utf8();
    return read(std::string_view(utf8), error, options);
}

} // namespace Orvex
