// The XML module: the one place that speaks to libxml2 (xml/XMLModule.h).
#include "xml/XMLModule.h"

#include <climits>
#include <vector>
#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xpath.h>
#include <mutex>

namespace Orvex {

namespace {

// Deeper than any real document (libxml2 stops XML at 256 levels); below it the tree is left out
// rather than exhausting the stack.
constexpr int maximumTreeDepth = 1024;

std::string libxmlText(const xmlChar* text)
{
    return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

std::string libxmlOwnedText(xmlChar* text)
{
    std::string result = libxmlText(text);
    xmlFree(text);
    return result;
}

void ignoreMessage(void*, const char*, ...)
{
}

void ignoreStructuredError(void*, xmlErrorPtr)
{
}

// libxml2 reports some faults (encoding conversion, I/O, XPath) through its generic handler, which prints
// to stderr whatever the parser options say. Failures travel in results instead; the handler is per
// thread in libxml2, so it is swapped for the duration of one call.
class QuietGenericErrors {
public:
    QuietGenericErrors() : m_handler(xmlGenericError), m_context(xmlGenericErrorContext)
    {
        xmlSetGenericErrorFunc(nullptr, ignoreMessage);
    }
    ~QuietGenericErrors() { xmlSetGenericErrorFunc(m_context, m_handler); }
    QuietGenericErrors(const QuietGenericErrors&) = delete;
    QuietGenericErrors& operator=(const QuietGenericErrors&) = delete;

private:
    xmlGenericErrorFunc m_handler;
    void* m_context;
};

struct EntityRefusal {
    bool declaresEntities { false };
};

void refuseEntityDeclaration(void* context, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*)
{
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    static_cast<EntityRefusal*>(parser->_private)->declaresEntities = true;
    xmlStopParser(parser);
}

XMLNode::Kind kindOf(xmlElementType type)
{
    switch (type) {
    case XML_ELEMENT_NODE:
        return XMLNode::Kind::Element;
    case XML_ATTRIBUTE_NODE:
        return XMLNode::Kind::Attribute;
    case XML_TEXT_NODE:
        return XMLNode::Kind::Text;
    case XML_CDATA_SECTION_NODE:
        return XMLNode::Kind::CDATA;
    case XML_ENTITY_REF_NODE:
        return XMLNode::Kind::EntityReference;
    case XML_PI_NODE:
        return XMLNode::Kind::ProcessingInstruction;
    case XML_COMMENT_NODE:
        return XMLNode::Kind::Comment;
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
        return XMLNode::Kind::Document;
    default:
        return XMLNode::Kind::Other;
    }
}

class LibxmlDocument final : public XMLDocument {
public:
    LibxmlDocument(xmlDocPtr document, bool isHTML, bool buildTree) : m_document(document), m_isHTML(isHTML)
    {
        if (buildTree)
            fill(m_tree, reinterpret_cast<xmlNodePtr>(document), maximumTreeDepth, true, false);
    }
    ~LibxmlDocument() override { xmlFreeDoc(m_document); }

    std::vector<XMLNode> search(std::string_view xpath) const override
    {
        std::vector<XMLNode> found;
        if (xpath.empty())
            return found;
        QuietGenericErrors quiet;
        std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> context(
            xmlXPathNewContext(m_document), xmlXPathFreeContext);
        if (!context)
            return found;
        // A query that does not compile is the caller's to report, not the library's to print.
        context->error = ignoreStructuredError;
        std::string query(xpath);
        std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> result(
            xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(query.c_str()), context.get()), xmlXPathFreeObject);
        if (!result || result->type != XPATH_NODESET || !result->nodesetval)
            return found;
        xmlNodeSetPtr nodes = result->nodesetval;
        found.resize(static_cast<size_t>(nodes->nodeNr));
        for (int index = 0; index < nodes->nodeNr; ++index)
            fill(found[static_cast<size_t>(index)], nodes->nodeTab[index], 1, false, false);
        return found;
    }

    std::string markup(const XMLNode& node) const override
    {
        if (!node.native)
            return {};
        std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> buffer(xmlBufferCreate(), xmlBufferFree);
        if (!buffer)
            return {};
        auto* native = static_cast<xmlNodePtr>(const_cast<void*>(node.native));
        if (m_isHTML)
            htmlNodeDump(buffer.get(), m_document, native);
        else
            xmlNodeDump(buffer.get(), m_document, native, 0, 0);
        return libxmlText(xmlBufferContent(buffer.get()));
    }

    std::string textContent(const XMLNode& node) const override
    {
        if (!node.native)
            return node.text;
        return libxmlOwnedText(xmlNodeGetContent(static_cast<const xmlNode*>(node.native)));
    }

private:
    // The node and `levels` levels of children below it; an XML element's base when it or an ancestor
    // names one.
    void fill(XMLNode& out, xmlNodePtr node, int levels, bool withBase, bool inheritsBase) const
    {
        if (node->type == XML_NAMESPACE_DECL) {
            // A query's namespace nodes are copies that die with its result: their URI, and no native node.
            auto* space = reinterpret_cast<xmlNsPtr>(node);
            out.name = out.text = libxmlText(space->href);
            return;
        }
        out.kind = kindOf(node->type);
        out.native = node;
        out.name = libxmlText(node->name);
        switch (out.kind) {
        case XMLNode::Kind::Element:
            if (node->ns)
                out.namespaceURI = libxmlText(node->ns->href);
            for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next) {
                out.attributes.push_back({ libxmlText(attribute->name),
                    attribute->ns ? libxmlText(attribute->ns->href) : std::string(),
                    libxmlOwnedText(xmlNodeListGetString(m_document, attribute->children, 1)) });
            }
            if (withBase && !m_isHTML) {
                inheritsBase = inheritsBase || xmlHasNsProp(node, reinterpret_cast<const xmlChar*>("base"), XML_XML_NAMESPACE);
                if (inheritsBase)
                    out.base = libxmlOwnedText(xmlNodeGetBase(m_document, node));
            }
            break;
        case XMLNode::Kind::Attribute:
            out.text = libxmlOwnedText(xmlNodeListGetString(m_document, node->children, 1));
            if (node->ns)
                out.namespaceURI = libxmlText(node->ns->href);
            return;
        case XMLNode::Kind::Text:
        case XMLNode::Kind::CDATA:
        case XMLNode::Kind::Comment:
        case XMLNode::Kind::ProcessingInstruction:
            out.text = libxmlText(node->content);
            break;
        default:
            break;
        }
        if (out.kind != XMLNode::Kind::Document)
            out.line = xmlGetLineNo(node);
        // An entity reference's children are the entity's own, shared by every reference.
        if (levels <= 0 || (out.kind != XMLNode::Kind::Element && out.kind != XMLNode::Kind::Document))
            return;
        for (xmlNodePtr child = node->children; child; child = child->next) {
            out.children.emplace_back();
            fill(out.children.back(), child, levels - 1, withBase, inheritsBase);
        }
    }

    xmlDocPtr m_document;
    bool m_isHTML;
};

// Unlinks every entity reference below the node, in attribute values too, without recursion: a
// reference's children are the entity's own, shared with its declaration, and stay with it.
void dropEntityReferences(xmlNodePtr root)
{
    std::vector<xmlNodePtr> pending { root };
    std::vector<xmlNodePtr> dropped;
    while (!pending.empty()) {
        xmlNodePtr node = pending.back();
        pending.pop_back();
        if (node->type == XML_ELEMENT_NODE) {
            for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next)
                pending.push_back(reinterpret_cast<xmlNodePtr>(attribute));
        }
        if (node->type == XML_ENTITY_REF_NODE) {
            dropped.push_back(node);
            continue;
        }
        if (node->type == XML_DTD_NODE || node->type == XML_ENTITY_DECL)
            continue;
        for (xmlNodePtr child = node->children; child; child = child->next)
            pending.push_back(child);
    }
    for (xmlNodePtr node : dropped) {
        xmlUnlinkNode(node);
        xmlFreeNode(node);
    }
}

void describeFailure(xmlParserCtxtPtr parser, XMLDocument::Failure* failure)
{
    if (!failure)
        return;
    const xmlError* error = parser ? xmlCtxtGetLastError(parser) : nullptr;
    if (error && error->message) {
        failure->message = error->message;
        failure->line = error->line;
    }
}

std::unique_ptr<XMLDocument> parseDocument(
    std::string_view bytes, const XMLDocument::Options& options, XMLDocument::Failure* failure)
{
    static std::once_flag initialized;
    std::call_once(initialized, [] { xmlInitParser(); });
    if (bytes.empty() || bytes.size() > static_cast<size_t>(INT_MAX))
        return nullptr;
    int length = static_cast<int>(bytes.size());
    QuietGenericErrors quiet;
    xmlDocPtr document = nullptr;
    if (options.isHTML) {
        int flags = HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING;
        if (options.recover)
            flags |= HTML_PARSE_RECOVER;
        if (options.dropBlankText)
            flags |= HTML_PARSE_NOBLANKS;
        document = htmlReadMemory(bytes.data(), length, nullptr, options.encoding, flags);
    } else {
        std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> parser(xmlNewParserCtxt(), xmlFreeParserCtxt);
        if (!parser)
            return nullptr;
        EntityRefusal refusal;
        if (options.refuseEntityDeclarations) {
            parser->_private = &refusal;
            parser->sax->entityDecl = refuseEntityDeclaration;
        }
        // No network, no external DTD or entities, no expansion into the tree, no messages on stderr;
        // libxml2's own depth limit stays on (no XML_PARSE_HUGE).
        int flags = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
        if (options.recover)
            flags |= XML_PARSE_RECOVER;
        if (options.cdataAsText)
            flags |= XML_PARSE_NOCDATA;
        document = xmlCtxtReadMemory(parser.get(), bytes.data(), length, nullptr, options.encoding, flags);
        if (refusal.declaresEntities) {
            xmlFreeDoc(document);
            if (failure)
                failure->declaresEntities = true;
            return nullptr;
        }
        if (document && !parser->wellFormed && !options.recover) {
            xmlFreeDoc(document);
            document = nullptr;
        }
        if (!document)
            describeFailure(parser.get(), failure);
        if (document && options.dropEntityReferences)
            dropEntityReferences(reinterpret_cast<xmlNodePtr>(document));
    }
    if (!document)
        return nullptr;
    return std::make_unique<LibxmlDocument>(document, options.isHTML, options.buildTree);
}

} // namespace

} // namespace Orvex

extern "C" __attribute__((visibility("default"))) const Orvex::XMLModule* orvexXMLModule()
{
    static const Orvex::XMLModule module { Orvex::XMLModule::description.version, Orvex::parseDocument };
    return &module;
}
