#pragma once

#include "location/GeoCoordinate.h"
#include "runtime/Dictionary.h"

namespace Orvex {

// What reverse geocoding found at a point ("CLPlacemark"). The address dictionary uses the
// platform's address-book keys: "Street", "City", "State", "ZIP", "Country", "CountryCode".
class Placemark final : public Object {
    ORVEX_OBJECT(Placemark, Object)
public:
    static RefPtr<Placemark> create(GeoCoordinate, RefPtr<Dictionary> addressDictionary, const String& name = {});
    Placemark() = default;

    GeoCoordinate coordinate() const { return m_coordinate; }
    const String& name() const { return m_name; }
    // A copy that the caller may keep.
    RefPtr<Dictionary> addressDictionary() const;

    String thoroughfare() const { return text("Street"); }
    String locality() const { return text("City"); }
    String administrativeArea() const { return text("State"); }
    String postalCode() const { return text("ZIP"); }
    String country() const { return text("Country"); }
    String isoCountryCode() const { return text("CountryCode"); }

private:
    String text(const char* key) const;

    GeoCoordinate m_coordinate;
    String m_name;
    RefPtr<Dictionary> m_addressDictionary;
};

} // namespace Orvex
