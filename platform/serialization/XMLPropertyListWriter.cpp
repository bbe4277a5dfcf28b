/*
 * Turns a tree of values into the text of an XML property list, or reports why it cannot. The
 * static write() makes one PlistWriter per call; writeValue() picks the element for a value, and
 * writeObject() calls back into writeValue() for what a container holds, one level deeper. These
 * methods append to one shared output string and pass a false result straight up, with the message
 * kept beside the text. The caller takes the text only after the whole tree has succeeded, so a
 * half-written document never leaves the writer.
 */
#include "serialization/XMLPropertyListWriter.h"

#include "crypto/Base64.h"
#include "runtime/Array.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include "serialization/PropertyListDate.h"
#include <charconv>
#include <cmath>

namespace Orvex {

namespace {

// The XML parser refuses documents nested deeper than 256 elements; writing deeper would store
// what cannot be read back.
constexpr unsigned maximumPlistWriteDepth = 256;

// The methods that return bool share one contract: false means that m_error holds the reason and
// m_out an unfinished document, so a caller must stop at once and pass the false on.
class PlistWriter {
public:
    bool write(const Value& value)
    {
        // Assigned rather than appended, so text left by an earlier call is discarded.
        m_out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
        if (!writeValue(value, 0))
            return false;
        m_out += "</plist>\n";
        return true;
    }

    // Moves the text out and leaves the writer without it, so call it once, after write() has
    // returned true.
    std::string take() { return std::move(m_out); }
    const String& errorMessage() const { return m_error; }

private:
    // Returns false so that a caller can record the message and leave in one statement.
    bool fail(String message)
    {
        m_error = std::move(message);
        return false;
    }

    void indent(unsigned level) { m_out.append(level, '\t'); }

    // Puts the text in without escaping. That suits the numbers and dates passed here; strings and
    // keys go through writeText() instead.
    void element(unsigned level, const char* name, std::string_view text)
    {
        indent(level);
        m_out += '<';
        m_out += name;
        m_out += '>';
        m_out += text;
        m_out += "</";
        m_out += name;
        m_out += ">\n";
    }

    bool writeValue(const Value& value, unsigned level)
    {
        // The longest 64-bit integer, -9223372036854775808, takes 20 characters and the shortest
        // form of a double at most 24, so the conversions below cannot run out of room.
        char buffer[64];
        switch (value.type()) {
        case Value::Type::Boolean:
            indent(level);
            m_out += value.boolValue() ? "<true/>\n" : "<false/>\n";
            return true;
        case Value::Type::Int32:
        case Value::Type::Int64: {
            auto end = std::to_chars(buffer, buffer + sizeof buffer, value.longLongValue()).ptr;
            element(level, "integer", std::string_view(buffer, end - buffer));
            return true;
        }
        // Float has a case of its own so that the digits are chosen for a float: 0.1f gives 0.1,
        // while the same value widened to double would give 0.10000000149011612.
        case Value::Type::Float:
            element(level, "real", realText(value.floatValue(), buffer, sizeof buffer));
            return true;
        case Value::Type::Double:
            element(level, "real", realText(value.doubleValue(), buffer, sizeof buffer));
            return true;
        case Value::Type::String:
            return writeText(level, "string", value.string());
        case Value::Type::Date: {
            auto text = PropertyListDate::format(value.date());
            if (!text)
                return fail("Date out of range in property list write");
            element(level, "date", *text);
            return true;
        }
        case Value::Type::Object:
            return writeObject(*value.object(), level);
        case Value::Type::Nil:
            return fail("Nothing to write");
        // Null leaves the switch for the error below, which names the class; Nil has its own
        // message above.
        case Value::Type::Null:
            break;
        }
        return fail(format("Invalid type in property list write (%@)", { value.className() }));
    }

    // The view returned points at a literal or into the caller's buffer, so the buffer must
    // outlive its use.
    template<typename Number> static std::string_view realText(Number number, char* buffer, size_t size)
    {
        if (std::isnan(number))
            return "nan";
        if (std::isinf(number))
            return number > 0 ? "+infinity" : "-infinity";
        return std::string_view(buffer, std::to_chars(buffer, buffer + size, number).ptr - buffer);
    }

    bool writeObject(const Object& object, unsigned level)
    {
        // This also ends the recursion for a container that holds itself: the level rises by one
        // per container until 256 is refused. The test stands before the type checks, so it
        // applies to data as well.
        if (level >= maximumPlistWriteDepth)
            return fail("Nesting too deep in property list write (or a container holds itself)");
        if (object.isKindOf(Dictionary::staticClass())) {
            const auto& dictionary = static_cast<const Dictionary&>(object);
            indent(level);
            if (dictionary.isEmpty()) {
                m_out += "<dict/>\n";
                return true;
            }
            m_out += "<dict>\n";
            for (const auto& [key, value] : dictionary) {
                // One bad key fails the whole write; the entry is not skipped.
                if (!key.isString())
                    return fail("Invalid (non-string) key in property list dictionary");
                if (!writeText(level + 1, "key", key.string()) || !writeValue(value, level + 1))
                    return false;
            }
            indent(level);
            m_out += "</dict>\n";
            return true;
        }
        if (object.isKindOf(Array::staticClass())) {
            const auto& array = static_cast<const Array&>(object);
            indent(level);
            if (array.isEmpty()) {
                m_out += "<array/>\n";
                return true;
            }
            m_out += "<array>\n";
            for (const Value& item : array) {
                if (!writeValue(item, level + 1))
                    return false;
            }
            indent(level);
            m_out += "</array>\n";
            return true;
        }
        if (object.isKindOf(Data::staticClass())) {
            indent(level);
            m_out += "<data>";
            // The Base64 alphabet has none of the characters that XML needs escaped, so the text
            // goes in directly.
            m_out += Base64::encode(static_cast<const Data&>(object).span());
            m_out += "</data>\n";
            return true;
        }
        return fail(format("Invalid type in property list write (%@)", { object.className() }));
    }

    // Reads UTF-16 units and writes UTF-8, escaping markup on the way. The opening tag is already
    // in the output when a bad character turns up, which does no harm because a failed write is
    // discarded.
    bool writeText(unsigned level, const char* name, const String& text)
    {
        indent(level);
        m_out += '<';
        m_out += name;
        m_out += '>';
        auto units = text.view();
        for (size_t i = 0; i < units.size(); ++i) {
            char32_t c = units[i];
            switch (c) {
            case '&':
                m_out += "&amp;";
                continue;
            case '<':
                m_out += "&lt;";
                continue;
            case '>':
                m_out += "&gt;";
                continue;
            case '\r':
                // A raw carriage return would be read back as a line feed.
                m_out += "&#13;";
                continue;
            default:
                break;
            }
            if (c < 0x20 && c != '\t' && c != '\n')
                return fail("Text with a control character cannot be written in a property list");
            if (c >= 0xD800 && c <= 0xDFFF) {
                // A low surrogate met first has no partner, and a high one needs a low one right
                // after it. The length test must come before units[i + 1] is read.
                if (c > 0xDBFF || i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
                    return fail("Text with an unpaired surrogate cannot be written in a property list");
                // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The increment consumes
                // the second unit, which would otherwise be met again as a lone low surrogate.
                c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
            } else if (c == 0xFFFE || c == 0xFFFF) {
                return fail("Text with a non-character cannot be written in a property list");
            }
            appendUTF8(c);
        }
        m_out += "</";
        m_out += name;
        m_out += ">\n";
        return true;
    }

    // Relies on writeText() having refused lone surrogates, which UTF-8 may not encode. U+00E9
    // becomes C3 A9 and U+1F600 becomes F0 9F 98 80.
    void appendUTF8(char32_t c)
    {
        if (c < 0x80) {
            m_out += static_cast<char>(c);
        } else if (c < 0x800) {
            m_out += static_cast<char>(0xC0 | (c >> 6));
            m_out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            m_out += static_cast<char>(0xE0 | (c >> 12));
            m_out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            m_out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            m_out += static_cast<char>(0xF0 | (c >> 18));
            m_out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            m_out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            m_out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }

    std::string m_out;
    String m_error;
};

} // namespace

std::optional<std::string> XMLPropertyListWriter::write(const Value& value, SerializationError* error)
{
    PlistWriter writer;
    if (writer.write(value))
        return writer.take();
    // The partial text is dropped with the writer; just the message is passed on.
    SerializationError::report(error, writer.errorMessage());
    return std::nullopt;
}

} // namespace Orvex
