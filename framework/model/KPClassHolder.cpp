/*
 * Parses a declared type text once, in the constructor, into a class and a list of known
 * protocols. Equality rests on the text alone, so the same protocols in another order make a
 * different holder.
 */
#include "model/KPClassHolder.h"

#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPClassHolder)

RefPtr<KPClassHolder> KPClassHolder::holderWithString(const String& typeText)
{
    return make<KPClassHolder>(typeText);
}

KPClassHolder::KPClassHolder(const String& typeText) : m_string(typeText)
{
    // A text that does not end in ">" is a plain class name, and the protocols stay absent.
    if (!typeText.endsWith(">")) {
        m_holdingClass = ClassInfo::named(typeText);
        return;
    }
    String protocolPart = typeText;
    if (!typeText.startsWith("<")) {
        int32_t open = typeText.find(u'<');
        size_t classLength = open < 0 ? typeText.length() : static_cast<size_t>(open);
        m_holdingClass = ClassInfo::named(typeText.substring(0, classLength));
        protocolPart = typeText.substring(classLength);
    }
    std::vector<String> protocols;
    std::u16string_view units = protocolPart.view();
    size_t start = 0;
    // Splits at either bracket: "<A><B>" yields A and B, and the empty pieces around the brackets
    // are skipped. Names that are not known protocols are dropped without notice.
    for (size_t i = 0; i <= units.size(); ++i) {
        if (i < units.size() && units[i] != u'<' && units[i] != u'>')
            continue;
        if (i > start) {
            String name(units.substr(start, i - start));
            if (Protocols::isKnown(name))
                protocols.push_back(std::move(name));
        }
        start = i + 1;
    }
    m_holdingProtocols = std::move(protocols);
}

bool KPClassHolder::isEqual(const Object& other) const
{
    if (this == &other)
        return true;
    if (!other.isMemberOf(staticClass()))
        return false;
    return isEqualToHolder(static_cast<const KPClassHolder&>(other));
}

bool KPClassHolder::isEqualToHolder(const KPClassHolder& other) const
{
    return m_string == other.m_string;
}
