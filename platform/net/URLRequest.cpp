/*
 * Keeps a request's header fields as a list of name and value pairs, in the order added, with
 * names compared regardless of case.
 */
#include "net/URLRequest.h"

namespace Orvex {

bool URLRequest::isToken(const String& text)
{
    if (text.isEmpty())
        return false;
    for (char16_t c : text.view()) {
        bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letterOrDigit && std::u16string_view(u"!#$%&'*+-.^_`|~").find(c) == std::u16string_view::npos)
            return false;
    }
    return true;
}

// Joins repeated fields in list order, "a" and "b" giving "a,b"; null when none matches.
String URLRequest::valueForHTTPHeaderField(const String& field) const
{
    String result;
    for (const auto& [name, value] : m_headerFields) {
        if (name.equalsIgnoringCase(field))
            result = result.isNull() ? value : result + "," + value;
    }
    return result;
}

// Replaces every field of that name, whereas addValue keeps them; a null value just removes them.
void URLRequest::setValue(const String& value, const String& field)
{
    std::erase_if(m_headerFields, [&](const auto& entry) { return entry.first.equalsIgnoringCase(field); });
    if (!value.isNull())
        m_headerFields.emplace_back(field, value);
}

void URLRequest::addValue(const String& value, const String& field)
{
    if (!value.isNull())
        m_headerFields.emplace_back(field, value);
}

} // namespace Orvex
