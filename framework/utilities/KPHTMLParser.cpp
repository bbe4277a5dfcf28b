#include "utilities/KPHTMLParser.h"

#include "runtime/Dictionary.h"
#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

using namespace Orvex;

struct KPHTMLParser::Document {
    explicit Document(xmlDocPtr parsed)
        : document(parsed)
    {
    }
    ~Document() { xmlFreeDoc(document); }
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    xmlDocPtr document;
};

namespace {

String htmlQueryText(const xmlChar* text)
{
    return text ? String(std::string_view(reinterpret_cast<const char*>(text))) : String();
}

String htmlQueryContent(xmlNodePtr node)
{
    xmlChar* content = xmlNodeGetContent(node);
    String text = htmlQueryText(content);
    xmlFree(content);
    return text;
}

String htmlQueryRaw(xmlDocPtr document, xmlNodePtr node, bool isXML)
{
    xmlBufferPtr buffer = xmlBufferCreate();
    if (!buffer)
        return {};
    if (isXML)
        xmlNodeDump(buffer, document, node, 0, 0);
    else
        htmlNodeDump(buffer, document, node);
    String raw = htmlQueryText(xmlBufferContent(buffer));
    xmlBufferFree(buffer);
    return raw;
}

RefPtr<KPHTMLElement> htmlQueryElement(xmlDocPtr document, xmlNodePtr node, bool isXML, bool withChildren)
{
    auto element = Orvex::make<KPHTMLElement>();
    bool isText = node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE;
    element->setTagName(isText ? String("text") : htmlQueryText(node->name));
    element->setRaw(isText ? htmlQueryContent(node) : htmlQueryRaw(document, node, isXML));
    element->setContent(htmlQueryContent(node));
    if (node->type == XML_ELEMENT_NODE) {
        auto attributes = Dictionary::create();
        for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next) {
            xmlChar* value = xmlNodeListGetString(document, attribute->children, 1);
            attributes->set(htmlQueryText(attribute->name), Value(htmlQueryText(value)));
            xmlFree(value);
        }
        element->setAttributes(attributes);
        if (withChildren) {
            auto children = Array::create();
            for (xmlNodePtr child = node->children; child; child = child->next) {
                if (child->type == XML_ELEMENT_NODE || child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE)
                    children->append(Value(htmlQueryElement(document, child, isXML, false)));
            }
            element->setChildren(children);
        }
    }
    return element;
}

// XPath errors (a query that does not compile) are the caller's to report, not the library's to print.
void htmlQuerySilence(void*, xmlErrorPtr) { }

} // namespace

KPHTMLParser::KPHTMLParser(std::string_view bytes, bool isXML) : m_isXML(isXML)
{
    if (bytes.empty() || bytes.size() > static_cast<size_t>(INT32_MAX))
        return;
    int length = static_cast<int>(bytes.size());
    xmlDocPtr document;
    if (isXML) {
        document = xmlReadMemory(bytes.data(), length, nullptr, nullptr,
            XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA | XML_PARSE_RECOVER);
    } else {
        document = htmlReadMemory(bytes.data(), length, nullptr, nullptr,
            HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_RECOVER | HTML_PARSE_NOBLANKS);
    }
    if (document)
        m_document = std::make_unique<Document>(document);
}

KPHTMLParser::~KPHTMLParser() = default;

std::vector<RefPtr<KPHTMLElement>> KPHTMLParser::search(const String& xpath) const
{
    std::vector<RefPtr<KPHTMLElement>> elements;
    if (!m_document || xpath.isEmpty())
        return elements;
    xmlXPathContextPtr context = xmlXPathNewContext(m_document->document);
    if (!context)
        return elements;
    context->error = htmlQuerySilence;
    std::string query = xpath.utf8();
    xmlXPathObjectPtr result = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(query.c_str()), context);
    if (result && result->type == XPATH_NODESET && result->nodesetval) {
        xmlNodeSetPtr nodes = result->nodesetval;
        elements.reserve(static_cast<size_t>(nodes->nodeNr));
        for (int i = 0; i < nodes->nodeNr; ++i)
            elements.push_back(htmlQueryElement(m_document->document, nodes->nodeTab[i], m_isXML, true));
    }
    xmlXPathFreeObject(result);
    xmlXPathFreeContext(context);
    return elements;
}
