/*
 * Checks how a KPLocation is parsed, described, compared, stored, cloned and given an address by
 * reverse geocoding. The value tests build locations, change them through setters and read the
 * result back, with no set-up shared between tests. The two geocoding tests install a
 * ScriptedGeocoder as the provider, call obtainAddress and wait for the answer, one by running the
 * main loop and the other by polling. Both remove the provider as their last step, and the retry
 * test drives time through a virtual clock, so its delays cost little real time.
 */
#include "ValueTestSupport.h"
#include "location/ReverseGeocoder.h"
#include "loop/RunLoop.h"
#include "net/URL.h"
#include "notify/NotificationCenter.h"
#include "runtime/Array.h"
#include "runtime/Clock.h"
#include "support/TestSupport.h"
#include "support/VirtualClock.h"
#include "time/TimeZone.h"
#include "utilities/KPAddress.h"
#include "utilities/KPDate.h"
#include "utilities/KPLocation.h"
#include <atomic>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>

using namespace Orvex;
using ValueTest::keysOf;
using ValueTest::roundTrip;

TEST(LocationValue, ReadFromText)
{
    // The coordinates are compared only when found is true, so rejected rows just carry zeros.
    // Blanks around a number and text after it are tolerated: " 12.5 , 7abc" gives 12.5 and 7. A
    // part with no number is refused rather than read as zero, which is why "abc,13.4" fails while
    // "0,13.4" passes. The limits themselves, -90 and 180, are accepted, but the pair "0,0" is
    // not.
    struct Case {
        Value value;
        bool found;
        double latitude;
        double longitude;
    } cases[] = {
        { "52.52,13.405", true, 52.52, 13.405 },
        { "-33.87,151.21", true, -33.87, 151.21 }, // southern hemisphere
        { "52.52,-0.12", true, 52.52, -0.12 }, // west of Greenwich
        { "-22.9068, -43.1729", true, -22.9068, -43.1729 },
        { " 12.5 , 7abc", true, 12.5, 7 },
        { "0,13.4", true, 0, 13.4 },
        { "-90,180", true, -90, 180 },
        { "90.5,0", false, 0, 0 },
        { "10,-180.01", false, 0, 0 },
        { "0,0", false, 0, 0 },
        { "abc,13.4", false, 0, 0 },
        { "52.52,", false, 0, 0 },
        { "1,2,3", false, 0, 0 },
        { "52.52", false, 0, 0 },
        { "1e400,1", false, 0, 0 },
        { "", false, 0, 0 },
        { Value(52.52), false, 0, 0 },
        { Array::create({ "52.52,13.405" }), false, 0, 0 },
    };
    for (const auto& c : cases) {
        // All rows share the assertions below, so the trace is what tells which input failed.
        SCOPED_TRACE(c.value.description().utf8());
        auto location = KPLocation::locationForValue(c.value);
        ASSERT_EQ(static_cast<bool>(location), c.found);
        // The assertion above has already matched the missing result against the row, and the
        // checks below would dereference null.
        if (!location)
            continue;
        EXPECT_DOUBLE_EQ(location->latitude(), c.latitude);
        EXPECT_DOUBLE_EQ(location->longitude(), c.longitude);
        // Text carries neither time nor speed; the location still gets a date as its timestamp,
        // and a speed of zero.
        EXPECT_TRUE(location->timestamp().isDate());
        EXPECT_EQ(location->speed(), 0);
    }
    auto place = KPLocation::locationWithLatitude(1, 2, {}, 0);
    // A value that already is a location comes back as the same object, not a copy. An array is
    // accepted when it starts with a location, although the last row of the table shows that an
    // array holding coordinate text is not.
    EXPECT_EQ(KPLocation::locationForValue(place).get(), place.get());
    EXPECT_EQ(KPLocation::locationForValue(Array::create({ Value(place), "x" })).get(), place.get());
}

TEST(LocationValue, SettingsInCustomData)
{
    auto location = KPLocation::locationWithLatitude(1, 2, {}, 0);
    // 100 is the radius of a location that was never given one. Only positive settings replace it:
    // 250 is kept, while 0 and -5 both read back as 100.
    EXPECT_EQ(location->radius(), 100);
    location->setRadius(250);
    EXPECT_EQ(location->radius(), 250);
    location->setRadius(0);
    EXPECT_EQ(location->radius(), 100);
    location->setRadius(-5);
    EXPECT_EQ(location->radius(), 100);
    EXPECT_FALSE(location->notifyWhenArrive());
    location->setNotifyWhenArrive(true);
    location->setNotifyWhenLeave(false);
    EXPECT_TRUE(location->notifyWhenArrive());
    // The switches live in the custom data under these keys. Setting one to false leaves a boolean
    // entry there instead of removing the key, which is what the second check relies on.
    EXPECT_EQ(location->customData()->get(LOCATION_PROP_NOTIFY_WHEN_ARRIVE), Value(true));
    EXPECT_TRUE(location->customData()->get(LOCATION_PROP_NOTIFY_WHEN_LEAVE).isBoolean());
}

TEST(LocationValue, ImageMetadata)
{
    // The GPS block holds magnitudes, with the sign moved into a letter: -33.87 is written as
    // 33.87 with "S", and 151.21 as 151.21 with "E". Zero counts as north and east.
    struct Case {
        double latitude;
        double longitude;
        const char* latitudeRef;
        const char* longitudeRef;
    } cases[] = {
        { -33.87, 151.21, "S", "E" },
        { 52.52, -0.12, "N", "W" },
        { 0, 0, "N", "E" },
        { -90, -180, "S", "W" },
    };
    for (const auto& c : cases) {
        // "Altitude" and "Other" are bystanders: the first must survive an update of the block,
        // the second must survive its removal.
        auto metadata = Dictionary::create({ { "{GPS}", Dictionary::create({ { "Altitude", 12 } }) }, { "Other", 1 } });
        KPLocation::locationWithLatitude(c.latitude, c.longitude, {}, 0)->updateGpsMetadata(*metadata);
        auto* gps = metadata->get("{GPS}").asDictionary();
        ASSERT_TRUE(gps);
        // The other entries of the GPS block stay.
        EXPECT_EQ(keysOf(*gps), (std::vector<std::string> { "Altitude", "Latitude", "LatitudeRef", "Longitude", "LongitudeRef" }));
        EXPECT_EQ(gps->get("Altitude"), Value(12));
        EXPECT_EQ(gps->get("Latitude").doubleValue(), std::fabs(c.latitude));
        EXPECT_EQ(gps->get("LatitudeRef"), Value(c.latitudeRef));
        EXPECT_EQ(gps->get("LongitudeRef"), Value(c.longitudeRef));
        auto back = KPLocation::locationForMetadata(metadata.get());
        ASSERT_TRUE(back);
        // Exact comparison works because only the sign is split off and put back; the magnitude is
        // never recomputed. The 0, 0 row is read back here, although the same pair is refused as
        // text.
        EXPECT_EQ(back->latitude(), c.latitude);
        EXPECT_EQ(back->longitude(), c.longitude);
        // The block written above has no time in it, so the timestamp is nil, unlike a location
        // read from text.
        EXPECT_TRUE(back->timestamp().isNil());
        // Clearing drops the whole block, including the altitude that the update had left alone.
        KPLocation::clearGpsMetadata(*metadata);
        EXPECT_FALSE(metadata->contains("{GPS}"));
        EXPECT_TRUE(metadata->contains("Other"));
    }
    // References compare without case; both coordinates are needed.
    auto lowerCase = Dictionary::create({ { "{GPS}",
        Dictionary::create(
            { { "Latitude", "10.5" }, { "LatitudeRef", "s" }, { "Longitude", 20 }, { "LongitudeRef", "w" } }) } });
    auto read = KPLocation::locationForMetadata(lowerCase.get());
    ASSERT_TRUE(read);
    // The latitude was given as the text "10.5", so numbers in string form are converted before
    // the "s" makes them negative.
    EXPECT_EQ(read->latitude(), -10.5);
    EXPECT_EQ(read->longitude(), -20);
    auto half = Dictionary::create({ { "{GPS}", Dictionary::create({ { "Latitude", 10 } }) } });
    EXPECT_FALSE(KPLocation::locationForMetadata(half.get()));
    EXPECT_FALSE(KPLocation::locationForMetadata(nullptr));
}

TEST(LocationValue, Texts)
{
    auto location = KPLocation::locationWithLatitude(52.52, 13.405, {}, 0);
    // The coordinates are printed with six decimals behind " @". With no name or address before
    // them, the text begins with that blank.
    EXPECT_EQ(location->description(), " @52.520000, 13.405000");
    EXPECT_EQ(location->namedDescription(), location->description());
    EXPECT_EQ(location->description(false), "");
    location->setName("Office");
    // The comma after the name is written even without an address, hence the two blanks before the
    // "@".
    EXPECT_EQ(location->description(), "Office,  @52.520000, 13.405000");
    EXPECT_EQ(location->namedDescription(), "Office");
    location->setAddress(KPAddress::addressWithLabel("Work", "Unter den Linden 1", "Berlin", "", "10117", "Germany"));
    // The state is empty but keeps its place, which leaves ", ," between the city and the postal
    // code.
    EXPECT_EQ(
        location->description(), "Office, <Work>Unter den Linden 1, Berlin, , 10117, Germany @52.520000, 13.405000");
    EXPECT_EQ(location->description(false), "Office, <Work>Unter den Linden 1, Berlin, , 10117, Germany");
    // After a name the address is put in angle brackets of its own. The doubled "<<" is that
    // bracket followed by the one around the label; without a name, as below, the outer pair is
    // dropped.
    EXPECT_EQ(location->namedDescription(), "Office<<Work>Unter den Linden 1, Berlin, , 10117, Germany>");
    location->setName(String());
    EXPECT_EQ(location->namedDescription(), "<Work>Unter den Linden 1, Berlin, , 10117, Germany");
}

TEST(LocationValue, TimeZoneResolutionOrder)
{
    // The last field is the name of the zone that must result. Offsets are in seconds and are used
    // only when neither text names a zone: 19800 is 5 hours 30 minutes, so "GMT+0530", and -3600
    // gives "GMT-0100". An offset of 0 gives plain "GMT".
    struct Case {
        const char* name;
        const char* abbreviation;
        int64_t seconds;
        const char* zone;
    } cases[] = {
        { "Europe/Berlin", "CST", 0, "Europe/Berlin" }, // a valid identifier wins over any abbreviation
        { "Europe/Berlin", "NOPE", 3600, "Europe/Berlin" },
        { "", "UTC", 0, "UTC" },
        { "Not/AZone", "GMT", 7200, "GMT" }, // an unknown identifier falls back to the abbreviation
        { "Not/AZone", "NOPE", 19800, "GMT+0530" }, // and then to the offset
        { nullptr, nullptr, 0, "GMT" },
        { nullptr, nullptr, -3600, "GMT-0100" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        auto location = make<KPLocation>();
        // A null pointer in the table becomes a null String, while "" stays an empty one; both
        // have to fall through to the next source.
        location->setTimeZoneName(c.name ? String(c.name) : String());
        location->setTimeZoneAbbreviation(c.abbreviation ? String(c.abbreviation) : String());
        location->setTimeZoneSeconds(c.seconds);
        auto zone = location->timeZone();
        ASSERT_TRUE(zone);
        EXPECT_EQ(zone->name(), c.zone);
    }
    // The zone is made once.
    auto location = make<KPLocation>();
    location->setTimeZoneName("Asia/Tokyo");
    EXPECT_EQ(location->timeZone()->name(), "Asia/Tokyo");
    // The read above has already fixed the zone, so a new name alone no longer changes what
    // timeZone() returns.
    location->setTimeZoneName("Europe/Paris");
    EXPECT_EQ(location->timeZone()->name(), "Asia/Tokyo");
    // Setting a zone object does replace the fixed one, and it updates the stored name as well.
    location->setTimeZone(TimeZone::named("America/New_York"));
    EXPECT_EQ(location->timeZoneName(), "America/New_York");
    EXPECT_EQ(location->timeZone()->name(), "America/New_York");
}

TEST(LocationValue, EqualityAndDistance)
{
    auto a = KPLocation::locationWithLatitude(48.8584, 2.2945, Date(1), 3);
    a->setName("Tower");
    auto b = KPLocation::locationWithLatitude(48.8584, 2.2945, Date(2), 0);
    b->setName("Tower");
    b->setAddress(KPAddress::addressWithLabel(String(), "Champ de Mars", "Paris", "", "75007", "France"));
    b->setPhone("+33");
    // Timestamp, speed, address and phone all differ here, so none of them takes part in equality.
    // The hashes must agree too, or equal locations would land in different places in a hashed
    // container.
    EXPECT_TRUE(Value(a).isEqual(b));
    EXPECT_EQ(a->hash(), b->hash());
    b->setRadius(250);
    EXPECT_FALSE(Value(a).isEqual(b));
    // Each step evens out the previous difference and leaves one new one, so the failing
    // comparison points at one property: first the radius, then the leave switch, then the name.
    a->setRadius(250);
    a->setNotifyWhenLeave(true);
    EXPECT_FALSE(Value(a).isEqual(b));
    b->setNotifyWhenLeave(true);
    b->setName(String());
    EXPECT_FALSE(Value(a).isEqual(b));

    // One thousandth of a degree of latitude is about 111 metres.
    auto north = KPLocation::locationWithLatitude(48.8594, 2.2945, {}, 0);
    EXPECT_NEAR(a->distanceFrom(*north), 111.2, 0.5);
    // With a second argument the comparison is by distance in metres alone: the points are about
    // 111.2 metres apart, outside 100 but inside 120. The differing names and radii do not matter
    // here.
    EXPECT_FALSE(a->isEqual(north.get(), 100));
    EXPECT_TRUE(a->isEqual(north.get(), 120));
    EXPECT_FALSE(a->isEqual(nullptr, 1000));
    // Southern and western points measure as well: Sydney to Rio de Janeiro.
    auto sydney = KPLocation::locationWithLatitude(-33.8688, 151.2093, {}, 0);
    auto rio = KPLocation::locationWithLatitude(-22.9068, -43.1729, {}, 0);
    // The longitudes are 194.4 degrees apart, so the shorter way crosses the 180th meridian. The
    // result is divided into kilometres, with 30 of them as tolerance.
    EXPECT_NEAR(sydney->distanceFrom(*rio) / 1000, 13530, 30);
}

TEST(LocationValue, StoredForm)
{
    auto bare = KPLocation::locationWithLatitude(-33.87, 151.21, {}, 4.5);
    auto record = bare->store({});
    // The order of the keys is checked as well as their presence. Unset texts, address and
    // timestamp leave no key, while the custom data, offset and background switch are written
    // regardless. The speed of 4.5 is not stored at all.
    EXPECT_EQ(keysOf(*record),
        (std::vector<std::string> {
            "$class$", "latitude", "longitude", "customData", "timeZoneSeconds", "handleChangeInBackground" }));
    // The default radius is not written into the settings, so an untouched location stores an
    // empty dictionary.
    EXPECT_TRUE(record->get("customData").asDictionary()->isEmpty());
    // A date value with a picker mode is kept as its moment.
    auto stamped = KPLocation::locationWithLatitude(1, 2, KPDate::dateWithDate(Date(7)), 0);
    EXPECT_EQ(stamped->timestamp(), Value(Date(7)));
    EXPECT_EQ(stamped->store({})->get("timestamp"), Value("NSDate(7.000000)"));

    auto full = KPLocation::locationWithLatitude(-33.87, -151.21, Date(1000), 4.5);
    full->setName("Harbour");
    full->setPhone("+61 2");
    full->setUrl(URL::create("https://example.com/harbour"));
    full->setRadius(300);
    full->setNotifyWhenArrive(true);
    full->setTimeZoneName("Australia/Sydney");
    full->setTimeZoneAbbreviation("AEST");
    full->setTimeZoneSeconds(36000);
    full->setHandleChangeInBackground(true);
    full->setAddress(
        KPAddress::addressWithLabel("_$!<Work>!$_", "1 Macquarie St", "Sydney", "NSW", "2000", "Australia"));
    record = full->store({});
    EXPECT_EQ(keysOf(*record),
        (std::vector<std::string> { "$class$", "latitude", "longitude", "timestamp", "name", "url", "phone",
            "customData", "timeZoneAbbreviation", "timeZoneName", "timeZoneSeconds", "handleChangeInBackground",
            "address" }));
    // These are Objective-C type codes: "i" for a 32-bit integer and "d" for a double.
    EXPECT_EQ(record->get("timeZoneSeconds").objCType(), 'i');
    EXPECT_EQ(record->get("latitude").objCType(), 'd');

    String json;
    auto back = roundTrip(full, &json).asRef<KPLocation>();
    ASSERT_TRUE(back) << json.utf8();
    EXPECT_EQ(back->latitude(), -33.87);
    EXPECT_EQ(back->longitude(), -151.21);
    EXPECT_EQ(back->timestamp(), Value(Date(1000)));
    // Speed is not part of the record, so the 4.5 given above comes back as zero.
    EXPECT_EQ(back->speed(), 0);
    EXPECT_EQ(back->name(), "Harbour");
    EXPECT_EQ(back->phone(), "+61 2");
    ASSERT_TRUE(back->url());
    EXPECT_EQ(back->url()->absoluteString(), "https://example.com/harbour");
    EXPECT_EQ(back->radius(), 300);
    EXPECT_TRUE(back->notifyWhenArrive());
    EXPECT_EQ(back->timeZoneName(), "Australia/Sydney");
    EXPECT_EQ(back->timeZoneAbbreviation(), "AEST");
    EXPECT_EQ(back->timeZoneSeconds(), 36000);
    EXPECT_TRUE(back->handleChangeInBackground());
    ASSERT_TRUE(back->address());
    // The label was stored with "_$!<" and ">!$_" around it; the description shows only the word
    // inside.
    EXPECT_EQ(back->address()->description(), "<Work>1 Macquarie St, Sydney, NSW, 2000, Australia");
    EXPECT_TRUE(Value(back).isEqual(full));
    // Written again, the record is the same.
    EXPECT_EQ(KPJSONSerializer().serializeToString(back, false), json);
}

TEST(LocationValue, CloneSharesTheAddressAndCopiesTheSettings)
{
    auto location = KPLocation::locationWithLatitude(1, 2, Date(5), 7);
    location->setAddress(make<KPAddress>());
    location->setRadius(500);
    location->setTimeZoneName("Europe/Rome");
    auto copyObject = location->clone();
    auto* copy = Value(copyObject).as<KPLocation>();
    ASSERT_TRUE(copy);
    // Both locations point to one address object, so a change made inside it would show through
    // either of them.
    EXPECT_EQ(copy->address().get(), location->address().get());
    // A clone keeps the speed, which the stored form loses.
    EXPECT_EQ(copy->speed(), 7);
    EXPECT_EQ(copy->timeZoneName(), "Europe/Rome");
    copy->setRadius(10);
    EXPECT_EQ(location->radius(), 500);
    // The radius lives in the custom data, so the clone needs a dictionary of its own; with a
    // shared one the 10 set above would have overwritten the original's 500.
    EXPECT_NE(copy->customData().get(), location->customData().get());
}

namespace {

// A geocoder that answers from a script on the geocoder's thread.
class ScriptedGeocoder final : public ReverseGeocodingProvider {
public:
    explicit ScriptedGeocoder(bool succeed) : m_succeed(succeed) { }
    ReverseGeocodeResult reverseGeocode(GeoCoordinate point) override
    {
        // Counted before the outcome is decided, so failed calls count too, and the count rises
        // before the caller has the result.
        ++calls;
        ReverseGeocodeResult result;
        if (!m_succeed) {
            result.error = GeocodeError { GeocodeError::Unavailable, "offline" };
            return result;
        }
        auto dictionary = Dictionary::create({ { "Street", "Circular Quay" }, { "City", "Sydney" }, { "State", "NSW" },
            { "ZIP", "2000" }, { "Country", "Australia" }, { "CountryCode", "AU" } });
        result.placemarks.push_back(Placemark::create(point, dictionary));
        return result;
    }
    // Atomic because the geocoder's thread increments it while the test's thread reads it.
    std::atomic<int> calls { 0 };

private:
    bool m_succeed;
};

} // namespace

TEST(LocationValue, ReverseGeocodingNotifiesOnTheMainThread)
{
    auto geocoder = make<ScriptedGeocoder>(true);
    ReverseGeocoder::setProvider(geocoder);
    auto location = KPLocation::locationWithLatitude(-33.861, 151.211, {}, 0);
    bool notified = false;
    bool onMainThread = false;
    // Registered before the request starts, so a quick answer cannot arrive unobserved.
    auto observer = NotificationCenter::defaultCenter().addObserver(
        "locationAddress",
        [&](const Notification& notification) {
            notified = notification.object().object() == location.get();
            onMainThread = RunLoop::isMainThread();
        },
        location);
    location->obtainAddress();
    // Runs the main loop until the observer has fired, for at most five seconds, so a lost notice
    // fails the test instead of hanging it.
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return notified; }, RunLoop::Seconds(5)));
    EXPECT_TRUE(onMainThread);
    ASSERT_TRUE(location->address());
    // The text is joined from the scripted parts; the country code is not among them.
    EXPECT_EQ(location->address()->address(), "Circular Quay, Sydney, NSW, 2000, Australia");
    EXPECT_TRUE(location->address()->label().isNull());
    EXPECT_EQ(geocoder->calls, 1);
    ReverseGeocoder::setProvider(nullptr);
}

TEST(LocationValue, FailedGeocodingIsTriedTwiceMore)
{
    auto geocoder = make<ScriptedGeocoder>(false);
    ReverseGeocoder::setProvider(geocoder);
    OrvexTest::VirtualClock clock(Date(1000));
    auto location = KPLocation::locationWithLatitude(10, 20, {}, 0);
    location->obtainAddress();
    // The geocoder's thread reads the clock when it schedules a retry, just after the failed call
    // returns: the clock moves only once the retry is scheduled, or the retry counts from the moved clock.
    auto retryScheduledAfter = [&](int calls) {
        // The count alone would be true too early, since it rises at the start of a call while the
        // retry is set up after the call fails.
        return OrvexTest::waitUntil([&] { return geocoder->calls == calls && location->isAddressRetryPending(); });
    };
    EXPECT_TRUE(retryScheduledAfter(1));
    // Each round moves the clock by 29 and then 2 seconds, so a retry must be due between 29 and
    // 31 seconds after the failure. Rounds 2 and 3 see the two retries; round 4 shows that no
    // further one comes, with the count still at 3.
    for (int expected = 2; expected <= 4; ++expected) {
        Clock::advance(std::chrono::seconds(29));
        // A short real pause gives a retry that fires too early the time to show up in the count.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(geocoder->calls, expected - 1);
        Clock::advance(std::chrono::seconds(2));
        // Only the second call is followed by another retry. After the third nothing becomes
        // pending, so waiting for the pending flag there would run into its time limit.
        if (expected < 3) {
            EXPECT_TRUE(retryScheduledAfter(expected));
        } else if (expected == 3) {
            EXPECT_TRUE(OrvexTest::waitUntil([&] { return geocoder->calls == expected; }));
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(geocoder->calls, 3);
    EXPECT_FALSE(location->isAddressRetryPending());
    EXPECT_FALSE(location->address());
    ReverseGeocoder::setProvider(nullptr);
}
