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
constexpr double pinDropSeconds = 0.3;

double metersPerDegreeLongitude(double latitude)
{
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
    if (!shown || m_annotation.title.isEmpty()) {
        if (m_callout)
            m_callout->removeFromSuperview();
        m_callout = nullptr;
        return;
    }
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

void MapView::changed(bool animated)
{
    m_coordinatesLabel->setText(format("%.5f, %.5f", { m_center.latitude, m_center.longitude }));
    setNeedsDisplay();
    placeAnnotationViews();
    if (regionDidChange)
        regionDidChange(*this, animated);
}

void MapView::setCenterCoordinate(GeoCoordinate center, bool animated)
{
    m_center = center;
    changed(animated);
}

void MapView::setRegion(GeoCoordinate center, double metersNorthSouth, double metersEastWest, bool animated)
{
    auto within = [](double value, double limit) { return std::isfinite(value) && value >= -limit && value <= limit; };
    if (!within(center.latitude, 90) || !within(center.longitude, 180) || !(metersNorthSouth > 0) || !(metersEastWest > 0)
        || !std::isfinite(metersNorthSouth) || !std::isfinite(metersEastWest)) {
        throw Exception(Exception::invalidArgument,
            format("Invalid Region <center:%+.8f, %+.8f span:%+.8f meters, %+.8f meters>",
                { Value(center.latitude), Value(center.longitude), Value(metersNorthSouth), Value(metersEastWest) }));
    }
    m_center = center;
    m_latitudeDelta = std::max(1e-6, metersNorthSouth / metersPerDegreeLatitude);
    m_longitudeDelta = std::max(1e-6, metersEastWest / metersPerDegreeLongitude(center.latitude));
    // The visible region keeps the view's proportions, as a map's does: the wider side grows.
    Size size = bounds().size;
    if (size.width > 0 && size.height > 0) {
        double latitudePerPoint = m_latitudeDelta / size.height;
        double longitudePerPoint = m_longitudeDelta / size.width;
        double metersPerPoint = std::max(latitudePerPoint * metersPerDegreeLatitude, longitudePerPoint * metersPerDegreeLongitude(center.latitude));
        m_latitudeDelta = metersPerPoint * size.height / metersPerDegreeLatitude;
        m_longitudeDelta = metersPerPoint * size.width / metersPerDegreeLongitude(center.latitude);
    }
    changed(animated);
}

void MapView::setMapType(MapType type)
{
    m_mapType = type;
    m_coordinatesLabel->setTextColor(type == MapType::Standard ? Color::create(0, 0, 0) : Color::create(1, 1, 1));
    setNeedsDisplay();
}

void MapView::addAnnotation(Annotation annotation)
{
    RefPtr<MapPinAnnotationView> view = m_delegate ? m_delegate->viewForAnnotation(*this, annotation) : nullptr;
    m_annotations.push_back(std::move(annotation));
    m_annotationViews.push_back(view);
    if (view) {
        view->setAnnotation(m_annotations.back());
        addSubview(view);
        placeAnnotationViews();
        if (view->animatesDrop()) {
            // The pin falls from above the map onto its point.
            Rect place = view->frame();
            view->setFrame({ { place.origin.x, place.origin.y - bounds().size.height }, place.size });
            ViewAnimation::animate(pinDropSeconds, [&] { view->setFrame(place); });
        }
    }
    setNeedsDisplay();
}

void MapView::removeAllAnnotations()
{
    for (auto& view : m_annotationViews) {
        if (!view)
            continue;
        view->setCalloutShown(false);
        view->removeFromSuperview();
        if (!view->reuseIdentifier().isEmpty())
            m_reusableAnnotationViews.push_back(std::move(view));
    }
    m_annotations.clear();
    m_annotationViews.clear();
    setNeedsDisplay();
}

RefPtr<MapPinAnnotationView> MapView::dequeueReusableAnnotationView(const String& identifier)
{
    auto found = std::find_if(m_reusableAnnotationViews.begin(), m_reusableAnnotationViews.end(),
        [&](const auto& view) { return view->reuseIdentifier() == identifier; });
    if (found == m_reusableAnnotationViews.end())
        return nullptr;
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
    m_center.latitude = std::clamp(m_center.latitude + distance.y / size.height * m_latitudeDelta, -90.0, 90.0);
    m_center.longitude = m_center.longitude - distance.x / size.width * m_longitudeDelta;
    if (m_center.longitude > 180)
        m_center.longitude -= 360;
    if (m_center.longitude < -180)
        m_center.longitude += 360;
    changed(false);
}

void MapView::touchesBegan(const Touch& touch)
{
    m_lastTouch = touch.locationInView(this);
}

void MapView::touchesMoved(const Touch& touch)
{
    Point now = touch.locationInView(this);
    dragBy({ now.x - m_lastTouch.x, now.y - m_lastTouch.y });
    m_lastTouch = now;
}

void MapView::layoutSubviews()
{
    m_coordinatesLabel->setFrame({ { 0, bounds().size.height - 22 }, { bounds().size.width, 18 } });
    placeAnnotationViews();
}

Point MapView::pointForCoordinate(GeoCoordinate coordinate) const
{
    Size size = bounds().size;
    return { size.width / 2 + (coordinate.longitude - m_center.longitude) / m_longitudeDelta * size.width,
        size.height / 2 - (coordinate.latitude - m_center.latitude) / m_latitudeDelta * size.height };
}

void MapView::drawRect(GraphicsContext& context, Rect rect)
{
    bool imagery = m_mapType != MapType::Standard;
    context.setFillColor(imagery ? *Color::create(0.22, 0.3, 0.22) : *Color::create(0.93, 0.92, 0.88));
    context.fillRect(rect);
    // Grid lines at round fractions of a degree, about six across.
    Size size = bounds().size;
    double step = std::pow(10, std::floor(std::log10(std::max(m_longitudeDelta, 1e-9) / 6)));
    context.setStrokeColor(imagery ? *Color::create(0.45, 0.55, 0.45) : *Color::create(0.8, 0.79, 0.75));
    context.setLineWidth(1);
    double firstLongitude = std::floor((m_center.longitude - m_longitudeDelta / 2) / step) * step;
    for (double longitude = firstLongitude; longitude <= m_center.longitude + m_longitudeDelta / 2; longitude += step) {
        double x = pointForCoordinate({ m_center.latitude, longitude }).x;
        context.moveTo({ x, 0 });
        context.lineTo({ x, size.height });
    }
    double latitudeStep = std::pow(10, std::floor(std::log10(std::max(m_latitudeDelta, 1e-9) / 6)));
    double firstLatitude = std::floor((m_center.latitude - m_latitudeDelta / 2) / latitudeStep) * latitudeStep;
    for (double latitude = firstLatitude; latitude <= m_center.latitude + m_latitudeDelta / 2; latitude += latitudeStep) {
        double y = pointForCoordinate({ latitude, m_center.longitude }).y;
        context.moveTo({ 0, y });
        context.lineTo({ size.width, y });
    }
    context.strokePath();
    // Marks with a view of their own are that view's to draw.
    for (size_t index = 0; index < m_annotations.size(); ++index) {
        if (!m_annotationViews[index])
            MapPinAnnotationView::drawPin(context, pointForCoordinate(m_annotations[index].coordinate));
    }
}

} // namespace Orvex
