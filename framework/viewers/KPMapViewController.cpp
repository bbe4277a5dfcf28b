/*
 * Shows a full-screen map with a toolbar control for its type. The chosen type lives in
 * KPSettings: it is read when the view loads and again on each appearance, and written back when
 * the control changes.
 */
#include "viewers/KPMapViewController.h"

#include "engine/KPControllerRootView.h"
#include "engine/KPUtilityStoryboard.h"
#include "model/KPSettings.h"
#include "runtime/ClassBuilder.h"
#include "services/KPScreenCalls.h"
#include "ui/BarButtonItem.h"
#include "ui/MapView.h"
#include "ui/NavigationController.h"
#include "ui/SegmentedControl.h"
#include <algorithm>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPMapViewController)

RefPtr<KPMapViewController> KPMapViewController::newInstance()
{
    return KPUtilityStoryboard::instantiate<KPMapViewController>();
}

KPMapViewController::KPMapViewController() = default;
KPMapViewController::~KPMapViewController() = default;

void KPMapViewController::loadView()
{
    auto screen = make<KPControllerRootView>(KPScreenCalls::weakCall(*this, &KPMapViewController::layout));
    m_mapView = make<MapView>();
    m_mapView->setAccessibilityIdentifier("mapView");
    screen->addSubview(m_mapView);
    setView(screen);
    m_mapTypeControl = make<SegmentedControl>(std::vector<String> { "Street", "Satellite", "Both" });
    m_mapTypeControl->setAccessibilityIdentifier("segMapType");
    m_mapTypeControl->setFrame({ {}, { 250, 30 } });
    // The control has three segments, so a larger stored number is held at 2: a stored 5 selects
    // "Both".
    m_mapTypeControl->setSelectedSegmentIndex(static_cast<int64_t>(std::min<uint64_t>(2, KPSettings::getInstance().mapType())));
    m_mapTypeControl->addTarget(KPScreenCalls::controlAction(*this, &KPMapViewController::mapTypeChanged), ControlEvent::ValueChanged);
    // Equal flexible spaces on both sides keep the control in the middle of the toolbar.
    setToolbarItems({ BarButtonItem::withSystemItem(BarButtonItem::SystemItem::FlexibleSpace, {}),
        BarButtonItem::withCustomView(m_mapTypeControl), BarButtonItem::withSystemItem(BarButtonItem::SystemItem::FlexibleSpace, {}) });
}

void KPMapViewController::layout()
{
    m_mapView->setFrame(view()->bounds());
}

// view() runs loadView if needed; the map doesn't exist before that.
MapView& KPMapViewController::mapView()
{
    view();
    return *m_mapView;
}

SegmentedControl& KPMapViewController::segMapType()
{
    view();
    return *m_mapTypeControl;
}

void KPMapViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    // Read again on each appearance, as the type may have been changed elsewhere, for instance in
    // the location picker, which stores the same setting.
    m_mapView->setMapType(static_cast<MapView::MapType>(std::min<uint64_t>(2, KPSettings::getInstance().mapType())));
}

void KPMapViewController::mapTypeChanged()
{
    // Clamped once for both uses, so no selection, -1, is shown and stored as 0.
    int64_t type = std::clamp<int64_t>(m_mapTypeControl->selectedSegmentIndex(), 0, 2);
    m_mapView->setMapType(static_cast<MapView::MapType>(type));
    KPSettings::getInstance().setMapType(static_cast<uint64_t>(type));
}
