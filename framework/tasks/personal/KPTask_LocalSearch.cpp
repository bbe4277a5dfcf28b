#include "tasks/personal/KPTask_LocalSearch.h"

#include "runtime/Clock.h"
#include "runtime/Dictionary.h"
#include "utilities/KPAddress.h"
#include "utilities/KPLocation.h"

using namespace Orvex;

RefPtr<Array> KPTask_LocalSearch::convertMapItemsToLocations(const Array& mapItems)
{
    auto locations = Array::create();
    for (const Value& item : mapItems.items()) {
        auto* fields = item.asDictionary();
        if (!fields)
            continue;
        Value latitude = fields->get("latitude");
        Value longitude = fields->get("longitude");
        if (!latitude.isNumber() || !longitude.isNumber())
            continue;
        auto location = KPLocation::locationWithLatitude(latitude.doubleValue(), longitude.doubleValue(), Value(Clock::now()), 0);
        if (Value name = fields->get("name"); name.isString())
            location->setName(name.string());
        if (Value phone = fields->get("phone"); phone.isString())
            location->setPhone(phone.string());
        auto part = [&](const char* key) {
            Value value = fields->get(key);
            return value.isString() ? value.string() : String();
        };
        String street = part("thoroughfare");
        String city = part("locality");
        if (!street.isEmpty() || !city.isEmpty())
            location->setAddress(KPAddress::addressWithLabel(String(), street, city, part("administrativeArea"), part("postalCode"), part("country")));
        locations->append(Value(location));
    }
    return locations;
}
