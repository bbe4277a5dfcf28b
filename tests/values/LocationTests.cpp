/*
 * Checks distances between coordinates and the answers of ReverseGeocoder, with and without a
 * provider. Requests return at once and their completions run on the geocoder's thread, so tests
 * collect results in Answers, wait for the expected number with a time limit and then examine them
 * on the test's thread. The provider is set for the whole process, so each geocoder test first
 * puts in place the one it needs.
 */
#include "location/ReverseGeocoder.h"
#include "loop/RunLoop.h"
#include "runtime/Exception.h"
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace Orvex;

namespace {

// The sign comes from the degrees alone and applies to the whole sum: -37, 57, 3.7203 gives -(37 +
// 0.95 + 0.00103), about -37.95103. An angle between 0 and -1 degree can't be written this way, as
// d would be 0 and count as positive.
double degrees(int d, int m, double s)
{
    return (d < 0 ? -1 : 1) * (std::abs(d) + m / 60.0 + s / 3600.0);
}

// Waits for answers delivered on the geocoder's thread.
class Answers {
public:
    // The callback keeps a bare pointer to this object, so the object must outlive the requests it
    // was passed to. Result and thread id are added under one lock, which keeps both lists in
    // step.
    ReverseGeocoder::Completion completion()
    {
        return [this](const ReverseGeocodeResult& result) {
            std::lock_guard lock(m_mutex);
            m_results.push_back(result);
            m_threads.push_back(std::this_thread::get_id());
            m_changed.notify_all();
        };
    }
    bool waitFor(size_t count)
    {
        std::unique_lock lock(m_mutex);
        // The condition looks at the stored results, so answers that came before the wait count
        // too. After five seconds without enough of them the call returns false instead of
        // hanging.
        return m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_results.size() >= count; });
    }
    ReverseGeocodeResult result(size_t index)
    {
        std::lock_guard lock(m_mutex);
        // Returns a copy made under the lock. at() throws for an answer that has not come, so call
        // waitFor() first.
        return m_results.at(index);
    }
    std::thread::id thread(size_t index)
    {
        std::lock_guard lock(m_mutex);
        return m_threads.at(index);
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<ReverseGeocodeResult> m_results;
    std::vector<std::thread::id> m_threads;
};

// The latitude selects the behaviour: above 80 it throws, below -80 it returns neither placemark
// nor error, and in between it gives a fixed address at the point asked for.
class FakeProvider final : public ReverseGeocodingProvider {
public:
    ReverseGeocodeResult reverseGeocode(GeoCoordinate point) override
    {
        // Counted before the branches, so failing requests count as well. The counter is atomic
        // because it is raised on the geocoder's thread and read by the test.
        ++calls;
        if (point.latitude > 80)
            throw Exception(Exception::invalidArgument, "no service near the pole");
        if (point.latitude < -80)
            return {};
        auto address = Dictionary::create({ { "Street", "Unter den Linden 77" }, { "City", "Berlin" },
            { "State", "Berlin" }, { "ZIP", "10117" }, { "Country", "Germany" }, { "CountryCode", "DE" } });
        return { { Placemark::create(point, address, "Hotel") }, std::nullopt };
    }
    std::atomic<int> calls { 0 };
};

struct ProviderScope {
    explicit ProviderScope(RefPtr<ReverseGeocodingProvider> provider)
    {
        ReverseGeocoder::setProvider(std::move(provider));
    }
    // Runs even when an ASSERT leaves the test early, so the fake does not stay installed for
    // later tests. It sets no provider rather than the one from before.
    ~ProviderScope() { ReverseGeocoder::setProvider(nullptr); }
};

} // namespace

TEST(GeoCoordinate, MeasuresDistancesOnTheEllipsoid)
{
    struct Case {
        GeoCoordinate from;
        GeoCoordinate to;
        double metres;
        double tolerance;
    };
    // Vincenty's own test line (Flinders Peak to Buninyong), a degree along the equator and along a
    // meridian, pole to pole, and a point to itself.
    Case cases[] {
        { { degrees(-37, 57, 3.72030), degrees(144, 25, 29.52440) },
            { degrees(-37, 39, 10.15610), degrees(143, 55, 35.38390) }, 54972.271, 0.001 },
        { { 0, 0 }, { 0, 1 }, 111319.491, 0.001 },
        { { 0, 0 }, { 1, 0 }, 110574.389, 0.001 },
        { { 90, 0 }, { -90, 0 }, 20003931.459, 0.01 },
        { { 52.52, 13.405 }, { 52.52, 13.405 }, 0, 0 },
        { { -33.87, 151.21 }, { -33.87, 151.21 }, 0, 0 },
    };
    for (const auto& entry : cases) {
        EXPECT_NEAR(distanceBetween(entry.from, entry.to), entry.metres, entry.tolerance)
            << entry.from.latitude << "," << entry.from.longitude;
        // The distance must not depend on the direction. A tolerance of 0, used for a point to
        // itself, demands exactly zero.
        EXPECT_NEAR(distanceBetween(entry.to, entry.from), entry.metres, entry.tolerance);
    }
    // Nearly antipodal points, where the iteration does not settle, still get a distance.
    double far = distanceBetween({ 0, 0 }, { 0.5, 179.7 });
    // The bounds lie 120 km apart around the pole to pole distance of about 20004 km, which leaves
    // room for an approximate result.
    EXPECT_GT(far, 19900000);
    EXPECT_LT(far, 20020000);
    // -1 marks an invalid coordinate, here a latitude beyond 90 and a longitude that is not a
    // number; it can't be mistaken for a distance.
    EXPECT_EQ(distanceBetween({ 91, 0 }, { 0, 0 }), -1);
    EXPECT_EQ(distanceBetween({ 0, 0 }, { 0, NAN }), -1);
}

TEST(ReverseGeocoder, WithoutAServiceAnswersTheNearestCityOfTheZoneTable)
{
    ReverseGeocoder::setProvider(nullptr);
    struct Case {
        GeoCoordinate at;
        const char* city; // null: no placemark
        const char* country;
        const char* code;
    };
    const Case cases[] = {
        { { 52.52, 13.405 }, "Berlin", "Germany", "DE" },
        // About 50 km from the zone's principal place: still the city.
        { { 48.9, 3.0 }, "Paris", "France", "FR" },
        { { -34.6, -58.38 }, "Buenos Aires", "Argentina", "AR" },
        // Toulouse: the nearest principal place (Andorra) is farther than a city reaches.
        { { 43.6, 1.44 }, nullptr, nullptr, nullptr },
        { { 0, -140 }, nullptr, nullptr, nullptr },
    };
    Answers answers;
    for (const auto& entry : cases)
        ReverseGeocoder::reverseGeocode(entry.at, answers.completion());
    // The loop below pairs answers with cases by index, so it relies on answers arriving in the
    // order of the requests.
    ASSERT_TRUE(answers.waitFor(std::size(cases)));
    for (size_t index = 0; index < std::size(cases); ++index) {
        const Case& entry = cases[index];
        SCOPED_TRACE(index);
        auto result = answers.result(index);
        if (!entry.city) {
            EXPECT_TRUE(result.placemarks.empty());
            ASSERT_TRUE(result.error);
            EXPECT_EQ(result.error->code, GeocodeError::NoResult);
            continue;
        }
        ASSERT_FALSE(result.error);
        ASSERT_EQ(result.placemarks.size(), 1u);
        auto placemark = result.placemarks[0];
        EXPECT_EQ(placemark->locality(), entry.city);
        EXPECT_EQ(placemark->country(), entry.country);
        EXPECT_EQ(placemark->isoCountryCode(), entry.code);
        EXPECT_TRUE(placemark->thoroughfare().isEmpty());
        // The placemark carries the point asked for, not that of the city: 48.9, 3.0 stays as it
        // is although the answer is Paris.
        EXPECT_EQ(placemark->coordinate(), entry.at);
    }
    EXPECT_NE(answers.thread(0), std::this_thread::get_id());
}

TEST(ReverseGeocoder, AsksTheInstalledProviderOnItsOwnThread)
{
    auto fake = make<FakeProvider>();
    ProviderScope scope(fake);
    Answers answers;
    ReverseGeocoder::reverseGeocode({ 52.5163, 13.3777 }, answers.completion());
    ReverseGeocoder::reverseGeocode({ 85, 0 }, answers.completion());
    ReverseGeocoder::reverseGeocode({ -85, 0 }, answers.completion());
    ASSERT_TRUE(answers.waitFor(3));

    auto found = answers.result(0);
    ASSERT_FALSE(found.error);
    ASSERT_EQ(found.placemarks.size(), 1u);
    auto placemark = found.placemarks[0];
    EXPECT_EQ(placemark->name(), "Hotel");
    EXPECT_EQ(placemark->thoroughfare(), "Unter den Linden 77");
    EXPECT_EQ(placemark->locality(), "Berlin");
    EXPECT_EQ(placemark->postalCode(), "10117");
    EXPECT_EQ(placemark->addressDictionary()->get("Country"), Value("Germany"));
    // The address entry "CountryCode" is reached through the placemark under another key,
    // "ISOcountryCode".
    EXPECT_EQ(Value(placemark).valueForKey("ISOcountryCode"), Value("DE"));
    EXPECT_EQ(placemark->coordinate(), (GeoCoordinate { 52.5163, 13.3777 }));

    ASSERT_TRUE(answers.result(1).error);
    // The provider's exception reaches the caller as an error with the same message; the empty
    // result at -85 becomes NoResult.
    EXPECT_EQ(answers.result(1).error->message, "no service near the pole");
    ASSERT_TRUE(answers.result(2).error);
    EXPECT_EQ(answers.result(2).error->code, GeocodeError::NoResult);
    EXPECT_EQ(answers.thread(0), answers.thread(2));
    EXPECT_EQ(fake->calls, 3);
}

TEST(ReverseGeocoder, LetsAnAnswerScheduleARetryOnItsThread)
{
    ReverseGeocoder::setProvider(nullptr);
    Answers answers;
    std::mutex mutex;
    std::condition_variable retried;
    bool didRetry = false;
    // This callback runs on the geocoder's thread, so RunLoop::current() is that thread's loop and
    // the retry is made from there 20 ms later.
    ReverseGeocoder::reverseGeocode({ 1, 1 }, [&](const ReverseGeocodeResult& result) {
        RunLoop::current().postAfter(std::chrono::milliseconds(20), [&] {
            ReverseGeocoder::reverseGeocode({ 1, 1 }, answers.completion());
            std::lock_guard lock(mutex);
            didRetry = true;
            retried.notify_all();
        });
    });
    std::unique_lock lock(mutex);
    EXPECT_TRUE(retried.wait_for(lock, std::chrono::seconds(5), [&] { return didRetry; }));
    // The posted task takes this mutex on the geocoder's thread; held any longer, it could block
    // the thread that has to deliver the answer awaited next.
    lock.unlock();
    EXPECT_TRUE(answers.waitFor(1));
}
