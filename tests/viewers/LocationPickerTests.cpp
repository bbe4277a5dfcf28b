/*
 * Tests the screen for picking a place on a map and, at the end, the map viewer that shares its
 * map type. The search tests install one of two fake providers, which run away from the test's
 * thread, so their answers have to be awaited. Typing delays are stepped through with a virtual
 * clock, and the delegate collects whether a picker was left with a save. The map type lives in
 * shared settings that outlast a test, so the tests that change it set it back.
 */
#include "ViewersTestSupport.h"
#include "viewers/KPLocationViewController.h"
#include "viewers/KPMapSearchProvider.h"
#include "viewers/KPMapViewController.h"
#include "location/GeoCoordinate.h"
#include "model/KPSettings.h"
#include "notify/NotificationCenter.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "services/KPLocationManager.h"
#include "support/VirtualClock.h"
#include "image/Bitmap.h"
#include "image/Image.h"
#include "ui/AlertController.h"
#include "ui/ImageView.h"
#include "ui/MapView.h"
#include "ui/NavigationController.h"
#include "ui/SearchBar.h"
#include "ui/SegmentedControl.h"
#include "ui/TextField.h"
#include "ui/Window.h"
#include "utilities/KPLocation.h"
#include "loop/ConditionWait.h"
#include <atomic>
#include <cmath>
#include <thread>
#include "time/TimeZone.h"
#include <gtest/gtest.h>

using namespace Orvex;
using namespace ViewersTest;

class ViewersMapSearch final : public KPMapSearchProvider {
    ORVEX_OBJECT(ViewersMapSearch, KPMapSearchProvider)
public:
    ViewersMapSearch() = default;
    RefPtr<Array> search(const String& query, String&) override
    {
        ++searches;
        lastQuery = query.utf8();
        // An empty array, not null, lets a test tell an answered search without results from one
        // that is still unanswered.
        if (query == "nothing")
            return Array::create();
        return Array::create({ Value(Dictionary::create({ { Value("name"), Value("Harbour") }, { Value("latitude"), Value(53.54) },
            { Value("longitude"), Value(9.98) } })) });
    }
    std::atomic<int> searches { 0 };
    // A plain string, unlike the atomic counter, so the test reads it only after the result has
    // shown up on the screen.
    std::string lastQuery;
};
ORVEX_DEFINE_CLASS(ViewersMapSearch)

// Holds each search for "Ha" until the test lets it go; finds one place named after each query.
class ViewersHeldMapSearch final : public KPMapSearchProvider {
    ORVEX_OBJECT(ViewersHeldMapSearch, KPMapSearchProvider)
public:
    ViewersHeldMapSearch() = default;
    RefPtr<Array> search(const String& query, String&) override
    {
        // Just the query "Ha" is blocked, and other queries answer at once. One that starts during
        // the block sets laterStartedWhileHeld, which proves that the screen went on working.
        if (query == "Ha") {
            ++heldSearches;
            held = true;
            // The limit of ten seconds turns a missing resume into a failed expectation instead of
            // an endless wait.
            EXPECT_EQ(release.wait(std::chrono::seconds(10)), ConditionWait::Result::Resumed);
            held = false;
        } else if (held) {
            laterStartedWhileHeld = true;
        }
        // Counted before the answer is returned, so a test that has seen the count still has to
        // drain before the screen can be expected to know the result.
        ++answered;
        return Array::create({ Value(Dictionary::create({ { Value("name"), Value(query) }, { Value("latitude"), Value(53.54) },
            { Value("longitude"), Value(9.98) } })) });
    }
    ConditionWait release;
    std::atomic<int> heldSearches { 0 };
    std::atomic<bool> held { false };
    std::atomic<bool> laterStartedWhileHeld { false };
    std::atomic<int> answered { 0 };
};
ORVEX_DEFINE_CLASS(ViewersHeldMapSearch)

namespace {

class LocationPicker : public ViewerTest, public KPLocationViewControllerDelegate {
protected:
    void TearDown() override
    {
        // The provider is installed globally, so it is removed here to keep the next test from
        // searching with it.
        KPMapSearchProvider::install(nullptr);
        ViewerTest::TearDown();
    }

    void locationViewControllerFinished(KPLocationViewController&, bool saved) override { reports.push_back(saved); }

    // A null location opens the picker for a new place. Delegate, read-only state and location are
    // set before the presentation, so the picker has them when it appears.
    RefPtr<KPLocationViewController> present(RefPtr<KPLocation> location, bool readOnly = false)
    {
        auto picker = KPLocationViewController::newInstance();
        picker->setDelegate(this);
        picker->setReadOnly(readOnly);
        picker->setLocation(location);
        // EXPECT instead of ASSERT, because a fatal assertion returns without a value and does not
        // compile in a function that returns one.
        EXPECT_TRUE(root().presentViewController(NavigationController::create(picker), false));
        drain();
        presenter->window()->update();
        later(0.6);
        return picker;
    }

    OrvexTest::VirtualClock m_clock { Date(800000000) };
    std::vector<bool> reports;
};

} // namespace

TEST_F(LocationPicker, ANewPlaceTakesTheMapsCentreAndSmallerExtent)
{
    auto picker = present(nullptr);
    picker->mapView().setRegion({ 48.2, 16.37 }, 300, 500);
    picker->edtName().setText("Office");
    // The spans are measured on the map rather than taken as 300 and 500, so the check holds for
    // the region the map really shows. Each runs from half a delta below the centre to half a
    // delta above it, which is the full extent. The radius is the smaller of the two, rounded, and
    // not half of it.
    double northSouth = distanceBetween({ 48.2 - picker->mapView().latitudeDelta() / 2, 16.37 }, { 48.2 + picker->mapView().latitudeDelta() / 2, 16.37 });
    double eastWest = distanceBetween({ 48.2, 16.37 - picker->mapView().longitudeDelta() / 2 }, { 48.2, 16.37 + picker->mapView().longitudeDelta() / 2 });
    picker->doSave();
    later(0.6);
    ASSERT_EQ(reports, (std::vector<bool> { true }));
    auto location = picker->location();
    ASSERT_TRUE(location);
    EXPECT_DOUBLE_EQ(location->latitude(), 48.2);
    EXPECT_DOUBLE_EQ(location->longitude(), 16.37);
    EXPECT_EQ(location->radius(), std::round(std::min(northSouth, eastWest)));
    EXPECT_GT(location->radius(), 250);
    EXPECT_TRUE(location->notifyWhenArrive());
    EXPECT_FALSE(location->notifyWhenLeave());
    EXPECT_EQ(location->name(), String("Office"));
    ASSERT_TRUE(location->timeZone());
    // The test sets no zone itself; the coordinates 48.2, 16.37 lie in Vienna.
    EXPECT_EQ(location->timeZone()->name(), String("Europe/Vienna"));
    EXPECT_TRUE(picker->isNew());
}

// Counted from the first key, "Ha" arrives at 0.5 s and the check for no search comes at 1.4 s,
// when more than a second has passed since "H" but just 0.9 s since "Ha". At 1.6 s, 1.1 s after
// the last change, the single search is due.
TEST_F(LocationPicker, SearchWaitsOneSecondAfterTheLastKeystroke)
{
    auto search = make<ViewersMapSearch>();
    KPMapSearchProvider::install(search);
    auto picker = present(KPLocation::locationWithLatitude(1, 2, Value(), 0));
    picker->edtSearch().setText("H");
    later(0.5);
    picker->edtSearch().setText("Ha");
    later(0.9);
    EXPECT_EQ(search->searches.load(), 0);
    later(0.2);
    ASSERT_TRUE(runUntil([&] { return picker->foundLocationsVisible(); }));
    EXPECT_EQ(search->searches.load(), 1);
    EXPECT_EQ(search->lastQuery, "Ha");
    ASSERT_EQ(picker->foundLocations()->count(), 1u);

    // Choosing a result makes it the place and counts as a change.
    picker->chooseFoundLocation(0);
    EXPECT_EQ(picker->location()->name(), String("Harbour"));
    EXPECT_TRUE(picker->dirty());

    // Clearing the text hides the results at once.
    picker->edtSearch().setText("");
    EXPECT_FALSE(picker->foundLocationsVisible());

    // A search without results leaves the row hidden, once its empty answer is in.
    picker->edtSearch().setText("nothing");
    later(1.1);
    ASSERT_TRUE(runUntil([&] {
        auto found = picker->foundLocations();
        return found && found->count() == 0;
    }));
    // One search for "Ha" and one for "nothing"; clearing the text in between added none.
    EXPECT_EQ(search->searches.load(), 2);
    EXPECT_FALSE(picker->foundLocationsVisible());
}

// The screen never waits for a search, and only the latest search changes the list: a slow earlier one
// and one answering after the text was cleared are dropped.
TEST_F(LocationPicker, ASlowSearchNeitherHoldsTheScreenNorShowsStaleResults)
{
    auto search = make<ViewersHeldMapSearch>();
    KPMapSearchProvider::install(search);
    auto picker = present(KPLocation::locationWithLatitude(1, 2, Value(), 0));
    picker->edtSearch().setText("Ha");
    later(1.1);
    ASSERT_TRUE(OrvexTest::waitUntil([&] { return search->heldSearches.load() == 1; }));

    // Should the screen wait for the held search, this lets it go, so that the test fails instead of hanging.
    std::thread watchdog([&] {
        // In a passing run this thread is also what frees "Ha": it first waits for "Hb" to be
        // answered, so the older search answers last.
        OrvexTest::waitUntil([&] { return search->answered.load() == 1; }, std::chrono::seconds(60));
        search->release.resume();
    });
    picker->edtSearch().setText("Hb");
    later(1.1);
    ASSERT_TRUE(runUntil([&] { return search->answered.load() == 2; }));
    // A thread must be joined before its object is destroyed, and this one uses locals of the test
    // by reference.
    watchdog.join();
    // Lets the late answer to "Ha" reach the screen, so that the checks show it being dropped and
    // not merely still on its way.
    drain();
    EXPECT_TRUE(search->laterStartedWhileHeld.load()) << "the screen waited for the earlier search";
    ASSERT_TRUE(picker->foundLocations());
    ASSERT_EQ(picker->foundLocations()->count(), 1u);
    EXPECT_EQ(picker->foundLocations()->at(0).asRef<KPLocation>()->name(), String("Hb"));

    // The text is cleared while "Ha" is searched again: its answer comes too late to show.
    picker->edtSearch().setText("Ha");
    later(1.1);
    ASSERT_TRUE(OrvexTest::waitUntil([&] { return search->heldSearches.load() == 2; }));
    picker->edtSearch().setText("");
    EXPECT_FALSE(picker->foundLocationsVisible());
    search->release.resume();
    ASSERT_TRUE(OrvexTest::waitUntil([&] { return search->answered.load() == 3; }));
    drain();
    EXPECT_FALSE(picker->foundLocationsVisible());
    // Null rather than empty: clearing the text discards the earlier list, and the late answer
    // does not bring one back.
    EXPECT_FALSE(picker->foundLocations());
}

TEST_F(LocationPicker, ANewPlaceMovesToTheFirstFixWhateverItsName)
{
    // A fix under either name must move the map and give the picker a location, without counting
    // as a change by the user. Each name is tried on a fresh picker, so the second fix is again a
    // first one.
    for (const char* notification : { NOTIFICATION_NEW_LOCATION, NOTIFICATION_LOCATION }) {
        auto picker = present(nullptr);
        auto fix = KPLocation::locationWithLatitude(40.5, -3.7, Value(), 0);
        NotificationCenter::defaultCenter().post(notification, Value(fix));
        drain();
        ASSERT_TRUE(picker->location()) << notification;
        EXPECT_DOUBLE_EQ(picker->mapView().centerCoordinate().latitude, 40.5) << notification;
        EXPECT_FALSE(picker->dirty()) << notification;
        root().dismissViewController(false);
        drain();
    }
}

TEST_F(LocationPicker, ReadOnlyPickersNeverChangeAndCancelAsksAfterAMove)
{
    auto place = KPLocation::locationWithLatitude(10, 20, Value(), 0);
    auto readOnly = present(place, true);
    readOnly->mapView().dragBy({ 40, 40 });
    EXPECT_FALSE(readOnly->dirty());
    EXPECT_FALSE(readOnly->edtName().isEnabled());
    root().dismissViewController(false);
    drain();

    // The same place object is used again, so the last check also shows that the dragged position
    // was not written into it: its latitude is still 10 after the move was discarded.
    auto picker = present(place);
    picker->mapView().dragBy({ 40, 40 });
    EXPECT_TRUE(picker->dirty());
    picker->doCancel();
    drain();
    ASSERT_TRUE(presenter->lastAlert());
    EXPECT_EQ(presenter->lastAlert()->message(), String("Location was changed. Would you like to save changes?"));
    // Cancel withdraws the request, so no report arrives and the question can be asked again. No
    // discards the move and reports false.
    presenter->tapActionWithTitle("Cancel");
    drain();
    EXPECT_TRUE(reports.empty());
    picker->doCancel();
    drain();
    presenter->tapActionWithTitle("No");
    later(0.6);
    EXPECT_EQ(reports, (std::vector<bool> { false }));
    EXPECT_DOUBLE_EQ(place->latitude(), 10);
}

TEST_F(LocationPicker, MapTypeIsSharedThroughTheSettings)
{
    auto picker = present(nullptr);
    picker->segMapType().setSelectedSegmentIndex(1);
    picker->mapTypeChanged();
    EXPECT_EQ(KPSettings::getInstance().mapType(), 1u);
    root().dismissViewController(false);
    drain();
    auto next = present(nullptr);
    EXPECT_EQ(next->mapView().mapType(), MapView::MapType::Satellite);
    // The settings are one shared instance, so the map type goes back to 0 for the tests that
    // follow.
    KPSettings::getInstance().setMapType(0);
}

// The target mark sits over the map's centre, blue over the street map and yellow over the others, and
// is left out when the place is only viewed.
TEST_F(LocationPicker, TheCentreTargetTakesTheMapTypesColour)
{
    // The colour of the mark's most opaque pixel.
    auto markColour = [](const ImageView& target) {
        // Starts fully transparent, so the first pixel with some opacity replaces it. Picking the
        // most opaque one keeps half-transparent edge pixels, whose colour may be blended, out of
        // the check.
        PixelRGBA strongest {};
        const Bitmap& bitmap = target.image()->bitmap();
        for (int y = 0; y < bitmap.height(); ++y) {
            for (int x = 0; x < bitmap.width(); ++x) {
                PixelRGBA pixel = bitmap.pixel(x, y);
                if (pixel.alpha > strongest.alpha)
                    strongest = pixel;
            }
        }
        return strongest;
    };
    auto picker = present(KPLocation::locationWithLatitude(10, 20, Value(), 0));
    auto& target = picker->mapCenterDecorationView();
    ASSERT_TRUE(target.image());
    EXPECT_FALSE(target.isHidden());
    EXPECT_DOUBLE_EQ(target.alpha(), 0.7);
    Rect map = picker->mapView().frame();
    Rect mark = target.frame();
    EXPECT_DOUBLE_EQ(mark.origin.x + mark.size.width / 2, map.origin.x + map.size.width / 2);
    EXPECT_DOUBLE_EQ(mark.origin.y + mark.size.height / 2, map.origin.y + map.size.height / 2);
    PixelRGBA street = markColour(target);
    EXPECT_GT(street.alpha, 200);
    EXPECT_LT(street.red, 30);
    EXPECT_GT(street.blue, 200);

    picker->segMapType().setSelectedSegmentIndex(1);
    picker->mapTypeChanged();
    // The helper fetches the image from the view again, so it sees the mark as it is after the
    // change. Yellow shows as much red and green with hardly any blue.
    PixelRGBA satellite = markColour(target);
    EXPECT_GT(satellite.red, 200);
    EXPECT_GT(satellite.green, 150);
    EXPECT_LT(satellite.blue, 30);
    KPSettings::getInstance().setMapType(0);
    root().dismissViewController(false);
    drain();

    auto viewed = present(KPLocation::locationWithLatitude(10, 20, Value(), 0), true);
    EXPECT_TRUE(viewed->mapCenterDecorationView().isHidden());
}

// The viewer is not presented; calling its handler directly is enough to apply segment 2 and store
// it. The picker opened afterwards starts as Hybrid without being told, so the value must have
// come through the settings.
TEST_F(LocationPicker, MapViewerSharesTheMapType)
{
    auto viewer = KPMapViewController::newInstance();
    viewer->segMapType().setSelectedSegmentIndex(2);
    viewer->mapTypeChanged();
    EXPECT_EQ(viewer->mapView().mapType(), MapView::MapType::Hybrid);
    auto picker = present(nullptr);
    EXPECT_EQ(picker->mapView().mapType(), MapView::MapType::Hybrid);
    KPSettings::getInstance().setMapType(0);
}
