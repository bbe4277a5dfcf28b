/*
 * Turns a tree of values into JSON text in UTF-8. JSONWriter::write makes one Writer for the call,
 * which descends through writeValue, writeObject and the two container methods, each passing its
 * nesting level down. Output goes through one cursor into a list of chunks, so space must be
 * reserved before anything is stored. The first value that has no JSON form stops the whole
 * descent: false travels back up, a message is left behind, and the text made so far is dropped.
 * On success the chunks are joined into one string.
 */
#include "serialization/JSONWriter.h"

#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Orvex {

namespace {

// Counted in open containers, with the top level at 0: 512 nested arrays are written, a 513th is
// refused. It also ends the descent into a container that holds itself, which would otherwise
// recurse until the stack ran out.
constexpr unsigned maximumDepth = 512;
constexpr char hexDigits[] = "0123456789abcdef";

// For each ASCII character: 0 when it is written as it is, else the letter after the backslash
// ('u' for the \u00XX form).
struct EscapeTable {
    char letter[128] {};
    constexpr EscapeTable()
    {
        // The loop must come before the pairs, which then replace the 'u' of the five control
        // characters that have a short form: 0x0A becomes 'n', while 0x1F stays 'u'.
        for (int c = 0; c < 0x20; ++c)
            letter[c] = 'u';
        // Each entry is the character itself followed by its letter. The slash is listed too, so
        // "a/b" is written as "a\/b".
        const char* pairs[] = { "\bb", "\ff", "\nn", "\rr", "\tt", "\"\"", "\\\\", "//" };
        for (const char* pair : pairs)
            letter[static_cast<unsigned char>(pair[0])] = pair[1];
    }
};
constexpr EscapeTable escapes;

// Walking a large graph is bound by memory latency: ask early for what the elements a few places
// ahead point to, and a little later for the contents of the containers among them.
constexpr size_t prefetchDistance = 8;
// Smaller than prefetchDistance, because asking for the contents means reading the container
// object first. By then that object was requested five elements earlier.
constexpr size_t contentsPrefetchDistance = 3;

inline void prefetch(const Value& value)
{
    if (Object* object = value.object())
        __builtin_prefetch(object);
    else if (value.isString())
        __builtin_prefetch(value.stringView().data());
}

// Makes one text: call write once, then take if it returned true, or errorMessage if it returned
// false. The class pointers are fetched once here, so that telling containers apart costs only
// pointer comparisons per object.
class Writer {
public:
    explicit Writer(bool prettyPrint)
        : m_prettyPrint(prettyPrint)
        , m_arrayClass(&Array::staticClass())
        , m_mutableArrayClass(&Array::mutableClass())
        , m_dictionaryClass(&Dictionary::staticClass())
        , m_mutableDictionaryClass(&Dictionary::mutableClass())
    {
    }

    bool write(const Value& value) { return writeValue(value, 0); }

    // Call this once, at the end. It closes the last chunk, which puts m_cursor back to null, and
    // a second close would measure that chunk's length from the null cursor.
    std::string take()
    {
        closeChunk();
        std::string text;
        // m_total is complete only after closeChunk has added the last chunk, so the string is
        // allocated once at its final size.
        text.reserve(m_total);
        for (const auto& [chunk, used] : m_chunks)
            text.append(chunk.get(), used);
        return text;
    }

    const String& errorMessage() const { return m_error; }

private:
    // The text grows in chunks that are never moved or cleared, and is copied once at the end.
    void reserve(size_t count)
    {
        // Before the first chunk both pointers are null, the difference is 0, and any non-zero
        // request allocates.
        if (static_cast<size_t>(m_limit - m_cursor) >= count)
            return;
        closeChunk();
        // A request is never split over two chunks, so callers can write `count` bytes in a row.
        // What is left of the old chunk stays unused. With 512 next in line, a string of 1000
        // units asks for 6002 bytes and gets a chunk of just that size, and the next size becomes
        // 1024.
        size_t size = std::max(m_nextChunkSize, count);
        m_nextChunkSize = std::min(m_nextChunkSize * 2, maximumChunkSize);
        m_chunks.emplace_back(std::make_unique_for_overwrite<char[]>(size), 0);
        m_cursor = m_chunks.back().first.get();
        m_limit = m_cursor + size;
    }

    void closeChunk()
    {
        if (m_chunks.empty())
            return;
        auto& [chunk, used] = m_chunks.back();
        // Until now the length in the list was 0; while a chunk is being filled, only m_cursor
        // knows how much of it is used.
        used = m_cursor - chunk.get();
        m_total += used;
        m_cursor = m_limit = nullptr;
    }

    void put(char c)
    {
        reserve(1);
        *m_cursor++ = c;
    }

    void putRaw(const char* text, size_t length)
    {
        reserve(length);
        std::memcpy(m_cursor, text, length);
        m_cursor += length;
    }

    // Indents by two spaces a level: level 2 gives the line break and four spaces.
    void newline(unsigned level)
    {
        reserve(1 + 2 * level);
        *m_cursor++ = '\n';
        std::memset(m_cursor, ' ', 2 * level);
        m_cursor += 2 * level;
    }

    // Returns false so that a caller can fail and return in one statement. Every caller above must
    // pass the false on at once, which keeps the first message as the one reported.
    bool fail(String message)
    {
        m_error = std::move(message);
        return false;
    }

    bool writeValue(const Value& value, unsigned level)
    {
        switch (value.type()) {
        case Value::Type::Null:
            putRaw("null", 4);
            return true;
        case Value::Type::Boolean:
            if (value.boolValue())
                putRaw("true", 4);
            else
                putRaw("false", 5);
            return true;
        case Value::Type::Int32:
        case Value::Type::Int64: {
            // The longest 64-bit integer, -9223372036854775808, takes 20 characters, so to_chars
            // has room and its error code needs no check. Both widths give the same digits: a
            // 64-bit 5 is written as 5, which JSONReader reads as a 32-bit number.
            reserve(24);
            m_cursor = std::to_chars(m_cursor, m_cursor + 24, value.longLongValue()).ptr;
            return true;
        }
        case Value::Type::Float:
            // Kept as a float, so that to_chars finds the shortest digits for that type: 0.1f is
            // written as 0.1, where its value widened to double would need 0.10000000149011612.
            return writeFloatingPoint(value.floatValue());
        case Value::Type::Double:
            return writeFloatingPoint(value.doubleValue());
        case Value::Type::String:
            writeString(value.stringView());
            return true;
        case Value::Type::Object:
            return writeObject(*value.object(), level);
        // Nil is the absence of a value and fails, also inside a container, unlike Null, which is
        // written as null.
        case Value::Type::Nil:
            return fail("Nothing to write");
        case Value::Type::Date:
            // Dates have no JSON form here and leave the switch for the error that names their
            // class.
            break;
        }
        return fail(format("Invalid type in JSON write (%@)", { value.className() }));
    }

    template<typename Number> bool writeFloatingPoint(Number number)
    {
        if (!std::isfinite(number))
            return fail("Invalid number value (NaN or infinity) in JSON write");
        // 38 characters for to_chars and two for the ".0" added below. 1.0 comes out as "1" and
        // becomes "1.0"; 1e+30 already shows its kind by the 'e' and stays as it is.
        reserve(40);
        char* start = m_cursor;
        m_cursor = std::to_chars(m_cursor, m_cursor + 38, number).ptr;
        // Keep the kind visible, so the text reads back as a double.
        if (!std::memchr(start, '.', m_cursor - start) && !std::memchr(start, 'e', m_cursor - start)) {
            *m_cursor++ = '.';
            *m_cursor++ = '0';
        }
        return true;
    }

    void prefetchContents(const Value& value)
    {
        Object* object = value.object();
        if (!object)
            return;
        const ClassInfo* info = &object->classInfo();
        if (info == m_dictionaryClass || info == m_mutableDictionaryClass) {
            const auto& entries = static_cast<const Dictionary*>(object)->entries();
            // Four entries at most, so a large container costs no more here than a small one.
            for (size_t i = 0; i < entries.size() && i < 4; ++i) {
                prefetch(entries[i].first);
                prefetch(entries[i].second);
            }
        } else if (info == m_arrayClass || info == m_mutableArrayClass) {
            const auto& items = static_cast<const Array*>(object)->items();
            for (size_t i = 0; i < items.size() && i < 4; ++i)
                prefetch(items[i]);
        }
    }

    // The casts rest on these exact comparisons of class pointers. An object with any other
    // ClassInfo is refused by name.
    bool writeObject(const Object& object, unsigned level)
    {
        const ClassInfo* info = &object.classInfo();
        if (info == m_dictionaryClass || info == m_mutableDictionaryClass)
            return writeDictionary(static_cast<const Dictionary&>(object), level);
        if (info == m_arrayClass || info == m_mutableArrayClass)
            return writeArray(static_cast<const Array&>(object), level);
        return fail(format("Invalid type in JSON write (%@)", { object.className() }));
    }

    bool writeArray(const Array& array, unsigned level)
    {
        // Checked before the test for emptiness, so an empty array at level 512 fails as well.
        if (level >= maximumDepth)
            return fail("Nesting too deep in JSON write (or a container holds itself)");
        // Empty containers stay on one line in the pretty form too.
        if (array.isEmpty()) {
            putRaw("[]", 2);
            return true;
        }
        put('[');
        bool first = true;
        const auto& items = array.items();
        // Requests the first eight elements; the loop then asks for one more per step, the one
        // eight places ahead, so none is requested twice.
        for (size_t i = 0; i < prefetchDistance && i < items.size(); ++i)
            prefetch(items[i]);
        for (size_t i = 0; i < items.size(); ++i) {
            const Value& element = items[i];
            if (i + prefetchDistance < items.size())
                prefetch(items[i + prefetchDistance]);
            if (i + contentsPrefetchDistance < items.size())
                prefetchContents(items[i + contentsPrefetchDistance]);
            if (!first)
                put(',');
            first = false;
            // Elements stand one level deeper than their brackets: an array holding 1 and 2 at the
            // top level has each on its own line after two spaces, and the closing bracket at the
            // margin.
            if (m_prettyPrint)
                newline(level + 1);
            if (!writeValue(element, level + 1))
                return false;
        }
        if (m_prettyPrint)
            newline(level);
        put(']');
        return true;
    }

    bool writeDictionary(const Dictionary& dictionary, unsigned level)
    {
        if (level >= maximumDepth)
            return fail("Nesting too deep in JSON write (or a container holds itself)");
        if (dictionary.isEmpty()) {
            putRaw("{}", 2);
            return true;
        }
        put('{');
        bool first = true;
        const auto& entries = dictionary.entries();
        for (size_t i = 0; i < prefetchDistance && i < entries.size(); ++i) {
            prefetch(entries[i].first);
            prefetch(entries[i].second);
        }
        for (size_t i = 0; i < entries.size(); ++i) {
            const auto& [key, value] = entries[i];
            if (i + prefetchDistance < entries.size()) {
                prefetch(entries[i + prefetchDistance].first);
                prefetch(entries[i + prefetchDistance].second);
            }
            if (i + contentsPrefetchDistance < entries.size())
                prefetchContents(entries[i + contentsPrefetchDistance].second);
            if (!first)
                put(',');
            first = false;
            if (m_prettyPrint)
                newline(level + 1);
            // JSON allows only strings as keys, and other kinds are refused rather than converted.
            // The comma and line break already written do not matter, since a failure discards the
            // text.
            if (!key.isString())
                return fail("Invalid (non-string) key in JSON dictionary");
            writeString(key.stringView());
            if (m_prettyPrint)
                putRaw(" : ", 3);
            else
                put(':');
            if (!writeValue(value, level + 1))
                return false;
        }
        if (m_prettyPrint)
            newline(level);
        put('}');
        return true;
    }

    void writeString(std::u16string_view text)
    {
        // Worst case: six bytes per code unit (\u00XX, a lone surrogate's \uXXXX) and the quotes.
        reserve(text.size() * 6 + 2);
        // The cursor is held in a local and stored back at the end. Nothing in between may call
        // reserve or put, which would work from the old m_cursor.
        char* out = m_cursor;
        *out++ = '"';
        const char16_t* p = text.data();
        const char16_t* end = p + text.size();
        while (p < end) {
            copyPlainASCII(p, end, out);
            // After the fast copy stops, up to eight units are handled singly before it is tried
            // again, so text full of escapes or non-ASCII does not pay for a failed test at every
            // unit. A surrogate pair may carry p one past `stop`, but never past `end`.
            const char16_t* stop = std::min(end, p + 8);
            while (p < stop) {
                char16_t unit = *p;
                if (unit < 0x80 && !escapes.letter[unit]) {
                    *out++ = static_cast<char>(unit);
                    ++p;
                    continue;
                }
                writeUnit(p, end, out);
            }
        }
        *out++ = '"';
        m_cursor = out;
    }

    // Copies runs of eight code units that need no escape and are ASCII, as long as there are any.
    static void copyPlainASCII(const char16_t*& p, const char16_t* end, char*& out)
    {
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        while (end - p >= 8) {
            __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            // The subtraction saturates at 0, so the result is 0 exactly when the unit is at most
            // 0x7F. The same trick with 0x1F finds the control characters. The tests must agree
            // with the escape table: a character given a letter there has to be excluded here as
            // well.
            __m128i ascii = _mm_cmpeq_epi16(_mm_subs_epu16(units, _mm_set1_epi16(0x7F)), zero);
            __m128i control = _mm_cmpeq_epi16(_mm_subs_epu16(units, _mm_set1_epi16(0x1F)), zero);
            __m128i escaped = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi16(units, _mm_set1_epi16('"')), _mm_cmpeq_epi16(units, _mm_set1_epi16('\\'))),
                _mm_cmpeq_epi16(units, _mm_set1_epi16('/')));
            __m128i plain = _mm_andnot_si128(_mm_or_si128(control, escaped), ascii);
            // The mask has two bits per unit, so 0xFFFF means all eight are plain. Otherwise
            // nothing is copied and p stays at the start of the run for writeString to go on from.
            if (_mm_movemask_epi8(plain) != 0xFFFF)
                return;
            // Packing halves each unit to a byte, without loss as all are below 0x80, and the
            // store writes only the lower eight bytes.
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(units, units));
            out += 8;
            p += 8;
        }
#else
        (void)p;
        (void)end;
        (void)out;
#endif
    }

    // Writes the character at p and moves p past it, by two units for a surrogate pair. No branch
    // writes more than six bytes per unit consumed, which is what writeString reserved.
    static void writeUnit(const char16_t*& p, const char16_t* end, char*& out)
    {
        char16_t unit = *p;
        if (unit < 0x80) {
            char letter = escapes.letter[unit];
            ++p;
            if (!letter) {
                *out++ = static_cast<char>(unit);
                return;
            }
            *out++ = '\\';
            *out++ = letter;
            if (letter == 'u') {
                *out++ = '0';
                *out++ = '0';
                *out++ = hexDigits[unit >> 4];
                *out++ = hexDigits[unit & 0xF];
            }
            return;
        }
        ++p;
        // UTF-8 by size: U+00E9 gives C3 A9, U+20AC gives E2 82 AC.
        if (unit < 0x800) {
            *out++ = static_cast<char>(0xC0 | (unit >> 6));
            *out++ = static_cast<char>(0x80 | (unit & 0x3F));
        } else if (unit < 0xD800 || unit > 0xDFFF) {
            *out++ = static_cast<char>(0xE0 | (unit >> 12));
            *out++ = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (unit & 0x3F));
        } else if (unit <= 0xDBFF && p < end && *p >= 0xDC00 && *p <= 0xDFFF) {
            // Ten bits from each half: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
            // written as F0 9F 98 80.
            char32_t cp = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (*p++ - 0xDC00);
            *out++ = static_cast<char>(0xF0 | (cp >> 18));
            *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            // A surrogate without its partner has no UTF-8 form; the escape keeps it.
            *out++ = '\\';
            *out++ = 'u';
            for (int shift = 12; shift >= 0; shift -= 4)
                *out++ = hexDigits[(unit >> shift) & 0xF];
        }
    }

    // Limits the doubling only; a single larger request still gets a chunk of its own size.
    static constexpr size_t maximumChunkSize = 1 << 20;
    std::vector<std::pair<std::unique_ptr<char[]>, size_t>> m_chunks;
    // Most texts written are short (a record, an answer), and a thread's first block of 4 KB costs it
    // four pages: the allocator prepares four blocks of a size it has not served yet, writing into each.
    size_t m_nextChunkSize { 512 };
    // Bytes in closed chunks; the one being filled is not counted yet.
    size_t m_total { 0 };
    char* m_cursor { nullptr };
    char* m_limit { nullptr };
    bool m_prettyPrint;
    const ClassInfo* m_arrayClass;
    const ClassInfo* m_mutableArrayClass;
    const ClassInfo* m_dictionaryClass;
    const ClassInfo* m_mutableDictionaryClass;
    String m_error;
};

} // namespace

// Any value may stand at the top level, a bare number or string included. The result is empty on
// failure, never a partial text.
std::optional<std::string> JSONWriter::write(const Value& value, bool prettyPrint, SerializationError* error)
{
    Writer writer(prettyPrint);
    if (writer.write(value))
        return writer.take();
    SerializationError::report(error, writer.errorMessage());
    return std::nullopt;
}

} // namespace Orvex
