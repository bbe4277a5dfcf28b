/*
 * Turns the bytes of an XML property list into runtime values in two stages. XMLDocument first
 * parses the text into a node tree, with entity declarations refused, and a TreeReader then walks
 * that tree recursively from <plist> down. Inside the walk nil means failure: the method that
 * finds the fault records a message, and its callers return nil without adding their own. The
 * public read hands that message to the caller's error, so a result is either a whole value or
 * nil, never a partly filled container.
 */
#include "serialization/XMLPropertyListReader.h"

#include "crypto/Base64.h"
#include "runtime/Array.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include "runtime/NumberText.h"
#include "serialization/PropertyListDate.h"
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include "xml/XMLDocument.h"
#include <vector>

namespace Orvex {

namespace {

// Each nested container costs a recursive call, so this bounds the stack used. The value directly
// in <plist> has depth 0, and a value at depth 256 is refused, even a plain string.
constexpr unsigned maximumPlistReadDepth = 256;

bool isXMLWhitespace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isXMLWhitespace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isXMLWhitespace(text.back()))
        text.remove_suffix(1);
    return text;
}

// Base64 with whitespace anywhere and the padding optional; nothing for anything else.
std::optional<std::vector<uint8_t>> decodeBase64(std::string_view text)
{
    std::string compact;
    compact.reserve(text.size() + 2);
    for (char c : text) {
        if (!isXMLWhitespace(c))
            compact.push_back(c);
    }
    // Adds the missing padding: 6 characters leave a remainder of 2 and get "==", 7 leave 3 and
    // get "=". A remainder of 1 cannot be completed and is passed on as it is. Text that already
    // has a "=" is not touched.
    if (compact.find('=') == std::string::npos && compact.size() % 4 > 1)
        compact.append(4 - compact.size() % 4, '=');
    return Base64::decode(compact);
}

// Reads one document. The error text stays set once a fault is found, so a second document needs a
// new reader.
class TreeReader {
public:
    explicit TreeReader(const XMLPropertyListReader::Options& options) : m_mutableContainers(options.mutableContainers)
    {
    }

    Value readDocument(const XMLDocument& document)
    {
        const XMLNode* root = document.rootElement();
        if (!root || !isNamed(*root, "plist")) {
            fail(root, "The root element is not <plist>");
            return {};
        }
        const XMLNode* valueNode = nullptr;
        // Goes through all children even after the value is found, so that a second value or stray
        // text behind it is refused.
        for (const XMLNode& child : root->children) {
            if (!isElementOrSkippable(child))
                return {};
            if (child.kind != XMLNode::Kind::Element)
                continue;
            if (valueNode) {
                fail(&child, "<plist> holds more than one value");
                return {};
            }
            valueNode = &child;
        }
        if (!valueNode) {
            fail(root, "<plist> holds no value");
            return {};
        }
        return readValue(*valueNode, 0);
    }

    const String& errorMessage() const { return m_error; }

private:
    static bool isNamed(const XMLNode& node, const char* name) { return node.name == name; }

    void fail(const XMLNode* node, const char* message)
    {
        // The first fault wins: a later call on the way out cannot replace the message closest to
        // the cause.
        if (!m_error.isNull())
            return;
        // A missing root arrives here as a null node; the message then carries no line number, as
        // it does for a line that is not positive.
        long line = node ? node->line : -1;
        if (line > 0)
            m_error = format("%s (line %ld)", { Value(message), Value(static_cast<int64_t>(line)) });
        else
            m_error = message;
    }

    // Comments, processing instructions and whitespace may stand between elements; other text may not.
    bool isElementOrSkippable(const XMLNode& node)
    {
        switch (node.kind) {
        case XMLNode::Kind::Element:
        case XMLNode::Kind::Comment:
        case XMLNode::Kind::ProcessingInstruction:
            return true;
        case XMLNode::Kind::Text:
            if (!trimmed(node.text).empty()) {
                fail(&node, "Unexpected text between elements");
                return false;
            }
            return true;
        // CDATA ends up here too, so it is refused between elements even when it holds only
        // whitespace, although textOf accepts it inside a text element.
        default:
            fail(&node, "Unexpected content between elements");
            return false;
        }
    }

    // The text of an element that holds only text (and comments); nothing when it holds anything else.
    std::optional<std::string> textOf(const XMLNode& element)
    {
        // Pieces are joined in document order, so a comment in the middle does not split the
        // value: "a", a comment and "b" give "ab".
        std::string text;
        for (const XMLNode& child : element.children) {
            switch (child.kind) {
            case XMLNode::Kind::Text:
            case XMLNode::Kind::CDATA:
                text += child.text;
                break;
            case XMLNode::Kind::Comment:
            case XMLNode::Kind::ProcessingInstruction:
                break;
            case XMLNode::Kind::EntityReference:
                fail(&child, "Entity references are not allowed in property lists");
                return std::nullopt;
            default:
                fail(&child, "Unexpected element inside a text element");
                return std::nullopt;
            }
        }
        return text;
    }

    Value readValue(const XMLNode& node, unsigned depth)
    {
        if (depth >= maximumPlistReadDepth) {
            fail(&node, "Nesting too deep");
            return {};
        }
        const char* name = node.name.c_str();
        if (!std::strcmp(name, "dict"))
            return readDictionary(node, depth);
        if (!std::strcmp(name, "array"))
            return readArray(node, depth);
        if (!std::strcmp(name, "true") || !std::strcmp(name, "false")) {
            auto text = textOf(node);
            if (!text)
                return {};
            // Whitespace and comments between the tags are tolerated; other text is a fault.
            if (!trimmed(*text).empty()) {
                fail(&node, "<true/> and <false/> hold nothing");
                return {};
            }
            return Value(name[0] == 't');
        }
        // Text is gathered before the remaining names are compared, so an unknown element with a
        // child element reports the unexpected child, not the unknown name.
        auto text = textOf(node);
        if (!text)
            return {};
        // A string keeps its surrounding whitespace; numbers and dates are trimmed before they are
        // read.
        if (!std::strcmp(name, "string"))
            return String(std::string_view(*text));
        if (!std::strcmp(name, "integer"))
            return readInteger(node, trimmed(*text));
        if (!std::strcmp(name, "real"))
            return readReal(node, trimmed(*text));
        if (!std::strcmp(name, "date")) {
            if (auto date = PropertyListDate::parse(trimmed(*text)))
                return Value(*date);
            fail(&node, "Invalid <date>");
            return {};
        }
        if (!std::strcmp(name, "data")) {
            // The mutable option applies to data objects as well as to arrays and dictionaries.
            if (auto bytes = decodeBase64(*text))
                return Data::create(std::move(*bytes), m_mutableContainers);
            fail(&node, "Invalid Base64 in <data>");
            return {};
        }
        if (!std::strcmp(name, "key"))
            fail(&node, "<key> outside a <dict>");
        else
            fail(&node, "Unknown element");
        return {};
    }

    Value readInteger(const XMLNode& node, std::string_view text)
    {
        // The sign is taken off by hand because from_chars reads an unsigned magnitude here and
        // accepts no sign. A second sign, as in "--5", is therefore refused.
        std::string_view digits = text;
        bool negative = !digits.empty() && digits.front() == '-';
        if (!digits.empty() && (digits.front() == '-' || digits.front() == '+'))
            digits.remove_prefix(1);
        uint64_t magnitude = 0;
        auto result = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
        // The whole text must be used up, so "12a" and "0x10" fail. The negative limit is one
        // higher because the 64-bit range runs from -2^63 to 2^63 - 1.
        if (digits.empty() || result.ec != std::errc() || result.ptr != digits.data() + digits.size()
            || magnitude > (negative ? uint64_t(1) << 63 : uint64_t(INT64_MAX))) {
            fail(&node, "Invalid <integer>");
            return {};
        }
        // Negating while still unsigned avoids signed overflow for the lowest value: a magnitude
        // of 2^63 becomes INT64_MIN.
        int64_t value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
        // 2147483647 comes back as a 32-bit number, 2147483648 as a 64-bit one.
        if (value >= INT32_MIN && value <= INT32_MAX)
            return Value(static_cast<int32_t>(value));
        return Value(value);
    }

    Value readReal(const XMLNode& node, std::string_view text)
    {
        // Only these exact spellings give non-finite values. from_chars also understands others,
        // such as "INF" or "NaN", but the finite check at the end refuses what it makes of them.
        if (text == "nan")
            return Value(std::nan(""));
        if (text == "+infinity" || text == "infinity" || text == "inf")
            return Value(HUGE_VAL);
        if (text == "-infinity" || text == "-inf")
            return Value(-HUGE_VAL);
        std::string_view number = text;
        // from_chars does not accept a leading plus sign.
        if (!number.empty() && number.front() == '+')
            number.remove_prefix(1);
        double value = 0;
        const char* end = number.data() + number.size();
        auto result = std::from_chars(number.data(), end, value);
        bool complete = !number.empty() && result.ptr == end;
        // from_chars reports the same error for too large and too small numbers and leaves value
        // unchanged, so a second conversion has to tell them apart.
        if (complete && result.ec == std::errc::result_out_of_range) {
            // Underflow reads as zero; overflow gives infinity, refused below.
            value = NumberText::parseDouble(number);
        } else if (!complete || result.ec != std::errc()) {
            complete = false;
        }
        if (!complete || !std::isfinite(value)) {
            fail(&node, "Invalid <real>");
            return {};
        }
        return Value(value);
    }

    Value readArray(const XMLNode& node, unsigned depth)
    {
        std::vector<Value> items;
        for (const XMLNode& child : node.children) {
            if (!isElementOrSkippable(child))
                return {};
            if (child.kind != XMLNode::Kind::Element)
                continue;
            Value item = readValue(child, depth + 1);
            // The fault is already recorded by the nested call; giving up here drops the items
            // read so far.
            if (item.isNil())
                return {};
            items.push_back(std::move(item));
        }
        return Array::create(std::move(items), m_mutableContainers);
    }

    Value readDictionary(const XMLNode& node, unsigned depth)
    {
        std::vector<Dictionary::Entry> entries;
        // Holds the key waiting for its value; nil means that the next element must be a <key>.
        // Two keys in a row fail in readValue, which takes the second one as the value and reports
        // a <key> outside a <dict>.
        Value key;
        for (const XMLNode& child : node.children) {
            if (!isElementOrSkippable(child))
                return {};
            if (child.kind != XMLNode::Kind::Element)
                continue;
            if (key.isNil()) {
                if (!isNamed(child, "key")) {
                    fail(&child, "Expected <key> in <dict>");
                    return {};
                }
                auto text = textOf(child);
                if (!text)
                    return {};
                key = String(std::string_view(*text));
                continue;
            }
            Value value = readValue(child, depth + 1);
            if (value.isNil())
                return {};
            entries.emplace_back(std::move(key), std::move(value));
            // Back to nil, so that the next element is taken as a key again.
            key = Value();
        }
        if (!key.isNil()) {
            fail(&node, "<key> without a value in <dict>");
            return {};
        }
        // Repeated keys are not looked for in the loop; the entries are handed over in document
        // order, duplicates included.
        return Dictionary::create(std::move(entries), m_mutableContainers);
    }

    bool m_mutableContainers;
    String m_error;
};

// Gives the parser's own message with its line, trimmed so that a trailing line break does not
// land inside the sentence, or a general text when the parser gave none.
String parserErrorMessage(const XMLDocument::Failure& failure)
{
    if (failure.message.empty())
        return "Malformed XML";
    std::string_view message = trimmed(failure.message);
    return format("Malformed XML: %@ (line %d)", { String(message), Value(static_cast<int32_t>(failure.line)) });
}

} // namespace

// Every failure goes through the local fail, which fills the caller's error if there is one and
// returns nil. Size checks come before parsing, and the tree is walked only after the parser's
// failure flags have been examined.
Value XMLPropertyListReader::read(std::string_view bytes, SerializationError* error, Options options)
{
    auto fail = [&](String message) {
        SerializationError::report(error, std::move(message));
        return Value();
    };
    if (bytes.empty())
        return fail("Empty input");
    if (bytes.size() > INT_MAX)
        return fail("Input too large");

    // Property lists never declare entities: a document that does is refused at the declaration,
    // before any expansion or external fetch can happen.
    XMLDocument::Options parsing;
    parsing.refuseEntityDeclarations = true;
    XMLDocument::Failure failure;
    auto document = XMLDocument::parse(bytes, parsing, &failure);
    // The specific causes are tested before the missing document, since otherwise they would be
    // reported as malformed XML.
    if (!failure.unavailable.isNull())
        return fail(failure.unavailable);
    if (failure.declaresEntities)
        return fail("Entity declarations are not allowed in property lists");
    if (!document)
        return fail(parserErrorMessage(failure));

    TreeReader reader(options);
    Value value = reader.readDocument(*document);
    // A nil value means that the reader has recorded a message, which is passed on unchanged; its
    // position is a line in the text, not a byte offset.
    if (value.isNil())
        return fail(reader.errorMessage());
    return value;
}

Value XMLPropertyListReader::read(const Data& data, SerializationError* error, Options options)
{
    return read(data.asStringView(), error, options);
}

} // namespace Orvex
