#pragma once

#include "model/KPSerializable.h"
#include "runtime/Value.h"
#include <atomic>
#include <mutex>

namespace Orvex {
class Dictionary;
class TimeZone;
class URL;
struct GeoCoordinate;
} // namespace Orvex
class KPAddress;

// The keys of a location's settings in its custom data.
extern const char* const LOCATION_PROP_NOTIFY_WHEN_ARRIVE;
extern const char* const LOCATION_PROP_NOTIFY_WHEN_LEAVE;
extern const char* const LOCATION_PROP_RADIUS;

// A place: a point (degrees, north and east positive) with what is known about it. Reverse geocoding
// may fill the address later; the notification "locationAddress" (object: the location) then reaches
// observers on the main thread. Stored as "$class$", "latitude", "longitude", "timestamp", "name",
// "url", "phone", "customData", "timeZoneAbbreviation", "timeZoneName", "timeZoneSeconds",
// "handleChangeInBackground" and "address"; the speed is not stored.
class KPLocation final : public Orvex::Object, public KPSerializable {
    ORVEX_OBJECT(KPLocation, Orvex::Object)
public:
    static constexpr const char* addressNotification = "locationAddress";
    static constexpr double defaultRadius = 100;

    KPLocation();
    KPLocation(double latitude, double longitude, Orvex::Value timestamp, double speed);
    ~KPLocation() override;
    static Orvex::RefPtr<KPLocation> locationWithLatitude(
        double latitude, double longitude, Orvex::Value timestamp, double speed);

    // The value itself, the first element of an array when it is a location, or a "latitude,longitude"
    // text within ±90° and ±180° (the point 0,0 excepted); else null.
    static Orvex::RefPtr<KPLocation> locationForValue(const Orvex::Value&);
    // The point of an image's "{GPS}" metadata, or null without both coordinates.
    static Orvex::RefPtr<KPLocation> locationForMetadata(const Orvex::Dictionary* metadata);
    static void clearGpsMetadata(Orvex::Dictionary& metadata);
    // Sets the coordinates of "{GPS}" to this point ("N" and "E" from 0 on), keeping its other entries.
    void updateGpsMetadata(Orvex::Dictionary& metadata) const;

    double latitude() const { return m_latitude; }
    void setLatitude(double value) { m_latitude = value; }
    double longitude() const { return m_longitude; }
    void setLongitude(double value) { m_longitude = value; }
    Orvex::Value timestamp() const { return m_timestamp; }
    void setTimestamp(Orvex::Value);
    Orvex::RefPtr<KPAddress> address() const;
    void setAddress(Orvex::RefPtr<KPAddress>);
    double speed() const { return m_speed; }
    void setSpeed(double value) { m_speed = value; }
    const Orvex::String& name() const { return m_name; }
    void setName(Orvex::String value) { m_name = std::move(value); }
    const Orvex::String& phone() const { return m_phone; }
    void setPhone(Orvex::String value) { m_phone = std::move(value); }
    Orvex::RefPtr<Orvex::URL> url() const;
    void setUrl(Orvex::RefPtr<Orvex::URL>);
    // Made empty on first read.
    Orvex::RefPtr<Orvex::Dictionary> customData() const;
    void setCustomData(Orvex::RefPtr<Orvex::Dictionary>);
    bool notifyWhenArrive() const;
    void setNotifyWhenArrive(bool);
    bool notifyWhenLeave() const;
    void setNotifyWhenLeave(bool);
    // Metres; 100 unless a positive radius was set.
    double radius() const;
    void setRadius(double);
    bool handleChangeInBackground() const { return m_handleChangeInBackground; }
    void setHandleChangeInBackground(bool value) { m_handleChangeInBackground = value; }

    int64_t timeZoneSeconds() const { return m_timeZoneSeconds; }
    void setTimeZoneSeconds(int64_t value) { m_timeZoneSeconds = value; }
    const Orvex::String& timeZoneAbbreviation() const { return m_timeZoneAbbreviation; }
    void setTimeZoneAbbreviation(Orvex::String value) { m_timeZoneAbbreviation = std::move(value); }
    const Orvex::String& timeZoneName() const { return m_timeZoneName; }
    void setTimeZoneName(Orvex::String value) { m_timeZoneName = std::move(value); }
    // The zone of the identifier, else of the abbreviation, else of the offset; made on first read and
    // kept.
    Orvex::RefPtr<Orvex::TimeZone> timeZone() const;
    // Keeps the zone and takes its identifier as the name.
    void setTimeZone(Orvex::RefPtr<Orvex::TimeZone>);

    // The address text, then " @latitude, longitude" when asked for, after "name, " when named.
    Orvex::String description(bool withCoordinates) const;
    Orvex::String description() const override { return description(true); }
    // "name<address>", or whichever of the two there is, else the coordinates text.
    Orvex::String namedDescription() const;

    bool isEqual(const Orvex::Object&) const override;
    size_t hash() const override;
    bool isEqual(const KPLocation* other, int32_t radius) const;
    // Metres between the two points.
    double distanceFrom(const KPLocation&) const;
    Orvex::GeoCoordinate CLLocation() const;

    // Asks the reverse geocoder for the address of the point; a failed request is tried again twice,
    // 30 seconds apart.
    void obtainAddress();
    // Whether a failed request's retry is scheduled and has not started yet.
    bool isAddressRetryPending() const { return m_addressRetryPending; }

    Orvex::RefPtr<Orvex::Dictionary> store(const Orvex::Value& context) const override;
    Orvex::RefPtr<Orvex::Object> clone() const override;

private:
    double m_latitude { 0 };
    double m_longitude { 0 };
    Orvex::Value m_timestamp;
    double m_speed { 0 };
    Orvex::String m_name;
    Orvex::String m_phone;
    Orvex::RefPtr<Orvex::URL> m_url;
    mutable Orvex::RefPtr<Orvex::Dictionary> m_customData;
    int64_t m_timeZoneSeconds { 0 };
    Orvex::String m_timeZoneAbbreviation;
    Orvex::String m_timeZoneName;
    mutable Orvex::RefPtr<Orvex::TimeZone> m_timeZone;
    bool m_handleChangeInBackground { false };
    // The geocoder's answer sets the address on its own thread.
    mutable std::mutex m_addressLock;
    Orvex::RefPtr<KPAddress> m_address;
    std::atomic<int32_t> m_failedGeocodingRequests { 0 };
    std::atomic<bool> m_addressRetryPending { false };
};
