/*
 * Parses bytes once in the constructor, then runs XPath queries against the kept document and
 * copies each matched node into a KPHTMLElement. Failed or refused parsing leaves no document, and
 * every search then answers an empty list.
 */
#include "utilities/KPHTMLParser.h"

#include "runtime/Dictionary.h"
#include "xml/XMLDocument.h"

using namespace Orvex;

// Defined here so that the header needs no XML types; the destructor is defaulted in this file
// because it needs this complete type.
struct KPHTMLParser::Document {
    std::unique_ptr<XMLDocument> parsed;
};

namespace {

bool isHTMLQueryText(const XMLNode& node)
{
    return node.kind == XMLNode::Kind::Text || node.kind == XMLNode::Kind::CDATA;
}

RefPtr<KPHTMLElement> htmlQueryElement(const XMLDocument& document, const XMLNode& node, bool withChildren)
{
    auto element = Orvex::make<KPHTMLElement>();
    bool isText = isHTMLQueryText(node);
    String content(document.textContent(node));
    element->setTagName(isText ? String("text") : String(node.name));
    // Text nodes carry their text content as raw too, not their markup.
    element->setRaw(isText ? content : String(document.markup(node)));
    element->setContent(content);
    if (node.kind == XMLNode::Kind::Element) {
        auto attributes = Dictionary::create();
        for (const XMLNode::Attribute& attribute : node.attributes)
            attributes->set(String(attribute.name), Value(String(attribute.value)));
        element->setAttributes(attributes);
        // Children are built one level deep. A child element gets attributes and content but a
        // null child list, so its `text()` answers its whole content.
        if (withChildren) {
            auto children = Array::create();
            for (const XMLNode& child : node.children) {
                // Other node kinds, such as comments, are left out of the child list.
                if (child.kind == XMLNode::Kind::Element || isHTMLQueryText(child))
                    children->append(Value(htmlQueryElement(document, child, false)));
            }
            element->setChildren(children);
        }
    }
    return element;
}

} // namespace

KPHTMLParser::KPHTMLParser(std::string_view bytes, bool isXML)
{
    // Empty input and input longer than INT32_MAX bytes are never handed to the parser; the object
    // just stays invalid.
    if (bytes.empty() || bytes.size() > static_cast<size_t>(INT32_MAX))
        return;
    XMLDocument::Options options;
    options.isHTML = !isXML;
    options.recover = true;
    options.cdataAsText = isXML;
    // Blank text is dropped for HTML only, so in XML whitespace between tags can appear as text
    // children.
    options.dropBlankText = !isXML;
    options.buildTree = false;
    // Queries take the text of each match: an entity used many times would be expanded each time.
    options.dropEntityReferences = true;
    if (auto parsed = XMLDocument::parse(bytes, options))
        m_document = std::make_unique<Document>(Document { std::move(parsed) });
}

KPHTMLParser::~KPHTMLParser() = default;

std::vector<RefPtr<KPHTMLElement>> KPHTMLParser::search(const String& xpath) const
{
    std::vector<RefPtr<KPHTMLElement>> elements;
    if (!m_document || xpath.isEmpty())
        return elements;
    std::vector<XMLNode> nodes = m_document->parsed->search(xpath.utf8());
    elements.reserve(nodes.size());
    for (const XMLNode& node : nodes)
        elements.push_back(htmlQueryElement(*m_document->parsed, node, true));
    return elements;
}
