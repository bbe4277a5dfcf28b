#pragma once

#include "viewers/KPLocationViewControllerDelegate.h"
#include "viewers/KPStrongDelegate.h"
#include "loop/Timer.h"
#include "notify/NotificationObserver.h"
#include "ui/SearchBar.h"
#include "ui/ViewController.h"

class KPLocation;
class KPLocationRadiusView;
class KPLocationViewController_FoundLocations;
namespace Orvex {
class Array;
class ImageView;
class MapView;
class SegmentedControl;
class TextField;
}

// The location picker ("locationViewController"): the map's centre is the place, the smaller visible
// extent its radius, a field names it and a search finds places by text (one second after the last
// keystroke, through the installed map search). It edits the given place in place, or makes a new one
// when it writes back.
class KPLocationViewController final : public Orvex::ViewController
    , public Orvex::SearchBarDelegate {
    ORVEX_OBJECT(KPLocationViewController, Orvex::ViewController)
public:
    static constexpr const char* screenIdentifier = "locationViewController";
    static Orvex::RefPtr<KPLocationViewController> newInstance();
    static constexpr double searchDelay = 1.0;

    KPLocationViewController();
    ~KPLocationViewController() override;

    Orvex::RefPtr<KPLocation> location() const { return m_location; }
    // Shows the place's name and moves the map to it with a pin.
    void setLocation(Orvex::RefPtr<KPLocation>);
    KPLocationViewControllerDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(KPLocationViewControllerDelegate* delegate) { m_delegate.set(delegate); }
    bool isNew() const { return m_isNew; }
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool flag) { m_readOnly = flag; }
    // Empty means "Add" for a new place, "Done" otherwise.
    void setDoneButtoneTitle(const Orvex::String& title) { m_doneButtonTitle = title; }
    bool dirty() const { return m_dirty; }
    void setDirty(bool);
    bool foundLocationsVisible() const { return m_foundLocationsVisible; }
    void setFoundLocationsVisible(bool);
    Orvex::RefPtr<Orvex::Array> foundLocations() const;
    KPLocationViewController_FoundLocations& foundLocationsController();

    Orvex::TextField& edtName();
    Orvex::MapView& mapView();
    Orvex::SegmentedControl& segMapType();
    Orvex::SearchBar& edtSearch();
    // The target mark over the map's centre, in the colour of the map type.
    Orvex::ImageView& mapCenterDecorationView();

    // The smaller of the visible extents north to south and east to west, in metres.
    double mapViewRadius();
    void toForm();
    void fromForm();
    void doSave();
    void doCancel();
    void mapTypeChanged();
    // Runs the search for the search bar's text now.
    void doSearch();
    // Makes a found place the picker's place.
    void chooseFoundLocation(size_t index);

    void searchBarTextDidChange(Orvex::SearchBar&, const Orvex::String&) override;

protected:
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    void layout();
    void navigateToLocation(const KPLocation&, bool annotate);
    void locationAvailable(const Orvex::Value&);
    void regionChanged();
    void updateDecoration();
    void foundLocationsChanged();
    void finish(bool saved);
    void endEditing();

    Orvex::RefPtr<KPLocation> m_location;
    KPStrongDelegate<KPLocationViewControllerDelegate> m_delegate;
    bool m_isNew { false };
    bool m_readOnly { false };
    bool m_dirty { false };
    bool m_foundLocationsVisible { false };
    bool m_movingMap { false };
    bool m_finished { false };
    Orvex::String m_doneButtonTitle;
    Orvex::RefPtr<Orvex::TextField> m_nameField;
    Orvex::RefPtr<Orvex::MapView> m_mapView;
    Orvex::RefPtr<Orvex::SegmentedControl> m_mapTypeControl;
    Orvex::RefPtr<Orvex::SearchBar> m_searchBar;
    Orvex::RefPtr<KPLocationViewController_FoundLocations> m_foundLocationsController;
    Orvex::RefPtr<KPLocationRadiusView> m_radiusView;
    Orvex::RefPtr<Orvex::ImageView> m_targetView;
    Orvex::Timer m_searchTimer;
    Orvex::NotificationObserver m_locationObserver;
    Orvex::NotificationObserver m_newLocationObserver;
};
