#pragma once

#include "notify/NotificationObserver.h"
#include "reminders/KPCalendarEditor_LocationDelegate.h"
#include "ui/TableViewController.h"
#include "ui/TableViewDataSource.h"
#include "ui/TableViewDelegate.h"
#include "viewers/KPChooserViewDelegate.h"
#include "viewers/KPLocationViewControllerDelegate.h"

class KPDataDescriptor;
class KPLocation;
namespace Orvex {
class Button;
class Label;
class SegmentedControl;
class Switch;
}

// The trigger place of a template ("calendarEditor_Location"): the place (picked on the map, or from
// the saved locations), whether a list is made on arrival or on departure, and whether it is made by a
// background run. It reports once, as it leaves its navigation stack.
class KPCalendarEditor_Location final : public Orvex::TableViewController
    , public Orvex::TableViewDataSource
    , public Orvex::TableViewDelegate
    , public KPChooserViewDelegate
    , public KPLocationViewControllerDelegate {
    ORVEX_OBJECT(KPCalendarEditor_Location, Orvex::TableViewController)
public:
    static constexpr const char* screenIdentifier = "calendarEditor_Location";
    static Orvex::RefPtr<KPCalendarEditor_Location> newInstance();

    KPCalendarEditor_Location();
    ~KPCalendarEditor_Location() override;

    const Orvex::RefPtr<KPLocation>& location() const { return m_location; }
    void setLocation(Orvex::RefPtr<KPLocation>);
    // Not owned: the list editor under it on the navigation stack.
    KPCalendarEditor_LocationDelegate* delegate() const { return m_delegate; }
    void setDelegate(KPCalendarEditor_LocationDelegate* delegate) { m_delegate = delegate; }
    bool createListInBackground() const { return m_createListInBackground; }
    void setCreateListInBackground(bool);

    Orvex::Label& lblLocationName() { return *m_lblLocationName; }
    Orvex::Label& lblLocationDescription() { return *m_lblLocationDescription; }
    Orvex::SegmentedControl& segGeoFenceType() { return *m_segGeoFenceType; }
    Orvex::Switch& chkCreateInBackground() { return *m_chkCreateInBackground; }

    void updateLocation();
    void geoFenceTypeChanged();
    void createInBackgroundChanged();
    void doDeleteLocation();
    // The map picker and the saved locations, as rows 0 and 1 of the first section open them.
    void chooseLocation();
    void chooseSavedLocation();

    void locationViewControllerFinished(KPLocationViewController&, bool saved) override;
    Orvex::String itemName(const Orvex::Value&, KPChooserView&) override;
    Orvex::String itemDescription(const Orvex::Value&, KPChooserView&) override;
    void itemsChosen(Orvex::Array&, KPChooserView&) override { }
    void itemSelected(const Orvex::Value&, KPChooserView&) override;

    size_t numberOfSections(Orvex::TableView&) override { return 4; }
    size_t numberOfRowsInSection(Orvex::TableView&, size_t section) override { return section == 0 ? 2 : 1; }
    Orvex::RefPtr<Orvex::TableViewCell> cellForRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    std::optional<Orvex::IndexPath> willSelectRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    void didSelectRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    KPDataDescriptor& presenter();

    Orvex::RefPtr<KPLocation> m_location;
    KPCalendarEditor_LocationDelegate* m_delegate { nullptr };
    bool m_createListInBackground { false };
    bool m_reported { false };
    Orvex::RefPtr<KPDataDescriptor> m_presenter;
    Orvex::NotificationObserver m_addressObserver;
    Orvex::RefPtr<Orvex::Label> m_lblLocationName;
    Orvex::RefPtr<Orvex::Label> m_lblLocationDescription;
    Orvex::RefPtr<Orvex::SegmentedControl> m_segGeoFenceType;
    Orvex::RefPtr<Orvex::Switch> m_chkCreateInBackground;
    Orvex::RefPtr<Orvex::Button> m_btnDelete;
    std::vector<Orvex::RefPtr<Orvex::TableViewCell>> m_rows;
};
