/*
 * Converts a tree of values to a compact byte string and back. Encoding writes a format byte and
 * then appends tagged values recursively; decoding checks that byte and walks the same layout, so
 * a change to the writer's switch needs its counterpart in the reader's. Failure travels up the
 * recursion as a false result, and the writer also leaves a reason in words. The reader checks
 * each length against the bytes left before it allocates, so a damaged count cannot ask for more
 * items than the input could hold.
 */
#include "defaults/DefaultsEncoding.h"

#include "runtime/Array.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace Orvex::DefaultsEncoding {

namespace {

// Layout: one format byte, then the value. Each value is a tag byte and its payload; counts and lengths
// are unsigned LEB128; fixed-width numbers are little-endian.
constexpr uint8_t formatVersion = 1;
// Deeper nesting than any stored record needs; it bounds recursion on damaged input.
constexpr unsigned maximumEncodingDepth = 512;

// These numbers are part of the encoded form: renumbering one would make bytes already written
// decode as another type or not at all.
enum Tag : uint8_t {
    False = 0x00,
    True = 0x01,
    Int32 = 0x02,
    Int64 = 0x03,
    Float = 0x04,
    Double = 0x05,
    Text = 0x06,
    DateValue = 0x07,
    Bytes = 0x08,
    List = 0x09,
    Map = 0x0A,
};

// Appends everything to one string. After value() returns false, that string holds a partial
// encoding, which encode() discards.
class EncodingWriter {
public:
    std::string& out() { return m_out; }
    // Shared by value() and encodeData(), so that both produce the same form for a block of bytes.
    void data(std::string_view bytes)
    {
        byte(Bytes);
        count(bytes.size());
        m_out.append(bytes);
    }
    String failure;

    void byte(uint8_t value) { m_out.push_back(static_cast<char>(value)); }
    // Writes seven bits at a time, lowest first, with the high bit set while more follow: 300
    // becomes 0xAC 0x02. The loop tests at its end so that zero still writes one byte.
    void count(uint64_t value)
    {
        do {
            uint8_t next = value & 0x7F;
            value >>= 7;
            byte(value ? (next | 0x80) : next);
        } while (value);
    }
    template<typename T> void fixed(T value)
    {
        // Copies the bit pattern, so floating-point numbers are stored without rounding or
        // formatting.
        auto raw = std::bit_cast<std::array<char, sizeof(T)>>(value);
        if constexpr (std::endian::native == std::endian::big)
            std::reverse(raw.begin(), raw.end());
        m_out.append(raw.data(), raw.size());
    }
    // The count is in 16-bit units, not bytes or characters: a string of two units takes one byte
    // of count and four of text.
    void text(const String& string)
    {
        auto units = string.view();
        count(units.size());
        for (char16_t unit : units)
            fixed(static_cast<uint16_t>(unit));
    }

    // Writes one value with its tag, calling itself for the contents of arrays and dictionaries.
    // The level that gives up sets failure, and the levels above only pass false on.
    bool value(const Value& value, unsigned depth)
    {
        // This also ends the recursion for a container that holds itself.
        if (depth > maximumEncodingDepth) {
            failure = "nesting too deep";
            return false;
        }
        switch (value.type()) {
        case Value::Type::Boolean:
            byte(value.boolValue() ? True : False);
            return true;
        case Value::Type::Int32:
            byte(Int32);
            fixed(value.intValue());
            return true;
        case Value::Type::Int64:
            byte(Int64);
            fixed(value.longLongValue());
            return true;
        case Value::Type::Float:
            byte(Float);
            fixed(value.floatValue());
            return true;
        case Value::Type::Double:
            byte(Double);
            fixed(value.doubleValue());
            return true;
        case Value::Type::String:
            byte(Text);
            text(value.string());
            return true;
        case Value::Type::Date:
            byte(DateValue);
            fixed(value.date().timeIntervalSinceReferenceDate());
            return true;
        case Value::Type::Object:
            break;
        // Neither nil nor the null object has a tag, so one of them anywhere inside a container
        // makes the whole encoding fail.
        default:
            failure = value.isNull() ? String("the null object") : String("nil");
            return false;
        }
        if (auto* bytes = value.as<Data>()) {
            data(bytes->asStringView());
            return true;
        }
        if (auto* array = value.asArray()) {
            byte(List);
            count(array->count());
            for (const Value& item : *array) {
                if (!this->value(item, depth + 1))
                    return false;
            }
            return true;
        }
        if (auto* dictionary = value.asDictionary()) {
            byte(Map);
            count(dictionary->count());
            for (const auto& [key, item] : *dictionary) {
                // Keys are written as bare text without a tag, so a key of another type would have
                // no way to be told apart when read.
                if (!key.isString()) {
                    failure = "a dictionary key of class " + key.className();
                    return false;
                }
                text(key.string());
                if (!this->value(item, depth + 1))
                    return false;
            }
            return true;
        }
        failure = "an object of class " + value.className();
        return false;
    }

private:
    std::string m_out;
};

// Reads forward through memory it does not own, which must outlive the reader. A failed read may
// leave the position moved and the output half set, so callers give up instead of retrying.
class EncodingReader {
public:
    explicit EncodingReader(std::string_view bytes) : m_bytes(bytes) { }
    bool atEnd() const { return m_position == m_bytes.size(); }
    size_t remaining() const { return m_bytes.size() - m_position; }

    bool byte(uint8_t& out)
    {
        if (atEnd())
            return false;
        out = static_cast<uint8_t>(m_bytes[m_position++]);
        return true;
    }
    // Undoes the writer's count: 0xAC 0x02 gives 44 + (2 << 7) = 300. It reads at most ten bytes,
    // at shifts 0 to 63, and refuses a tenth that still announces another.
    bool count(uint64_t& out)
    {
        out = 0;
        for (unsigned shift = 0; shift < 64; shift += 7) {
            uint8_t next;
            if (!byte(next))
                return false;
            out |= static_cast<uint64_t>(next & 0x7F) << shift;
            if (!(next & 0x80))
                return true;
        }
        return false;
    }
    // A count of items that each take at least `itemSize` bytes must fit in what is left.
    bool boundedCount(uint64_t& out, size_t itemSize) { return count(out) && out <= remaining() / itemSize; }
    template<typename T> bool fixed(T& out)
    {
        if (remaining() < sizeof(T))
            return false;
        std::array<char, sizeof(T)> raw;
        // Copied rather than read through a cast pointer, since a number can start at any offset
        // and may be misaligned.
        std::memcpy(raw.data(), m_bytes.data() + m_position, sizeof(T));
        if constexpr (std::endian::native == std::endian::big)
            std::reverse(raw.begin(), raw.end());
        out = std::bit_cast<T>(raw);
        m_position += sizeof(T);
        return true;
    }
    bool text(String& out)
    {
        uint64_t length;
        // With 10 bytes left after the count, a length above 5 is refused before the string is
        // allocated. This check is also why the fixed() calls below cannot run out of input and
        // their results are ignored.
        if (!boundedCount(length, 2))
            return false;
        std::u16string units(length, u'\0');
        for (auto& unit : units) {
            uint16_t raw = 0;
            fixed(raw);
            unit = static_cast<char16_t>(raw);
        }
        out = String(std::move(units));
        return true;
    }

    // Mirrors the writer's value(), with the same depth limit, so whatever nesting the writer
    // accepts can be read back.
    bool value(Value& out, unsigned depth)
    {
        uint8_t tag;
        if (depth > maximumEncodingDepth || !byte(tag))
            return false;
        switch (tag) {
        case False:
        case True:
            out = Value(tag == True);
            return true;
        case Int32: {
            int32_t number;
            // The comma expression assigns only after a successful read and then yields true; the
            // number is never used uninitialised.
            return fixed(number) && (out = Value(number), true);
        }
        case Int64: {
            int64_t number;
            return fixed(number) && (out = Value(number), true);
        }
        case Float: {
            float number;
            return fixed(number) && (out = Value(number), true);
        }
        case Double: {
            double number;
            return fixed(number) && (out = Value(number), true);
        }
        case DateValue: {
            double interval;
            return fixed(interval) && (out = Value(Date(interval)), true);
        }
        case Text: {
            String string;
            return text(string) && (out = Value(string), true);
        }
        case Bytes: {
            uint64_t length;
            // Ensures that start + length stays within the input.
            if (!boundedCount(length, 1))
                return false;
            // Copied as one block: built from the text's characters, the bytes would be copied one by one.
            const auto* start = reinterpret_cast<const uint8_t*>(m_bytes.data() + m_position);
            std::vector<uint8_t> bytes(start, start + length);
            m_position += length;
            out = Value(Data::create(std::move(bytes), false));
            return true;
        }
        case List: {
            uint64_t items;
            // An item takes at least its tag byte, as a boolean does, hence the size of 1.
            if (!boundedCount(items, 1))
                return false;
            std::vector<Value> list(items);
            for (auto& item : list) {
                if (!value(item, depth + 1))
                    return false;
            }
            out = Value(Array::create(std::move(list), false));
            return true;
        }
        case Map: {
            uint64_t entries;
            // The smallest entry is two bytes: a zero length for an empty key and the tag of a
            // boolean.
            if (!boundedCount(entries, 2))
                return false;
            // Filled in place although immutable: nobody else holds it yet.
            auto dictionary = Dictionary::create(false);
            for (uint64_t i = 0; i < entries; ++i) {
                String key;
                Value item;
                if (!text(key) || !value(item, depth + 1))
                    return false;
                dictionary->set(Value(key), std::move(item));
            }
            out = Value(std::move(dictionary));
            return true;
        }
        default:
            return false;
        }
    }

private:
    std::string_view m_bytes;
    size_t m_position { 0 };
};

} // namespace

// A failure pointer may be null, and its target is written only when encoding fails.
std::optional<std::string> encode(const Value& value, String* failure)
{
    EncodingWriter writer;
    writer.byte(formatVersion);
    if (!writer.value(value, 0)) {
        if (failure)
            *failure = writer.failure;
        return std::nullopt;
    }
    // out() returns a reference, so without the move the whole string would be copied.
    return std::move(writer.out());
}

// Gives the bytes encode() would give for a Data object with this content, without needing the
// object. It has no failing case, as nothing here nests.
std::string encodeData(std::string_view bytes)
{
    EncodingWriter writer;
    // The format byte, the tag and a length of up to ten bytes.
    writer.out().reserve(bytes.size() + 12);
    writer.byte(formatVersion);
    writer.data(bytes);
    return std::move(writer.out());
}

Value decode(std::string_view bytes, bool* ok)
{
    EncodingReader reader(bytes);
    uint8_t version = 0;
    Value value;
    // The order matters: the format byte is checked before anything is interpreted by its rules,
    // and atEnd() comes last to refuse input with bytes left over after a complete value.
    bool decoded = reader.byte(version) && version == formatVersion && reader.value(value, 0) && reader.atEnd();
    if (ok)
        *ok = decoded;
    // A value may already be filled in when atEnd() fails, so it is handed out only if the whole
    // input was accepted.
    return decoded ? value : Value();
}

// Runs a complete encoding and throws the result away, so it costs as much as encode() and also
// says no to nesting beyond the depth limit.
bool isPropertyList(const Value& value)
{
    return encode(value).has_value();
}

} // namespace Orvex::DefaultsEncoding
