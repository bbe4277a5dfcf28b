/*
 * Answers attribute, text and inner markup lookups on an element whose fields were filled
 * beforehand. Text comes from the direct children first, and inner markup is cut from the raw
 * string without parsing it again.
 */
#include "utilities/KPHTMLElement.h"

#include "runtime/ClassBuilder.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPHTMLElement,
    b.property<&KPHTMLElement::raw>("raw");
    b.property<&KPHTMLElement::tagName>("tagName");
    b.property<&KPHTMLElement::content>("content");
    b.property<&KPHTMLElement::attributes>("attributes");
    b.property<&KPHTMLElement::children>("children");
    b.property<&KPHTMLElement::text>("text");
    b.property<&KPHTMLElement::innerHTML>("innerHTML"))
// clang-format on

Value KPHTMLElement::objectForKey(const String& attribute) const
{
    return m_attributes ? m_attributes->get(attribute) : Value();
}

bool KPHTMLElement::isTextNode() const
{
    return m_tagName == "text";
}

RefPtr<KPHTMLElement> KPHTMLElement::firstTextChild() const
{
    if (!m_children)
        return nullptr;
    for (const Value& child : m_children->items()) {
        if (auto* element = child.as<KPHTMLElement>(); element && element->isTextNode())
            return element;
    }
    return nullptr;
}

String KPHTMLElement::text() const
{
    // Only the first direct text node counts: for "<p>a<b>c</b>d</p>" with its children set this
    // gives "a", while without children it falls back to the element's content.
    if (auto child = firstTextChild())
        return child->content();
    return m_content;
}

String KPHTMLElement::innerHTML() const
{
    // Text has no tags of its own to cut, and a ">" in it would be mistaken for the end of one.
    if (isTextNode() || m_tagName.isEmpty())
        return m_raw;
    return innerHTMLOfMarkup(m_raw);
}

String KPHTMLElement::innerHTMLOfMarkup(const String& markup)
{
    std::u16string_view inner = markup.view();
    if (size_t open = inner.find(u'>'); open != std::u16string_view::npos)
        inner.remove_prefix(open + 1);
    // Searching from the end keeps nested closing tags: "<p>a<b>c</b></p>" is now "a<b>c</b></p>"
    // and becomes "a<b>c</b>".
    if (size_t close = inner.rfind(u"</"); close != std::u16string_view::npos)
        inner = inner.substr(0, close);
    return String(inner);
}
