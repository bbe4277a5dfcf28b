#pragma once

#include "runtime/String.h"
#include "xml/XMLNode.h"
#include <memory>
#include <string_view>
#include <vector>

namespace Orvex {

// A parsed XML or HTML document: its tree as XMLNodes, XPath 1.0 queries, and each node's markup and
// text as the parser writes them. The parser lives in the XML module (xml/XMLModule.h). Documents come
// from outside: nothing is fetched while parsing, no external entity or DTD is loaded, and nothing is
// printed.
class XMLDocument {
public:
    struct Options {
        bool isHTML { false };
        // Keeps what a damaged document yields rather than refusing it.
        bool recover { false };
        // Leaves out text nodes that hold only whitespace (HTML).
        bool dropBlankText { false };
        // CDATA sections read as text nodes.
        bool cdataAsText { false };
        // Refuses a document that declares an entity, at the declaration, before any expansion.
        bool refuseEntityDeclarations { false };
        // The encoding of a document that names none; null lets the parser guess.
        const char* encoding { nullptr };
        // A document that is only queried needs no tree.
        bool buildTree { true };
        // Takes the references to declared entities out of an XML document, in elements and attributes:
        // their text belongs to no node, as readers that take only text nodes see it, so no text or
        // query expands one entity many times over.
        bool dropEntityReferences { false };
    };
    struct Failure {
        // The parser's own message, empty when it gave none, and the line it names.
        std::string message;
        int line { 0 };
        bool declaresEntities { false };
        // Why no parser could be reached (the module's sentence); null when the parser ran.
        String unavailable;
    };

    // Null when the document is not well-formed (and not recovered), or the module is missing.
    static std::unique_ptr<XMLDocument> parse(std::string_view bytes, const Options&, Failure* = nullptr);
    // Whether documents can be parsed at all; else why not (the module's sentence).
    static bool canParse(String* reason = nullptr);

    XMLDocument() = default;
    XMLDocument(const XMLDocument&) = delete;
    XMLDocument& operator=(const XMLDocument&) = delete;
    virtual ~XMLDocument() = default;

    // The document node, whose children are the root element and what stands beside it; empty when the
    // document was parsed without its tree.
    const XMLNode& tree() const { return m_tree; }
    const XMLNode* rootElement() const;

    // The nodes the query matches, in document order, an element with its children (their own children
    // left out); none for a query that does not compile or does not answer nodes.
    virtual std::vector<XMLNode> search(std::string_view xpath) const = 0;
    // The node as markup, written by the HTML rules in an HTML document.
    virtual std::string markup(const XMLNode&) const = 0;
    // All the text in and below the node (an attribute's value).
    virtual std::string textContent(const XMLNode&) const = 0;

protected:
    XMLNode m_tree;
};

} // namespace Orvex
