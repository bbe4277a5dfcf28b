/*
 * Draws a map as a plain ground with a degree grid, keeps pin views on their coordinates and
 * animates moves between regions. The centre and the two deltas hold the target region and change
 * at once; while a move plays, `presentedRegion` blends from `m_regionFrom` to that target. The
 * region setters and `dragBy` read the drawn region first, then alter these fields and end in
 * `changed`, which places the pins, starts or ends the animations and calls `regionDidChange`.
 * Marks, their views and their drop flags lie in three vectors of equal length, so one index means
 * the same mark in each.
 */
#include "ui/MapView.h"

#include "image/GraphicsContext.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Exception.h"
#include "runtime/Format.h"
#include "ui/Label.h"
#include "ui/Touch.h"
#include "ui/ViewAnimation.h"
#include <algorithm>
#include <cmath>
#include <numbers>

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(MapView, "MKMapView")
ORVEX_DEFINE_CLASS_NAMED(MapPinAnnotationView, "MKPinAnnotationView")

namespace {

constexpr double metersPerDegreeLatitude = 111320;
// The map's own move to its region, 0 to 1, and the moves of its pins with it.
constexpr const char* regionMoveKey = "region";
// The vertical half of a region move and the drop animate the same key path; separate keys let one
// be removed without the other.
constexpr const char* pinRegionMoveXKey = "region.x";
constexpr const char* pinRegionMoveYKey = "region.y";
constexpr const char* pinDropKey = "drop";

double metersPerDegreeLongitude(double latitude)
{
    // A degree of longitude shrinks with the cosine of the latitude: about 55660 m at 60 degrees.
    // The floor of one metre keeps the divisions in `setRegion` within bounds at the poles, where
    // the cosine is practically zero.
    return std::max(1.0, metersPerDegreeLatitude * std::cos(latitude * std::numbers::pi / 180));
}

} // namespace

MapPinAnnotationView::MapPinAnnotationView(String reuseIdentifier)
    : View(Rect { { 0, 0 }, { width, height } })
    , m_reuseIdentifier(std::move(reuseIdentifier))
{
}

void MapPinAnnotationView::setCalloutShown(bool shown)
{
    // Asking for a callout on a mark without a title also takes away one that is already up.
    if (!shown || m_annotation.title.isEmpty()) {
        if (m_callout)
            m_callout->removeFromSuperview();
        m_callout = nullptr;
        return;
    }
    // The label lives only while the callout is shown, as `isCalloutShown` tests the pointer.
    // Showing it again just refreshes the text and frame.
    if (!m_callout) {
        m_callout = make<Label>();
        m_callout->setFont(Font::named("System", 12));
        m_callout->setBackgroundColor(Color::create(1, 1, 1));
        m_callout->setTextColor(Color::create(0, 0, 0));
        m_callout->setTextAlignment(TextAlignment::Center);
        addSubview(m_callout);
    }
    m_callout->setText(m_annotation.title);
    Size size = m_callout->sizeThatFits({ 240, 40 });
    // Centred over the pin with 6 points to spare on either side. Text of 60 by 15 gives x -28,
    // width 72, y -25 and height 21, so the box ends 4 points above the pin's view.
    m_callout->setFrame({ { (width - size.width - 12) / 2, -size.height - 10 }, { size.width + 12, size.height + 6 } });
}

void MapPinAnnotationView::touchesEnded(const Touch&)
{
    if (m_canShowCallout)
        setCalloutShown(!isCalloutShown());
}

void MapPinAnnotationView::drawPin(GraphicsContext& context, Point point)
{
    context.setFillColor(*Color::create(0.9, 0.2, 0.2));
    // The head takes up 18 to 6 points above the tip, and the needle the last 6. In the pin's own
    // view the tip is (8, 20), so the head runs from y 2 to 14.
    context.addEllipse({ { point.x - 6, point.y - 18 }, { 12, 12 } });
    context.fillPath();
    context.setStrokeColor(*Color::create(0.5, 0.1, 0.1));
    context.setLineWidth(2);
    context.moveTo({ point.x, point.y - 6 });
    context.lineTo(point);
    context.strokePath();
}

void MapPinAnnotationView::drawRect(GraphicsContext& context, Rect)
{
    drawPin(context, { width / 2, height });
}

MapView::MapView()
{
    // Pins are subviews that may lie outside the region, and a drop starts above the top edge;
    // clipping keeps both from being drawn beyond the map.
    setClipsToBounds(true);
    m_coordinatesLabel = make<Label>();
    m_coordinatesLabel->setFont(Font::named("System", 12));
    m_coordinatesLabel->setTextAlignment(TextAlignment::Center);
    m_coordinatesLabel->setAccessibilityIdentifier("mapCoordinates");
    // The map keeps its own colours in either appearance; the label follows the map.
    m_coordinatesLabel->setTextColor(Color::create(0, 0, 0));
    addSubview(m_coordinatesLabel);
}

MapView::~MapView() = default;

MapRegion MapView::presentedRegion() const
{
    MapRegion to = region();
    auto progress = presentationValue(regionMoveKey);
    if (!progress)
        return to;
    double p = std::clamp(*progress, 0.0, 1.0);
    // Linear on the screen: the scale (one over the extent) and the offset (centre over extent) move in
    // step, so that every point of the map travels along a straight line at an even pace.
    auto blend
        = [p](double fromCenter, double fromDelta, double toCenter, double toDelta, double& center, double& delta) {
              // From extent 1 at centre 0 to extent 4 at centre 10, halfway: scale 0.625, offset
              // 1.25, so extent 1.6 and centre 2. The point at 0 is then 1.25 extents left of the
              // centre, midway between 0 and 2.5. Both extents must be above zero.
              double scale = (1 - p) / fromDelta + p / toDelta;
              double offset = (1 - p) * fromCenter / fromDelta + p * toCenter / toDelta;
              delta = 1 / scale;
              center = offset / scale;
          };
    MapRegion shown;
    blend(m_regionFrom.center.latitude, m_regionFrom.latitudeDelta, to.center.latitude, to.latitudeDelta,
        shown.center.latitude, shown.latitudeDelta);
    blend(m_regionFrom.center.longitude, m_regionFrom.longitudeDelta, to.center.longitude, to.longitudeDelta,
        shown.center.longitude, shown.longitudeDelta);
    // `changed` may have moved the starting longitude a full turn away, so the blend can leave the
    // usual range: -185 is answered as 175.
    if (shown.center.longitude > 180)
        shown.center.longitude -= 360;
    if (shown.center.longitude < -180)
        shown.center.longitude += 360;
    return shown;
}

void MapView::changed(bool animated, const MapRegion& drawnBefore)
{
    m_coordinatesLabel->setText(format("%.5f, %.5f", { m_center.latitude, m_center.longitude }));
    setNeedsDisplay();
    // The pins take their final frames first; the animations below only shift them back from
    // there.
    placeAnnotationViews();
    // An animated change inside a `ViewAnimation` takes that duration, and a duration of zero
    // there means no move at all.
    double duration = animated ? ViewAnimation::currentDuration().value_or(defaultRegionAnimationSeconds) : 0;
    Size size = bounds().size;
    if (duration > 0 && size.width > 0 && size.height > 0) {
        // The move goes the short way round the globe.
        m_regionFrom = drawnBefore;
        // From 170 to -170 the start becomes -190, so the map crosses 20 degrees instead of
        // turning back through 340.
        if (m_center.longitude - m_regionFrom.center.longitude > 180)
            m_regionFrom.center.longitude += 360;
        else if (m_center.longitude - m_regionFrom.center.longitude < -180)
            m_regionFrom.center.longitude -= 360;
        LayerAnimation move;
        move.keyPath = regionMoveKey;
        // This animates a bare progress value, which `presentedRegion` reads back to work out what
        // to draw.
        move.fromValue = 0;
        move.toValue = 1;
        move.duration = duration;
        addAnimation(move, regionMoveKey);
        for (size_t index = 0; index < m_annotations.size(); ++index) {
            const auto& view = m_annotationViews[index];
            if (!view)
                continue;
            Point from = pointForCoordinate(m_annotations[index].coordinate, m_regionFrom);
            Point to = pointForCoordinate(m_annotations[index].coordinate);
            LayerAnimation along;
            along.duration = duration;
            along.keyPath = LayerAnimation::translationXKeyPath;
            // The frame already stands at the target, so the shift starts at the way back: a pin
            // drawn at x 40 and bound for 100 starts at -60.
            along.fromValue = from.x - to.x;
            view->addAnimation(along, pinRegionMoveXKey);
            along.keyPath = LayerAnimation::translationYKeyPath;
            along.fromValue = from.y - to.y;
            view->addAnimation(along, pinRegionMoveYKey);
        }
    } else {
        duration = 0;
        // An unanimated change ends a move in progress. Without the progress value
        // `presentedRegion` answers the target, and pins left with their animations would slide
        // over a map that stands still.
        removeAnimationForKey(regionMoveKey);
        for (const auto& view : m_annotationViews) {
            if (!view)
                continue;
            view->removeAnimationForKey(pinRegionMoveXKey);
            view->removeAnimationForKey(pinRegionMoveYKey);
        }
    }
    // Points are tested against the new region, but the fall is put off by the length of the move,
    // so that the pin lands on a map at rest.
    dropPinsComingIntoView(duration);
    // Called last, with fields, frames and animations already set. It gets the caller's
    // `animated`, even when no move was played.
    if (regionDidChange)
        regionDidChange(*this, animated);
}

void MapView::setCenterCoordinate(GeoCoordinate center, bool animated)
{
    // Must come before the fields change, because `presentedRegion` blends towards them. A change
    // made during a move thus starts from where the map is drawn.
    MapRegion drawn = presentedRegion();
    m_center = center;
    changed(animated, drawn);
}

void MapView::setRegion(GeoCoordinate center, double metersNorthSouth, double metersEastWest, bool animated)
{
    auto within = [](double value, double limit) { return std::isfinite(value) && value >= -limit && value <= limit; };
    // Written as `!(x > 0)` so that NaN is refused too. The check stands before the first
    // assignment, so a refused region leaves the map as it was.
    if (!within(center.latitude, 90) || !within(center.longitude, 180) || !(metersNorthSouth > 0) || !(metersEastWest > 0)
        || !std::isfinite(metersNorthSouth) || !std::isfinite(metersEastWest)) {
        throw Exception(Exception::invalidArgument,
            format("Invalid Region <center:%+.8f, %+.8f span:%+.8f meters, %+.8f meters>",
                { Value(center.latitude), Value(center.longitude), Value(metersNorthSouth), Value(metersEastWest) }));
    }
    MapRegion drawn = presentedRegion();
    m_center = center;
    // The floor keeps the extents above zero, as they are divisors in `pointForCoordinate` and in
    // the blend.
    m_latitudeDelta = std::max(1e-6, metersNorthSouth / metersPerDegreeLatitude);
    m_longitudeDelta = std::max(1e-6, metersEastWest / metersPerDegreeLongitude(center.latitude));
    // The visible region keeps the view's proportions, as a map's does: the wider side grows.
    Size size = bounds().size;
    if (size.width > 0 && size.height > 0) {
        double latitudePerPoint = m_latitudeDelta / size.height;
        double longitudePerPoint = m_longitudeDelta / size.width;
        // The coarser of the two scales wins, so the area asked for stays visible. 1000 by 1000 m
        // at the equator in a view 200 wide and 100 high needs 5 and 10 m per point; 10 is taken,
        // and the region becomes 2000 m wide and 1000 m high.
        double metersPerPoint = std::max(latitudePerPoint * metersPerDegreeLatitude, longitudePerPoint * metersPerDegreeLongitude(center.latitude));
        m_latitudeDelta = metersPerPoint * size.height / metersPerDegreeLatitude;
        m_longitudeDelta = metersPerPoint * size.width / metersPerDegreeLongitude(center.latitude);
    }
    changed(animated, drawn);
}

void MapView::setMapType(MapType type)
{
    m_mapType = type;
    // White for the dark ground that `drawRect` fills for the other types.
    m_coordinatesLabel->setTextColor(type == MapType::Standard ? Color::create(0, 0, 0) : Color::create(1, 1, 1));
    setNeedsDisplay();
}

void MapView::addAnnotation(Annotation annotation)
{
    // The delegate is asked before the mark is stored, so during the call `annotations` does not
    // hold it yet.
    RefPtr<MapPinAnnotationView> view = m_delegate ? m_delegate->viewForAnnotation(*this, annotation) : nullptr;
    // The three vectors grow together; a null view keeps its place so that the indexes still
    // match.
    m_annotations.push_back(std::move(annotation));
    m_annotationViews.push_back(view);
    m_awaitingDrop.push_back(false);
    if (view) {
        // The delegate may hand back a reused view, which must not bring an earlier mark's
        // movement with it.
        for (const char* key : { pinRegionMoveXKey, pinRegionMoveYKey, pinDropKey })
            view->removeAnimationForKey(key);
        view->setAnnotation(m_annotations.back());
        addSubview(view);
        // The frame has to be set before `dropPin`, which works out the height of the fall from
        // it.
        placeAnnotationViews();
        // A pin added while the map moves travels with it for the rest of the move.
        if (auto progress = presentationValue(regionMoveKey)) {
            // The progress is taken as the share of time gone by: 0.25 of a 0.4 second move leaves
            // 0.3 seconds.
            double remaining = animationForKey(regionMoveKey)->duration * (1 - *progress);
            Point from = pointForCoordinate(m_annotations.back().coordinate, presentedRegion());
            Point to = pointForCoordinate(m_annotations.back().coordinate);
            LayerAnimation along;
            along.duration = remaining;
            along.keyPath = LayerAnimation::translationXKeyPath;
            along.fromValue = from.x - to.x;
            view->addAnimation(along, pinRegionMoveXKey);
            along.keyPath = LayerAnimation::translationYKeyPath;
            along.fromValue = from.y - to.y;
            view->addAnimation(along, pinRegionMoveYKey);
        }
        if (view->animatesDrop()) {
            Point tip = pointForCoordinate(m_annotations.back().coordinate);
            // This tests the target region, so a pin may start to fall while the map is still
            // moving. One outside waits for a later region change or layout.
            if (showsPoint(tip))
                dropPin(*view, 0);
            else
                m_awaitingDrop.back() = true;
        }
    }
    setNeedsDisplay();
}

void MapView::dropPin(MapPinAnnotationView& view, double delay)
{
    // The pin falls from above the map's top edge onto its point.
    LayerAnimation drop;
    drop.keyPath = LayerAnimation::translationYKeyPath;
    // Starts with the tip at the top edge: a frame at y 80 and 20 high begins at -100. The fall
    // takes the same time from whatever height.
    drop.fromValue = -(view.frame().origin.y + view.frame().size.height);
    drop.toValue = 0;
    drop.duration = pinDropSeconds;
    drop.beginTime = delay;
    view.addAnimation(drop, pinDropKey);
}

void MapView::dropPinsComingIntoView(double delay)
{
    for (size_t index = 0; index < m_annotations.size(); ++index) {
        // The flag is set only for marks that have a view, so the view can be used below without a
        // null test. Clearing it makes the pin drop once.
        if (m_awaitingDrop[index] && showsPoint(pointForCoordinate(m_annotations[index].coordinate))) {
            m_awaitingDrop[index] = false;
            dropPin(*m_annotationViews[index], delay);
        }
    }
}

bool MapView::showsPoint(Point point) const
{
    Size size = bounds().size;
    // Points on the edges count as shown. A map without a size shows none, so pins added before
    // the first layout wait for `layoutSubviews`.
    return size.width > 0 && size.height > 0 && point.x >= 0 && point.y >= 0 && point.x <= size.width
        && point.y <= size.height;
}

void MapView::removeAllAnnotations()
{
    for (auto& view : m_annotationViews) {
        if (!view)
            continue;
        // Otherwise a reused pin would come back with the old mark's title above it.
        view->setCalloutShown(false);
        for (const char* key : { pinRegionMoveXKey, pinRegionMoveYKey, pinDropKey })
            view->removeAnimationForKey(key);
        view->removeFromSuperview();
        // Views without an identifier could not be asked for again by name and are let go. The
        // moved-from entries are cleared just below.
        if (!view->reuseIdentifier().isEmpty())
            m_reusableAnnotationViews.push_back(std::move(view));
    }
    m_annotations.clear();
    m_annotationViews.clear();
    m_awaitingDrop.clear();
    setNeedsDisplay();
}

RefPtr<MapPinAnnotationView> MapView::dequeueReusableAnnotationView(const String& identifier)
{
    auto found = std::find_if(m_reusableAnnotationViews.begin(), m_reusableAnnotationViews.end(),
        [&](const auto& view) { return view->reuseIdentifier() == identifier; });
    if (found == m_reusableAnnotationViews.end())
        return nullptr;
    // Taken out of the pool, so that one view is not handed out for two marks. It keeps its drop
    // and callout settings and its old mark until `addAnnotation` sets the new one.
    RefPtr<MapPinAnnotationView> view = std::move(*found);
    m_reusableAnnotationViews.erase(found);
    return view;
}

RefPtr<MapPinAnnotationView> MapView::viewForAnnotation(size_t index) const
{
    return index < m_annotationViews.size() ? m_annotationViews[index] : nullptr;
}

void MapView::placeAnnotationViews()
{
    for (size_t index = 0; index < m_annotations.size(); ++index) {
        if (const auto& view = m_annotationViews[index]) {
            Point tip = pointForCoordinate(m_annotations[index].coordinate);
            // The tip is the middle of the bottom edge: a point at (100, 50) puts the frame's
            // origin at (92, 30).
            view->setFrame({ { tip.x - MapPinAnnotationView::width / 2, tip.y - MapPinAnnotationView::height },
                { MapPinAnnotationView::width, MapPinAnnotationView::height } });
        }
    }
}

void MapView::dragBy(Point distance)
{
    Size size = bounds().size;
    if (size.width <= 0 || size.height <= 0)
        return;
    MapRegion drawn = presentedRegion();
    // A drag during a move picks the map up where it is drawn rather than at its target.
    m_center = drawn.center;
    // The ground follows the finger, so the centre goes the other way: 32 points right on a map
    // 320 wide and 0.01 degrees across moves it 0.001 west. Latitude stops at the poles, longitude
    // wraps round.
    m_center.latitude = std::clamp(m_center.latitude + distance.y / size.height * m_latitudeDelta, -90.0, 90.0);
    m_center.longitude = m_center.longitude - distance.x / size.width * m_longitudeDelta;
    if (m_center.longitude > 180)
        m_center.longitude -= 360;
    if (m_center.longitude < -180)
        m_center.longitude += 360;
    // The second argument counts only for an animated change, so the new region serves as well.
    changed(false, region());
}

void MapView::touchesBegan(const Touch& touch)
{
    m_lastTouch = touch.locationInView(this);
}

void MapView::touchesMoved(const Touch& touch)
{
    Point now = touch.locationInView(this);
    dragBy({ now.x - m_lastTouch.x, now.y - m_lastTouch.y });
    // Each step is measured from the one before, so the distance already applied is not added
    // again.
    m_lastTouch = now;
}

void MapView::layoutSubviews()
{
    m_coordinatesLabel->setFrame({ { 0, bounds().size.height - 22 }, { bounds().size.width, 18 } });
    placeAnnotationViews();
    // New bounds can bring waiting points into view, above all when the map first gets its size.
    dropPinsComingIntoView(0);
}

Point MapView::pointForCoordinate(GeoCoordinate coordinate) const
{
    return pointForCoordinate(coordinate, region());
}

Point MapView::pointForCoordinate(GeoCoordinate coordinate, const MapRegion& shown) const
{
    Size size = bounds().size;
    // With a view of 200 by 100 and extents of 0.02, a point 0.005 north and east of the centre
    // lies at (150, 25). Latitude is subtracted because y grows downwards.
    return { size.width / 2 + (coordinate.longitude - shown.center.longitude) / shown.longitudeDelta * size.width,
        size.height / 2 - (coordinate.latitude - shown.center.latitude) / shown.latitudeDelta * size.height };
}

void MapView::drawRect(GraphicsContext& context, Rect rect)
{
    bool imagery = m_mapType != MapType::Standard;
    context.setFillColor(imagery ? *Color::create(0.22, 0.3, 0.22) : *Color::create(0.93, 0.92, 0.88));
    context.fillRect(rect);
    // Grid lines at round fractions of a degree, about six across, of the region as drawn now.
    MapRegion shown = presentedRegion();
    Size size = bounds().size;
    // Takes the power of ten at or below a sixth of the extent: 0.01 / 6 is about 0.0017, so the
    // step is 0.001 and ten steps fit across. The 1e-9 keeps the logarithm defined.
    double step = std::pow(10, std::floor(std::log10(std::max(shown.longitudeDelta, 1e-9) / 6)));
    context.setStrokeColor(imagery ? *Color::create(0.45, 0.55, 0.45) : *Color::create(0.8, 0.79, 0.75));
    context.setLineWidth(1);
    // Starts at the multiple of the step at or before the left edge, which ties the lines to the
    // coordinates, so they travel with the map.
    double firstLongitude = std::floor((shown.center.longitude - shown.longitudeDelta / 2) / step) * step;
    for (double longitude = firstLongitude; longitude <= shown.center.longitude + shown.longitudeDelta / 2;
         longitude += step) {
        double x = pointForCoordinate({ shown.center.latitude, longitude }, shown).x;
        context.moveTo({ x, 0 });
        context.lineTo({ x, size.height });
    }
    double latitudeStep = std::pow(10, std::floor(std::log10(std::max(shown.latitudeDelta, 1e-9) / 6)));
    double firstLatitude = std::floor((shown.center.latitude - shown.latitudeDelta / 2) / latitudeStep) * latitudeStep;
    for (double latitude = firstLatitude; latitude <= shown.center.latitude + shown.latitudeDelta / 2;
         latitude += latitudeStep) {
        double y = pointForCoordinate({ latitude, shown.center.longitude }, shown).y;
        context.moveTo({ 0, y });
        context.lineTo({ size.width, y });
    }
    context.strokePath();
    // Marks with a view of their own are that view's to draw.
    for (size_t index = 0; index < m_annotations.size(); ++index) {
        // Placed by the drawn region and not the target, so these marks keep step with the grid
        // during a move.
        if (!m_annotationViews[index])
            MapPinAnnotationView::drawPin(context, pointForCoordinate(m_annotations[index].coordinate, shown));
    }
}

} // namespace Orvex
