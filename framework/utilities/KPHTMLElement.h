#pragma once

#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "runtime/Object.h"

// An element of the HTML query layer (the pages parsed by the XML module and queried with XPath): its tag
// name, attributes, raw HTML, child elements and text content. The web tasks fill it; viewers and
// tasks read it. A text node is an element whose tag name is "text" and whose content is its text.
class KPHTMLElement final : public Orvex::Object {
    ORVEX_OBJECT(KPHTMLElement, Orvex::Object)
public:
    KPHTMLElement() = default;

    const Orvex::String& raw() const { return m_raw; }
    void setRaw(Orvex::String raw) { m_raw = std::move(raw); }
    const Orvex::String& tagName() const { return m_tagName; }
    void setTagName(Orvex::String name) { m_tagName = std::move(name); }
    // The node's own text content (text nodes, or an element's whole text).
    const Orvex::String& content() const { return m_content; }
    void setContent(Orvex::String content) { m_content = std::move(content); }
    Orvex::RefPtr<Orvex::Dictionary> attributes() const { return m_attributes; }
    void setAttributes(Orvex::RefPtr<Orvex::Dictionary> attributes) { m_attributes = std::move(attributes); }
    // Child nodes, text nodes included, in document order.
    Orvex::RefPtr<Orvex::Array> children() const { return m_children; }
    void setChildren(Orvex::RefPtr<Orvex::Array> children) { m_children = std::move(children); }

    Orvex::Value objectForKey(const Orvex::String& attribute) const;
    bool isTextNode() const;
    // The first child that is a text node, null without one.
    Orvex::RefPtr<KPHTMLElement> firstTextChild() const;
    // The content of the first text child, else the element's own content.
    Orvex::String text() const;
    // The raw HTML without the element's own opening and closing tags: everything up to the first ">"
    // and from the last "</" on are cut, each only where it is found; a text node's text as it is.
    Orvex::String innerHTML() const;
    static Orvex::String innerHTMLOfMarkup(const Orvex::String& markup);

    Orvex::String description() const override { return m_raw.isEmpty() ? m_tagName : m_raw; }

private:
    Orvex::String m_raw;
    Orvex::String m_tagName;
    Orvex::String m_content;
    Orvex::RefPtr<Orvex::Dictionary> m_attributes;
    Orvex::RefPtr<Orvex::Array> m_children;
};
