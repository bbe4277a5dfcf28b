/*
 * Builds placemarks from a coordinate, a name and an address dictionary, and exposes them as
 * properties of "CLPlacemark". The dictionary is copied on the way in and on the way out, and the
 * separate address properties are read from the stored copy by key.
 */
#include "location/Placemark.h"

#include "runtime/ClassBuilder.h"

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(
    Placemark, "CLPlacemark", b.property<&Placemark::name>("name");
    b.property<&Placemark::addressDictionary>("addressDictionary");
    b.property<&Placemark::thoroughfare>("thoroughfare"); b.property<&Placemark::locality>("locality");
    b.property<&Placemark::administrativeArea>("administrativeArea"); b.property<&Placemark::postalCode>("postalCode");
    b.property<&Placemark::country>("country"); b.property<&Placemark::isoCountryCode>("ISOcountryCode"))

RefPtr<Placemark> Placemark::create(GeoCoordinate coordinate, RefPtr<Dictionary> addressDictionary, const String& name)
{
    auto placemark = make<Placemark>();
    placemark->m_coordinate = coordinate;
    placemark->m_addressDictionary = addressDictionary ? addressDictionary->copy() : Dictionary::create(false);
    placemark->m_name = name;
    return placemark;
}

RefPtr<Dictionary> Placemark::addressDictionary() const
{
    return m_addressDictionary ? m_addressDictionary->copy() : Dictionary::create(false);
}

String Placemark::text(const char* key) const
{
    // A placemark made with the default constructor has no dictionary yet.
    if (!m_addressDictionary)
        return {};
    Value value = m_addressDictionary->get(key);
    // A value of another type, such as a number under "ZIP", reads as a default String.
    return value.isString() ? value.string() : String();
}

} // namespace Orvex
