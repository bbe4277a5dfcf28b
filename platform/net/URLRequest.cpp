#include "net/URLRequest.h"

namespace Orvex {

String URLRequest::valueForHTTPHeaderField(const String& field) const
{
    String result;
    for (const auto& [name, value] : m_headerFields) {
        if (name.equalsIgnoringCase(field))
            result = result.isNull() ? value : result + "," + value;
    }
    return result;
}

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
