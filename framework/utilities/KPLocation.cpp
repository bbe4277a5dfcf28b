/*
 * A place as a value: a point with its name, phone, URL, address, time zone and free-form
 * settings, built from loose values, "latitude,longitude" text or image metadata, and stored or
 * cloned as a whole. The arrive and leave flags and the radius have no fields of their own; their
 * accessors all go through the custom data, which is made on first use. obtainAddress works
 * asynchronously: the geocoder's answer sets the address under a lock, and a notification then
 * follows on the main thread. Code here therefore reads the address through address(), which takes
 * that lock, and not from the field.
 */
#include "utilities/KPLocation.h"

#include "location/GeoCoordinate.h"
#include "location/ReverseGeocoder.h"
#include "loop/RunLoop.h"
#include "model/KPSerializer.h"
#include "net/URL.h"
#include "notify/NotificationCenter.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include "time/TimeZone.h"
#include "utilities/KPAddress.h"
#include "utilities/KPDate.h"
#include "utilities/NSStringExtended.h"
#include <cmath>
#include <cstdlib>
#include <optional>

using namespace Orvex;

// These name entries inside the custom data, which is stored with the location, so settings
// already stored under a key are no longer found once it is renamed.
const char* const LOCATION_PROP_NOTIFY_WHEN_ARRIVE = "notifyWhenArrive";
const char* const LOCATION_PROP_NOTIFY_WHEN_LEAVE = "notifyWhenLeave";
const char* const LOCATION_PROP_RADIUS = "radius";

// clang-format off
ORVEX_DEFINE_CLASS(KPLocation,
    b.property<&KPLocation::latitude, &KPLocation::setLatitude>("latitude");
    b.property<&KPLocation::longitude, &KPLocation::setLongitude>("longitude");
    b.property<&KPLocation::timestamp, &KPLocation::setTimestamp>("timestamp", "@\"NSDate\"");
    b.property<&KPLocation::address, &KPLocation::setAddress>("address");
    b.property<&KPLocation::speed, &KPLocation::setSpeed>("speed");
    b.property<&KPLocation::name, &KPLocation::setName>("name");
    b.property<&KPLocation::phone, &KPLocation::setPhone>("phone");
    b.property<&KPLocation::url, &KPLocation::setUrl>("url");
    b.property<&KPLocation::customData, &KPLocation::setCustomData>("customData");
    b.property<&KPLocation::notifyWhenArrive, &KPLocation::setNotifyWhenArrive>("notifyWhenArrive");
    b.property<&KPLocation::notifyWhenLeave, &KPLocation::setNotifyWhenLeave>("notifyWhenLeave");
    b.property<&KPLocation::radius, &KPLocation::setRadius>("radius");
    b.property<&KPLocation::timeZoneSeconds, &KPLocation::setTimeZoneSeconds>("timeZoneSeconds");
    b.property<&KPLocation::timeZoneAbbreviation, &KPLocation::setTimeZoneAbbreviation>("timeZoneAbbreviation");
    b.property<&KPLocation::timeZoneName, &KPLocation::setTimeZoneName>("timeZoneName");
    b.property<&KPLocation::timeZone, &KPLocation::setTimeZone>("timeZone");
    b.property<&KPLocation::handleChangeInBackground, &KPLocation::setHandleChangeInBackground>("handleChangeInBackground");
    b.conforms(KPSerializableProtocols::serializable))
// clang-format on

namespace {

// Reading, clearing and updating the metadata share this key, so a point written by
// updateGpsMetadata is found again by locationForMetadata.
constexpr const char* gpsKey = "{GPS}";
constexpr double retryDelaySeconds = 30;
// Counts the retries, not the requests: with 2, a location whose requests keep failing is asked
// for three times in total.
constexpr int32_t retriesAfterFailure = 2;

// Parses strictly and gives null for whatever is not one plausible point. "48.2,16.4" makes a
// location stamped with the current time and speed 0, "91,16.4" fails the range check, and
// "48.2,16.4,7" fails because it splits into three parts.
RefPtr<KPLocation> locationForText(const String& text)
{
    auto parts = text.split(",");
    if (parts.size() != 2)
        return nullptr;
    auto latitude = NSStringExtended::leadingNumber(parts[0]);
    auto longitude = NSStringExtended::leadingNumber(parts[1]);
    if (!latitude || !longitude)
        return nullptr;
    if (std::fabs(*latitude) > 90 || std::fabs(*longitude) > 180)
        return nullptr;
    // 0,0 is what a missing fix reads as, not a place anyone means.
    if (*latitude == 0 && *longitude == 0)
        return nullptr;
    return KPLocation::locationWithLatitude(*latitude, *longitude, Date::now(), 0);
}

// "+0.0" so that the two zeros, which compare equal, hash alike too.
size_t hashOf(double value)
{
    // Adding +0.0 turns -0.0 into 0.0 and leaves other numbers as they are.
    return std::hash<double>()(value + 0.0);
}

} // namespace

KPLocation::KPLocation() = default;

KPLocation::KPLocation(double latitude, double longitude, Value timestamp, double speed)
    : m_latitude(latitude)
    , m_longitude(longitude)
    , m_speed(speed)
{
    // Goes through the setter, so that a timestamp given here is converted or dropped by the same
    // rules as one set later.
    setTimestamp(std::move(timestamp));
}

KPLocation::~KPLocation() = default;

RefPtr<KPLocation> KPLocation::locationWithLatitude(double latitude, double longitude, Value timestamp, double speed)
{
    return make<KPLocation>(latitude, longitude, std::move(timestamp), speed);
}

// Tries the accepted forms in turn. A location is returned itself, not as a copy, so changes to
// the result show in the value passed in. Elements of an array are not parsed as text.
RefPtr<KPLocation> KPLocation::locationForValue(const Value& value)
{
    if (auto* location = value.as<KPLocation>())
        return location;
    if (auto* array = value.asArray())
        return array->first().asRef<KPLocation>();
    if (value.isString())
        return locationForText(value.string());
    return nullptr;
}

RefPtr<KPLocation> KPLocation::locationForMetadata(const Dictionary* metadata)
{
    // A missing dictionary, a missing entry and an entry of another type all end up as null here.
    auto* gps = metadata ? metadata->get(gpsKey).asDictionary() : nullptr;
    if (!gps)
        return nullptr;
    Value latitudeValue = gps->get("Latitude");
    Value longitudeValue = gps->get("Longitude");
    if (!latitudeValue || !longitudeValue)
        return nullptr;
    // The hemisphere is kept apart from the number: 33.5 with "S" becomes -33.5, and 70.25 with
    // "W" becomes -70.25. With any other reference the number keeps the sign it has.
    double latitude = latitudeValue.doubleValue();
    double longitude = longitudeValue.doubleValue();
    if (gps->get("LatitudeRef").string().equalsIgnoringCase("S"))
        latitude = -latitude;
    if (gps->get("LongitudeRef").string().equalsIgnoringCase("W"))
        longitude = -longitude;
    // The location gets no timestamp, because only the coordinates are read from the metadata.
    return locationWithLatitude(latitude, longitude, {}, 0);
}

void KPLocation::clearGpsMetadata(Dictionary& metadata)
{
    metadata.remove(gpsKey);
}

void KPLocation::updateGpsMetadata(Dictionary& metadata) const
{
    // Altitude, time stamp and direction describe the same shot: only the coordinates change.
    auto* current = metadata.get(gpsKey).asDictionary();
    // Works on a mutable copy, as the entry found may be immutable or shared with other holders of
    // the metadata; the copy replaces it at the end.
    RefPtr<Dictionary> gps = current ? current->mutableCopy() : Dictionary::create();
    // Writes the form that locationForMetadata reads: -33.5 is split into 33.5 and "S", and
    // exactly 0 counts as "N" or "E".
    gps->set("Latitude", std::fabs(m_latitude));
    gps->set("LatitudeRef", m_latitude >= 0 ? "N" : "S");
    gps->set("Longitude", std::fabs(m_longitude));
    gps->set("LongitudeRef", m_longitude >= 0 ? "E" : "W");
    metadata.set(gpsKey, std::move(gps));
}

// Keeps the invariant that m_timestamp is either a plain date or empty. A KPDate is converted, a
// date is taken over, and a value of another type clears the timestamp instead of being kept.
void KPLocation::setTimestamp(Value timestamp)
{
    if (auto* date = timestamp.as<KPDate>())
        m_timestamp = date->toDate();
    else
        m_timestamp = timestamp.isDate() ? std::move(timestamp) : Value();
}

RefPtr<KPAddress> KPLocation::address() const
{
    // The returned reference is taken under the lock, so the caller's address stays alive even if
    // the geocoder's thread replaces it right afterwards.
    std::lock_guard lock(m_addressLock);
    return m_address;
}

void KPLocation::setAddress(RefPtr<KPAddress> address)
{
    std::lock_guard lock(m_addressLock);
    m_address = std::move(address);
}

RefPtr<URL> KPLocation::url() const
{
    return m_url;
}

void KPLocation::setUrl(RefPtr<URL> url)
{
    m_url = std::move(url);
}

// Never returns null, which the flag and radius accessors rely on. It hands out the location's own
// dictionary, so what a caller writes there changes the settings.
RefPtr<Dictionary> KPLocation::customData() const
{
    if (!m_customData)
        m_customData = Dictionary::create();
    return m_customData;
}

void KPLocation::setCustomData(RefPtr<Dictionary> data)
{
    // The setting accessors write into this dictionary, so an immutable one is replaced by a
    // mutable copy. A mutable one is shared with the caller. Null drops all settings, and the next
    // read starts with an empty dictionary.
    m_customData = data && !data->isMutable() ? data->mutableCopy() : std::move(data);
}

bool KPLocation::notifyWhenArrive() const
{
    return customData()->get(LOCATION_PROP_NOTIFY_WHEN_ARRIVE).boolValue();
}

void KPLocation::setNotifyWhenArrive(bool value)
{
    customData()->set(LOCATION_PROP_NOTIFY_WHEN_ARRIVE, value);
}

bool KPLocation::notifyWhenLeave() const
{
    return customData()->get(LOCATION_PROP_NOTIFY_WHEN_LEAVE).boolValue();
}

void KPLocation::setNotifyWhenLeave(bool value)
{
    customData()->set(LOCATION_PROP_NOTIFY_WHEN_LEAVE, value);
}

double KPLocation::radius() const
{
    double radius = customData()->get(LOCATION_PROP_RADIUS).doubleValue();
    // The default applies on reading only: after setRadius(-5) the custom data holds -5 while this
    // returns 100.
    return radius > 0 ? radius : defaultRadius;
}

void KPLocation::setRadius(double radius)
{
    customData()->set(LOCATION_PROP_RADIUS, radius);
}

// The result is cached, so the identifier, abbreviation and offset count only up to the first
// read; their setters leave a zone already made as it is.
RefPtr<TimeZone> KPLocation::timeZone() const
{
    if (m_timeZone)
        return m_timeZone;
    // An identifier names one zone; an abbreviation may name none or several ("CST", "IST"), so it
    // only stands in when there is no usable identifier.
    if (!m_timeZoneName.isEmpty())
        m_timeZone = TimeZone::named(m_timeZoneName);
    if (!m_timeZone && !m_timeZoneAbbreviation.isEmpty())
        m_timeZone = TimeZone::withAbbreviation(m_timeZoneAbbreviation);
    // The last resort needs no name: an offset of 3600 gives a zone one hour ahead of GMT, and the
    // initial 0 gives GMT itself.
    if (!m_timeZone)
        m_timeZone = TimeZone::withSecondsFromGMT(m_timeZoneSeconds);
    return m_timeZone;
}

void KPLocation::setTimeZone(RefPtr<TimeZone> zone)
{
    m_timeZone = std::move(zone);
    // Keeps the identifier in step with the zone, since store and clone carry the identifier and
    // not the zone object. Null clears both, so that the next timeZone() falls back to the
    // abbreviation or the offset.
    m_timeZoneName = m_timeZone ? m_timeZone->name() : String();
}

// Builds from the inside out: address first, then the coordinates, then the name in front. Without
// an address the coordinates part begins with its space, " @".
String KPLocation::description(bool withCoordinates) const
{
    auto address = this->address();
    String text = address ? address->description() : String::empty();
    if (withCoordinates)
        text = format("%@ @%f, %f", { text, m_latitude, m_longitude });
    if (!m_name.isEmpty())
        text = format("%@, %@", { m_name, text });
    return text;
}

String KPLocation::namedDescription() const
{
    auto address = this->address();
    String addressText = address ? address->description() : String::empty();
    if (!m_name.isEmpty() && !addressText.isEmpty())
        return NSStringExtended::stringWithTokenName(m_name, addressText);
    if (!m_name.isEmpty())
        return m_name;
    if (!addressText.isEmpty())
        return addressText;
    // Reached only with neither name nor address, so the text is never empty.
    return format("%@ @%f, %f", { String::empty(), m_latitude, m_longitude });
}

bool KPLocation::isEqual(const Object& other) const
{
    if (&other == this)
        return true;
    // The exact class is required, which makes the cast below valid.
    if (!other.isMemberOf(staticClass()))
        return false;
    const auto& location = static_cast<const KPLocation&>(other);
    // Compares what identifies the place and its alerts; timestamp, speed, address, phone, URL and
    // time zone do not count. The settings are compared as read, so a location without a radius
    // equals one whose radius was set to 100.
    return m_longitude == location.m_longitude && m_latitude == location.m_latitude
        && notifyWhenArrive() == location.notifyWhenArrive() && notifyWhenLeave() == location.notifyWhenLeave()
        && radius() == location.radius() && m_name == location.m_name;
}

// Uses the coordinates alone. Equal locations have equal coordinates and so equal hashes, while
// two that differ only in name or settings merely share a hash.
size_t KPLocation::hash() const
{
    return hashOf(m_latitude) * 31 + hashOf(m_longitude);
}

bool KPLocation::isEqual(const KPLocation* other, int32_t radius) const
{
    if (!other)
        return false;
    double distance = distanceFrom(*other);
    // The lower bound turns away a negative distance, and NaN fails both comparisons. The upper
    // bound is inclusive: with radius 50, exactly 50 metres still matches.
    return distance >= 0 && distance <= radius;
}

double KPLocation::distanceFrom(const KPLocation& other) const
{
    return distanceBetween(CLLocation(), other.CLLocation());
}

GeoCoordinate KPLocation::CLLocation() const
{
    return { m_latitude, m_longitude };
}

void KPLocation::obtainAddress()
{
    // The request keeps the location alive until it is answered, as a pending retry does.
    RefPtr<KPLocation> protectedThis(this);
    ReverseGeocoder::reverseGeocode(CLLocation(), [protectedThis](const ReverseGeocodeResult& result) {
        // An answer without placemarks and without an error is final: no retry, no notification,
        // and the address stays as it was. Only an error leads to a retry.
        if (result.error || result.placemarks.empty()) {
            if (!result.error)
                return;
            // The geocoder answers on a thread of its own that runs its run loop for the life of the
            // process, so a retry scheduled there always comes.
            if (protectedThis->m_failedGeocodingRequests++ < retriesAfterFailure) {
                RunLoop::current().postAfter(RunLoop::Seconds(retryDelaySeconds), [protectedThis] {
                    // Cleared before asking again, so that a failure of the new request can set it
                    // anew.
                    protectedThis->m_addressRetryPending = false;
                    protectedThis->obtainAddress();
                });
                // Set once the retry's time is fixed; the retry itself cannot start before, as it runs
                // on this thread.
                protectedThis->m_addressRetryPending = true;
            }
            return;
        }
        auto dictionary = result.placemarks.front()->addressDictionary();
        // A placemark without an address dictionary still gives an empty address, so observers are
        // notified either way. The address is set before the post, so they already find it when
        // they hear of it.
        protectedThis->setAddress(dictionary ? KPAddress::addressWithDictionary(*dictionary) : make<KPAddress>());
        // Screens observe the address; they hear of it on the main thread.
        RunLoop::main().post(
            [protectedThis] { NotificationCenter::defaultCenter().post(addressNotification, protectedThis); });
    });
}

RefPtr<Dictionary> KPLocation::store(const Value& context) const
{
    KPSerializer serializer;
    auto record = Dictionary::create();
    record->set("$class$", className());
    record->set("latitude", KPSerializer::objectForDoubleValue(m_latitude));
    record->set("longitude", KPSerializer::objectForDoubleValue(m_longitude));
    record->set("timestamp", KPSerializer::objectForDateValue(m_timestamp));
    record->set("name", ValueTraits<String>::toValue(m_name));
    if (m_url)
        record->set("url", KPSerializer::objectForURLValue(m_url.get()));
    record->set("phone", ValueTraits<String>::toValue(m_phone));
    // Goes through the accessor, so the entry is written even if no setting was ever made.
    record->set("customData", serializer.serialize(customData(), context));
    record->set("timeZoneAbbreviation", ValueTraits<String>::toValue(m_timeZoneAbbreviation));
    record->set("timeZoneName", ValueTraits<String>::toValue(m_timeZoneName));
    record->set("timeZoneSeconds", KPSerializer::objectForIntValue(static_cast<int32_t>(m_timeZoneSeconds)));
    record->set("handleChangeInBackground", KPSerializer::objectForBoolValue(m_handleChangeInBackground));
    // Read once into a local, because the geocoder's thread may set the address between a check
    // and a second read.
    if (auto address = this->address())
        record->set("address", address->store(context));
    return record;
}

// The copy gets its own settings dictionary, so changing its radius or flags leaves this location
// alone; address and URL objects are shared. The count of failed requests starts again at 0, and
// the time zone is worked out anew from the copied identifier, abbreviation and offset.
RefPtr<Object> KPLocation::clone() const
{
    auto copy = locationWithLatitude(m_latitude, m_longitude, m_timestamp, m_speed);
    copy->setAddress(address());
    copy->m_name = m_name;
    copy->m_phone = m_phone;
    copy->m_url = m_url;
    copy->m_customData = customData()->mutableCopy();
    copy->m_timeZoneSeconds = m_timeZoneSeconds;
    copy->m_timeZoneName = m_timeZoneName;
    copy->m_timeZoneAbbreviation = m_timeZoneAbbreviation;
    copy->m_handleChangeInBackground = m_handleChangeInBackground;
    return copy;
}
