#pragma once

#include "location/GeoCoordinate.h"
#include "ui/View.h"
#include <functional>
#include <vector>

namespace Orvex {

class Label;

// A map without a tile service ("MKMapView"): the visible region, drawn as a plain grid with the place
// marks and the coordinates of its centre. A drag moves the centre. Region changes by code or by a
// drag are told to `regionDidChange` (animated or not).
class MapView final : public View {
    ORVEX_OBJECT(MapView, View)
public:
    // The platform's numbers ("MKMapType").
    enum class MapType : uint8_t { Standard = 0, Satellite = 1, Hybrid = 2 };
    struct Annotation {
        GeoCoordinate coordinate;
        String title;
    };

    MapView();
    ~MapView() override;

    GeoCoordinate centerCoordinate() const { return m_center; }
    void setCenterCoordinate(GeoCoordinate, bool animated = false);
    // The region's extent in degrees.
    double latitudeDelta() const { return m_latitudeDelta; }
    double longitudeDelta() const { return m_longitudeDelta; }
    // Centred on the coordinate, the given metres north to south and east to west.
    void setRegion(GeoCoordinate center, double metersNorthSouth, double metersEastWest, bool animated = false);
    MapType mapType() const { return m_mapType; }
    void setMapType(MapType);
    const std::vector<Annotation>& annotations() const { return m_annotations; }
    void addAnnotation(Annotation);
    void removeAllAnnotations();

    // Moves the centre by a distance in points, as a drag of the map does.
    void dragBy(Point distance);

    std::function<void(MapView&, bool animated)> regionDidChange;

    void touchesBegan(const Touch&) override;
    void touchesMoved(const Touch&) override;

protected:
    void layoutSubviews() override;
    void drawRect(GraphicsContext&, Rect) override;

private:
    Point pointForCoordinate(GeoCoordinate) const;
    void changed(bool animated);

    GeoCoordinate m_center;
    double m_latitudeDelta { 0.01 };
    double m_longitudeDelta { 0.01 };
    MapType m_mapType { MapType::Standard };
    std::vector<Annotation> m_annotations;
    RefPtr<Label> m_coordinatesLabel;
    Point m_lastTouch;
};

} // namespace Orvex
