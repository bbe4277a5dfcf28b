#pragma once

#include "ui/ViewController.h"

namespace Orvex {
class MapView;
class SegmentedControl;
}

// The map viewer ("mapViewController"): a map the opener fills with marks and a region, and the map
// type switch below it, shared through the settings with the location picker.
class KPMapViewController final : public Orvex::ViewController {
    ORVEX_OBJECT(KPMapViewController, Orvex::ViewController)
public:
    static constexpr const char* screenIdentifier = "mapViewController";
    static Orvex::RefPtr<KPMapViewController> newInstance();

    KPMapViewController();
    ~KPMapViewController() override;

    Orvex::MapView& mapView();
    Orvex::SegmentedControl& segMapType();
    void mapTypeChanged();

protected:
    void loadView() override;
    void viewWillAppear(bool animated) override;

private:
    void layout();

    Orvex::RefPtr<Orvex::MapView> m_mapView;
    Orvex::RefPtr<Orvex::SegmentedControl> m_mapTypeControl;
};
