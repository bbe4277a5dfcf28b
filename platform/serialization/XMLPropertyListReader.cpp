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
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <mutex>
#include <vector>

namespace Orvex {

namespace {

constexpr unsigned maximumPlistReadDepth = 256;

struct ParseState {
    bool declaresEntities { false };
};

// Property lists never declare entities; a document that does is refused at the declaration, before
// any expansion or external fetch can happen.
void refuseEntityDeclaration(void* context, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*)
{
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    static_cast<ParseState*>(parser->_private)->declaresEntities = true;
    xmlStopParser(parser);
}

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
    if (compact.find('=') == std::string::npos && compact.size() % 4 > 1)
        compact.append(4 - compact.size() % 4, '=');
    return Base64::decode(compact);
}

class TreeReader {
public:
    explicit TreeReader(const XMLPropertyListReader::Options& options) : m_mutableContainers(options.mutableContainers)
    {
    }

    Value readDocument(xmlDocPtr document)
    {
        xmlNodePtr root = xmlDocGetRootElement(document);
        if (!root || !isNamed(root, "plist")) {
            fail(root, "The root element is not <plist>");
            return {};
        }
        xmlNodePtr valueNode = nullptr;
        for (xmlNodePtr child = root->children; child; child = child->next) {
            if (!isElementOrSkippable(child))
                return {};
            if (child->type != XML_ELEMENT_NODE)
                continue;
            if (valueNode) {
                fail(child, "<plist> holds more than one value");
                return {};
            }
            valueNode = child;
        }
        if (!valueNode) {
            fail(root, "<plist> holds no value");
            return {};
        }
        return readValue(valueNode, 0);
    }

    const String& errorMessage() const { return m_error; }

private:
    static bool isNamed(xmlNodePtr node, const char* name)
    {
        return !std::strcmp(reinterpret_cast<const char*>(node->name), name);
    }

    void fail(xmlNodePtr node, const char* message)
    {
        if (!m_error.isNull())
            return;
        long line = node ? xmlGetLineNo(node) : -1;
        if (line > 0)
            m_error = format("%s (line %ld)", { Value(message), Value(static_cast<int64_t>(line)) });
        else
            m_error = message;
    }

    // Comments, processing instructions and whitespace may stand between elements; other text may not.
    bool isElementOrSkippable(xmlNodePtr node)
    {
        switch (node->type) {
        case XML_ELEMENT_NODE:
        case XML_COMMENT_NODE:
        case XML_PI_NODE:
            return true;
        case XML_TEXT_NODE:
            if (!trimmed(reinterpret_cast<const char*>(node->content)).empty()) {
                fail(node, "Unexpected text between elements");
                return false;
            }
            return true;
        default:
            fail(node, "Unexpected content between elements");
            return false;
        }
    }

    // The text of an element that holds only text (and comments); nothing when it holds anything else.
    std::optional<std::string> textOf(xmlNodePtr element)
    {
        std::string text;
        for (xmlNodePtr child = element->children; child; child = child->next) {
            switch (child->type) {
            case XML_TEXT_NODE:
            case XML_CDATA_SECTION_NODE:
                text += reinterpret_cast<const char*>(child->content);
                break;
            case XML_COMMENT_NODE:
            case XML_PI_NODE:
                break;
            case XML_ENTITY_REF_NODE:
                fail(child, "Entity references are not allowed in property lists");
                return std::nullopt;
            default:
                fail(child, "Unexpected element inside a text element");
                return std::nullopt;
            }
        }
        return text;
    }

    Value readValue(xmlNodePtr node, unsigned depth)
    {
        if (depth >= maximumPlistReadDepth) {
            fail(node, "Nesting too deep");
            return {};
        }
        const char* name = reinterpret_cast<const char*>(node->name);
        if (!std::strcmp(name, "dict"))
            return readDictionary(node, depth);
        if (!std::strcmp(name, "array"))
            return readArray(node, depth);
        if (!std::strcmp(name, "true") || !std::strcmp(name, "false")) {
            auto text = textOf(node);
            if (!text)
                return {};
            if (!trimmed(*text).empty()) {
                fail(node, "<true/> and <false/> hold nothing");
                return {};
            }
            return Value(name[0] == 't');
        }
        auto text = textOf(node);
        if (!text)
            return {};
        if (!std::strcmp(name, "string"))
            return String(std::string_view(*text));
        if (!std::strcmp(name, "integer"))
            return readInteger(node, trimmed(*text));
        if (!std::strcmp(name, "real"))
            return readReal(node, trimmed(*text));
        if (!std::strcmp(name, "date")) {
            if (auto date = PropertyListDate::parse(trimmed(*text)))
                return Value(*date);
            fail(node, "Invalid <date>");
            return {};
        }
        if (!std::strcmp(name, "data")) {
            if (auto bytes = decodeBase64(*text))
                return Data::create(std::move(*bytes), m_mutableContainers);
            fail(node, "Invalid Base64 in <data>");
            return {};
        }
        if (!std::strcmp(name, "key"))
            fail(node, "<key> outside a <dict>");
        else
            fail(node, "Unknown element");
        return {};
    }

    Value readInteger(xmlNodePtr node, std::string_view text)
    {
        std::string_view digits = text;
        bool negative = !digits.empty() && digits.front() == '-';
        if (!digits.empty() && (digits.front() == '-' || digits.front() == '+'))
            digits.remove_prefix(1);
        uint64_t magnitude = 0;
        auto result = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
        if (digits.empty() || result.ec != std::errc() || result.ptr != digits.data() + digits.size()
            || magnitude > (negative ? uint64_t(1) << 63 : uint64_t(INT64_MAX))) {
            fail(node, "Invalid <integer>");
            return {};
        }
        int64_t value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
        if (value >= INT32_MIN && value <= INT32_MAX)
            return Value(static_cast<int32_t>(value));
        return Value(value);
    }

    Value readReal(xmlNodePtr node, std::string_view text)
    {
        if (text == "nan")
            return Value(std::nan(""));
        if (text == "+infinity" || text == "infinity" || text == "inf")
            return Value(HUGE_VAL);
        if (text == "-infinity" || text == "-inf")
            return Value(-HUGE_VAL);
        std::string_view number = text;
        if (!number.empty() && number.front() == '+')
            number.remove_prefix(1);
        double value = 0;
        const char* end = number.data() + number.size();
        auto result = std::from_chars(number.data(), end, value);
        bool complete = !number.empty() && result.ptr == end;
        if (complete && result.ec == std::errc::result_out_of_range) {
            // Underflow reads as zero; overflow gives infinity, refused below.
            value = NumberText::parseDouble(number);
        } else if (!complete || result.ec != std::errc()) {
            complete = false;
        }
        if (!complete || !std::isfinite(value)) {
            fail(node, "Invalid <real>");
            return {};
        }
        return Value(value);
    }

    Value readArray(xmlNodePtr node, unsigned depth)
    {
        std::vector<Value> items;
        for (xmlNodePtr child = node->children; child; child = child->next) {
            if (!isElementOrSkippable(child))
                return {};
            if (child->type != XML_ELEMENT_NODE)
                continue;
            Value item = readValue(child, depth + 1);
            if (item.isNil())
                return {};
            items.push_back(std::move(item));
        }
        return Array::create(std::move(items), m_mutableContainers);
    }

    Value readDictionary(xmlNodePtr node, unsigned depth)
    {
        std::vector<Dictionary::Entry> entries;
        Value key;
        for (xmlNodePtr child = node->children; child; child = child->next) {
            if (!isElementOrSkippable(child))
                return {};
            if (child->type != XML_ELEMENT_NODE)
                continue;
            if (key.isNil()) {
                if (!isNamed(child, "key")) {
                    fail(child, "Expected <key> in <dict>");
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
            key = Value();
        }
        if (!key.isNil()) {
            fail(node, "<key> without a value in <dict>");
            return {};
        }
        return Dictionary::create(std::move(entries), m_mutableContainers);
    }

    bool m_mutableContainers;
    String m_error;
};

void ignoreMessage(void*, const char*, ...)
{
}

// libxml2 reports some faults (encoding conversion, I/O) through its generic handler, which prints to
// stderr whatever the parser options say. Our errors travel in the result instead; the handler is
// per thread in libxml2, so it is swapped for the duration of one read.
class QuietGenericErrors {
public:
    QuietGenericErrors() : m_handler(xmlGenericError), m_context(xmlGenericErrorContext)
    {
        xmlSetGenericErrorFunc(nullptr, ignoreMessage);
    }
    ~QuietGenericErrors() { xmlSetGenericErrorFunc(m_context, m_handler); }

private:
    xmlGenericErrorFunc m_handler;
    void* m_context;
};

String parserErrorMessage(xmlParserCtxtPtr parser)
{
    const xmlError* error = xmlCtxtGetLastError(parser);
    if (!error || !error->message)
        return "Malformed XML";
    std::string_view message = trimmed(error->message);
    return format("Malformed XML: %@ (line %d)", { String(message), Value(static_cast<int32_t>(error->line)) });
}

} // namespace

Value XMLPropertyListReader::read(std::string_view bytes, SerializationError* error, Options options)
{
    static std::once_flag initialized;
    std::call_once(initialized, [] { xmlInitParser(); });

    auto fail = [&](String message) {
        SerializationError::report(error, std::move(message));
        return Value();
    };
    if (bytes.empty())
        return fail("Empty input");
    if (bytes.size() > INT_MAX)
        return fail("Input too large");

    QuietGenericErrors quiet;
    std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> parser(xmlNewParserCtxt(), xmlFreeParserCtxt);
    if (!parser)
        return fail("Out of memory");
    ParseState state;
    parser->_private = &state;
    parser->sax->entityDecl = refuseEntityDeclaration;
    // No network, no external DTD or entities, no expansion into the tree, no messages on stderr;
    // libxml2's own depth limit stays on (no XML_PARSE_HUGE).
    int flags = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> document(
        xmlCtxtReadMemory(parser.get(), bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, flags),
        xmlFreeDoc);
    if (state.declaresEntities)
        return fail("Entity declarations are not allowed in property lists");
    if (!document || !parser->wellFormed)
        return fail(parserErrorMessage(parser.get()));

    TreeReader reader(options);
    Value value = reader.readDocument(document.get());
    if (value.isNil())
        return fail(reader.errorMessage());
    return value;
}

Value XMLPropertyListReader::read(const Data& data, SerializationError* error, Options options)
{
    return read(data.asStringView(), error, options);
}

} // namespace Orvex
