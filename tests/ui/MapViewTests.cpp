#include "UITestSupport.h"
#include "image/Image.h"
#include "ui/MapView.h"
#include "ui/ViewAnimation.h"
#include <chrono>

using namespace Orvex;
using namespace OrvexTest;

namespace {

// The red of a pin's head, drawn by the map for its own marks and by pin views alike.
bool isPinRed(const Image& image, double x, double y)
{
    PixelRGBA pixel = image.bitmap().pixel(static_cast<int>(x), static_cast<int>(y));
    return pixel.red > 200 && pixel.green < 100 && pixel.blue < 100;
}

// The columns of a row that show a pin's red.
std::vector<int> redColumns(const Image& image, int y)
{
    std::vector<int> columns;
    for (int x = 0; x < image.pixelWidth(); ++x) {
        if (isPinRed(image, x, y))
            columns.push_back(x);
    }
    return columns;
}

// The middle of the red columns of a row; -1 for none.
double redMiddle(const Image& image, int y)
{
    auto columns = redColumns(image, y);
    return columns.empty() ? -1 : (columns.front() + columns.back()) / 2.0;
}

// Whether the map shows red anywhere.
bool showsRed(const Image& image)
{
    for (int y = 0; y < image.pixelHeight(); ++y) {
        if (!redColumns(image, y).empty())
            return true;
    }
    return false;
}

class DroppingPins final : public MapViewDelegate {
public:
    RefPtr<MapPinAnnotationView> viewForAnnotation(MapView&, const MapAnnotation&) override
    {
        auto pin = make<MapPinAnnotationView>(String("pin"));
        pin->setAnimatesDrop(true);
        return pin;
    }
};

// Where a coordinate's longitude is drawn on a map 100 points wide showing the region.
double drawnX(const MapRegion& region, double longitude)
{
    return 50 + (longitude - region.center.longitude) / region.longitudeDelta * 100;
}

class MapViewTest : public VirtualTimeUITest { };

} // namespace

// The map answers an animated region at once, and draws the move there over the duration of the
// animation it was made in: a mark halfway at half the time, every point on a straight line even when
// the extent changes. A change that is not animated is drawn at once and ends a move under way.
TEST_F(MapViewTest, AnAnimatedRegionChangeIsDrawnAsAMoveOverTheAnimationsDuration)
{
    auto map = make<MapView>();
    map->setFrame({ 0, 0, 100, 100 });
    map->addAnnotation({ { 0, 0 }, String() });
    map->setCenterCoordinate({ 0, 0.0025 });
    // The mark's head is drawn 12 points above its point.
    auto snapshot = [&] { return map->snapshot(1); };
    EXPECT_NEAR(redMiddle(*snapshot(), 38), 25, 1);

    bool completed = false;
    ViewAnimation::animate(
        1,
        [&] {
            map->setCenterCoordinate({ 0, -0.0025 }, true);
        },
        [&](bool) { completed = true; });
    EXPECT_DOUBLE_EQ(map->centerCoordinate().longitude, -0.0025) << "the map answers its new region at once";
    EXPECT_TRUE(map->hasAnimationsInFlight());
    EXPECT_NEAR(redMiddle(*snapshot(), 38), 25, 1) << "drawn where it was";
    later(0.5);
    EXPECT_NEAR(redMiddle(*snapshot(), 38), 50, 1) << "halfway at half the time";
    EXPECT_NEAR(map->presentedRegion().center.longitude, 0, 1e-9);
    EXPECT_FALSE(completed);
    later(0.5);
    EXPECT_NEAR(redMiddle(*snapshot(), 38), 75, 1);
    EXPECT_FALSE(map->hasAnimationsInFlight());
    EXPECT_TRUE(completed) << "the animation's completion comes after its duration, as before";

    // Set at once, the region is drawn at once, and the move under way is over.
    map->setCenterCoordinate({ 0, 0.0025 });
    EXPECT_FALSE(map->hasAnimationsInFlight());
    EXPECT_NEAR(redMiddle(*snapshot(), 38), 25, 1);
    // Animated outside an animation, the move takes the map's own time.
    map->setCenterCoordinate({ 0, -0.0025 }, true);
    later(MapView::defaultRegionAnimationSeconds / 2);
    EXPECT_NEAR(redMiddle(*snapshot(), 38), 50, 1);
    later(MapView::defaultRegionAnimationSeconds / 2);
    EXPECT_FALSE(map->hasAnimationsInFlight());

    // A zoom: both marks keep to straight lines, at an even pace.
    map->setRegion({ 0, 0 }, 1000, 1000);
    MapRegion before = map->presentedRegion();
    ViewAnimation::animate(0.4, [&] { map->setRegion({ 0.001, 0.002 }, 400, 400, true); });
    MapRegion after = map->region();
    later(0.1);
    MapRegion quarter = map->presentedRegion();
    for (double longitude : { 0.0, 0.003 }) {
        SCOPED_TRACE(longitude);
        EXPECT_NEAR(
            drawnX(quarter, longitude), 0.75 * drawnX(before, longitude) + 0.25 * drawnX(after, longitude), 1e-6);
    }
}

// A pin that drops falls from above the map onto its point: at once when its point is in view as it is
// added, else once the move that brings the point into view has been drawn; while the map moves, its
// pins travel with it.
TEST_F(MapViewTest, PinsDropWhenTheirPointComesIntoViewAndTravelWithTheMap)
{
    DroppingPins pins;
    auto map = make<MapView>();
    map->setFrame({ 0, 0, 100, 100 });
    map->setDelegate(&pins);
    map->setCenterCoordinate({ 0, 0 });

    // In view: the pin falls from above the top edge onto its point (its tip at 50, 50; its head's
    // middle 12 points above) over the drop's time.
    map->addAnnotation({ { 0, 0 }, String() });
    RefPtr<MapPinAnnotationView> near = map->viewForAnnotation(0);
    ASSERT_TRUE(near);
    EXPECT_EQ(near->frame().origin.y + MapPinAnnotationView::height, 50) << "the pin's own place is its point";
    later(MapView::pinDropSeconds / 2);
    auto halfway = map->snapshot(1);
    EXPECT_NEAR(redMiddle(*halfway, 13), 50, 1) << "halfway down";
    EXPECT_EQ(redMiddle(*halfway, 38), -1);
    later(MapView::pinDropSeconds / 2);
    EXPECT_NEAR(redMiddle(*map->snapshot(1), 38), 50, 1);
    EXPECT_FALSE(map->hasAnimationsInFlight());

    // Out of view: the pin waits, and drops once the map has moved to it.
    map->removeAllAnnotations();
    map->addAnnotation({ { 1, 1 }, String() });
    EXPECT_FALSE(showsRed(*map->snapshot(1)));
    EXPECT_FALSE(map->hasAnimationsInFlight()) << "nothing drops out of view";
    ViewAnimation::animate(0.5, [&] { map->setCenterCoordinate({ 1, 1 }, true); });
    later(0.25);
    EXPECT_FALSE(showsRed(*map->snapshot(1))) << "above the map until the move is over";
    later(0.25 + MapView::pinDropSeconds / 2);
    EXPECT_NEAR(redMiddle(*map->snapshot(1), 13), 50, 1) << "falling once the map is there";
    later(MapView::pinDropSeconds / 2);
    EXPECT_NEAR(redMiddle(*map->snapshot(1), 38), 50, 1);

    // A pin in view travels with the map: at half the move, halfway.
    ViewAnimation::animate(1, [&] { map->setCenterCoordinate({ 1, 1.0025 }, true); });
    later(0.5);
    EXPECT_NEAR(redMiddle(*map->snapshot(1), 38), 37.5, 1);
    EXPECT_NEAR(map->viewForAnnotation(0)->frame().origin.x + MapPinAnnotationView::width / 2, 25, 1e-9)
        << "its place is where the move ends";
    later(0.5);
    EXPECT_NEAR(redMiddle(*map->snapshot(1), 38), 25, 1);
    map->setDelegate(nullptr);
}
