#pragma once

#include "location/GeoCoordinate.h"
#include "ui/View.h"
#include <functional>
#include <vector>

namespace Orvex {

class Label;
class MapView;

// A place mark of a map ("MKPointAnnotation"); the device's own place is the user-location mark.
struct MapAnnotation {
    GeoCoordinate coordinate;
    String title;
    bool isUserLocation { false };
};

// The view of a place mark ("MKPinAnnotationView"): a pin whose tip stands on the mark's point. It may
// drop into place when the map first shows it, and a tap may show the mark's title above it (the callout).
// A map keeps the views of marks it no longer shows for reuse by their identifier.
class MapPinAnnotationView final : public View {
    ORVEX_OBJECT(MapPinAnnotationView, View)
public:
    static constexpr double width = 16;
    static constexpr double height = 20;

    MapPinAnnotationView() = default;
    explicit MapPinAnnotationView(String reuseIdentifier);

    const String& reuseIdentifier() const { return m_reuseIdentifier; }
    const MapAnnotation& annotation() const { return m_annotation; }
    void setAnnotation(MapAnnotation annotation) { m_annotation = std::move(annotation); }
    bool animatesDrop() const { return m_animatesDrop; }
    void setAnimatesDrop(bool animates) { m_animatesDrop = animates; }
    bool canShowCallout() const { return m_canShowCallout; }
    void setCanShowCallout(bool can) { m_canShowCallout = can; }
    // The title shown above the pin after a tap, while the mark has one.
    bool isCalloutShown() const { return m_callout != nullptr; }
    void setCalloutShown(bool);

    void touchesEnded(const Touch&) override;
    // Draws the pin with its tip at the point: the map's own marks look the same.
    static void drawPin(GraphicsContext&, Point tip);

protected:
    void drawRect(GraphicsContext&, Rect) override;

private:
    String m_reuseIdentifier;
    MapAnnotation m_annotation;
    bool m_animatesDrop { false };
    bool m_canShowCallout { false };
    RefPtr<Label> m_callout;
};

// What a map asks of its owner ("MKMapViewDelegate"); every method is optional.
class MapViewDelegate {
public:
    virtual ~MapViewDelegate() = default;
    // The view of a mark, asked once when the mark is added; null draws the map's own mark.
    virtual RefPtr<MapPinAnnotationView> viewForAnnotation(MapView&, const MapAnnotation&) { return nullptr; }
};

// What a map shows: its centre and its extent in degrees.
struct MapRegion {
    GeoCoordinate center;
    double latitudeDelta { 0 };
    double longitudeDelta { 0 };
};

// A map without a tile service ("MKMapView"): the visible region, drawn as a plain grid with the place
// marks and the coordinates of its centre. A drag moves the centre. Region changes by code or by a
// drag are told to `regionDidChange` (animated or not).
//
// The map answers a new region at once; an animated change is drawn as a move from the region drawn
// until then, over the duration of the `ViewAnimation` it was made in (else a quarter of a second), on
// the process clock: grid, marks and pins travel together, each point along a straight line. A pin that
// drops (`animatesDrop`) falls onto its point when the point first comes into the region: at once when
// it is there as the pin is added, else once the change that brings it there has been drawn.
class MapView final : public View {
    ORVEX_OBJECT(MapView, View)
public:
    // The platform's numbers ("MKMapType").
    enum class MapType : uint8_t { Standard = 0, Satellite = 1, Hybrid = 2 };
    using Annotation = MapAnnotation;

    MapView();
    ~MapView() override;

    GeoCoordinate centerCoordinate() const { return m_center; }
    void setCenterCoordinate(GeoCoordinate, bool animated = false);
    // The region's extent in degrees.
    double latitudeDelta() const { return m_latitudeDelta; }
    double longitudeDelta() const { return m_longitudeDelta; }
    MapRegion region() const { return { m_center, m_latitudeDelta, m_longitudeDelta }; }
    // The region as it is drawn now: on its way to `region` while an animated change plays.
    MapRegion presentedRegion() const;
    // Centred on the coordinate, the given metres north to south and east to west. A coordinate off the
    // globe or an extent that is not positive raises an invalid-argument `Exception`, as the platform's map
    // does, and leaves the region.
    void setRegion(GeoCoordinate center, double metersNorthSouth, double metersEastWest, bool animated = false);
    MapType mapType() const { return m_mapType; }
    void setMapType(MapType);
    const std::vector<Annotation>& annotations() const { return m_annotations; }
    void addAnnotation(Annotation);
    void removeAllAnnotations();
    // Not owned: the delegate outlives the map or clears itself first.
    void setDelegate(MapViewDelegate* delegate) { m_delegate = delegate; }
    MapViewDelegate* delegate() const { return m_delegate; }
    // A view a removed mark left, of that identifier; null when there is none.
    RefPtr<MapPinAnnotationView> dequeueReusableAnnotationView(const String& identifier);
    // The delegate's view of the mark at the index; null where the map draws its own mark.
    RefPtr<MapPinAnnotationView> viewForAnnotation(size_t index) const;

    // Moves the centre by a distance in points, as a drag of the map does.
    void dragBy(Point distance);

    std::function<void(MapView&, bool animated)> regionDidChange;

    static constexpr double pinDropSeconds = 0.3;
    static constexpr double defaultRegionAnimationSeconds = 0.25;

    void touchesBegan(const Touch&) override;
    void touchesMoved(const Touch&) override;

protected:
    void layoutSubviews() override;
    void drawRect(GraphicsContext&, Rect) override;

private:
    Point pointForCoordinate(GeoCoordinate) const;
    Point pointForCoordinate(GeoCoordinate, const MapRegion&) const;
    bool showsPoint(Point) const;
    // Tells the change; an animated one is drawn as a move from `drawnBefore`.
    void changed(bool animated, const MapRegion& drawnBefore);
    void dropPin(MapPinAnnotationView&, double delay);
    // Drops the pins that wait for their point to come into the region.
    void dropPinsComingIntoView(double delay);

    GeoCoordinate m_center;
    double m_latitudeDelta { 0.01 };
    double m_longitudeDelta { 0.01 };
    MapType m_mapType { MapType::Standard };
    void placeAnnotationViews();

    std::vector<Annotation> m_annotations;
    // Parallel to the marks: the delegate's view of each, or null, and whether that pin still waits to
    // drop.
    std::vector<RefPtr<MapPinAnnotationView>> m_annotationViews;
    std::vector<bool> m_awaitingDrop;
    // Where the drawn region came from, while the map moves to its region.
    MapRegion m_regionFrom;
    std::vector<RefPtr<MapPinAnnotationView>> m_reusableAnnotationViews;
    MapViewDelegate* m_delegate { nullptr };
    RefPtr<Label> m_coordinatesLabel;
    Point m_lastTouch;
};

} // namespace Orvex
