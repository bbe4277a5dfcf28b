#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Orvex {

// A node of a parsed XML or HTML document (XMLDocument), as plain data: what a reader walks without
// reaching into the parser.
struct XMLNode {
    enum class Kind : uint8_t {
        Element,
        Attribute,
        Text,
        CDATA,
        EntityReference,
        ProcessingInstruction,
        Comment,
        Document,
        Other,
    };
    struct Attribute {
        std::string name;
        std::string namespaceURI;
        // Entity and character references resolved.
        std::string value;
    };

    Kind kind { Kind::Other };
    // The local name of an element or attribute, the target of an instruction, the name of an entity
    // reference, "text" or "comment" for those.
    std::string name;
    std::string namespaceURI;
    // The own text of a text node, CDATA section, comment or instruction; an attribute's value.
    std::string text;
    // For an element of an XML document: its xml:base combined with its ancestors', empty without one.
    std::string base;
    long line { 0 };
    std::vector<Attribute> attributes;
    std::vector<XMLNode> children;
    // The parser's node, through which the document answers markup and text; valid while it lives.
    const void* native { nullptr };

    bool isElement(std::string_view localName) const { return kind == Kind::Element && name == localName; }
    // The value of the first attribute of that local name, whatever its namespace; null without one.
    const std::string* attribute(std::string_view localName) const
    {
        for (const Attribute& each : attributes) {
            if (each.name == localName)
                return &each.value;
        }
        return nullptr;
    }
};

} // namespace Orvex
