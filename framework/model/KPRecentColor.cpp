/*
 * Makes, compares, hashes and stores a colour with its time of use. Equality and hash rest on the
 * same field, so a lookup by colour finds an entry whatever time it carries.
 */
#include "model/KPRecentColor.h"

#include "model/KPSerializer.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPRecentColor, b.property<&KPRecentColor::timestamp, &KPRecentColor::setTimestamp>("timestamp");
                   b.property<&KPRecentColor::color, &KPRecentColor::setColor>("color");
                   b.conforms(KPSerializableProtocols::serializable))

RefPtr<KPRecentColor> KPRecentColor::colorWithColor(RefPtr<Color> color, Date timestamp)
{
    return make<KPRecentColor>(std::move(color), timestamp);
}

bool KPRecentColor::isEqual(const Object& other) const
{
    auto* entry = dynamic_cast<const KPRecentColor*>(&other);
    return entry && &classInfo() == &entry->classInfo() && isEqualToColor(*entry);
}

bool KPRecentColor::isEqualToColor(const KPRecentColor& other) const
{
    // Settles the same colour object and the case of two missing colours. After this, one missing
    // colour means the entries differ.
    if (m_color == other.m_color)
        return true;
    return m_color && other.m_color && m_color->isEqual(*other.m_color);
}

size_t KPRecentColor::hash() const
{
    // Entries without a colour are equal to each other, so they must share one hash.
    return m_color ? m_color->hash() : 0;
}

RefPtr<Dictionary> KPRecentColor::store(const Value&) const
{
    auto record = Dictionary::create();
    record->set("$class$", className());
    record->set("timestamp", KPSerializer::objectForDateValue(m_timestamp));
    record->set("color", KPSerializer::objectForColorValue(m_color.get()));
    return record;
}

RefPtr<Object> KPRecentColor::clone() const
{
    // The new entry refers to the same colour object; the colour itself is not cloned.
    return make<KPRecentColor>(m_color, m_timestamp);
}
