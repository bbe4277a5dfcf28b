/*
 * Edits the place that triggers a template, keeping the working location in one field that the map
 * picker, the saved locations and the delete button replace. After each such change updateLocation
 * brings the labels and the segment in line with that field. The arrive or leave choice is written
 * to the location at once, while the background choice waits in its own field until the screen
 * disappears. The delegate is told only after that, so it reads a complete location, or null when
 * the place was deleted.
 */
#include "reminders/KPCalendarEditor_Location.h"

#include "engine/KPSystemActionContext.h"
#include "engine/KPUtilityStoryboard.h"
#include "notify/NotificationCenter.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "services/KPScreenCalls.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/SegmentedControl.h"
#include "ui/Switch.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "utilities/KPAddress.h"
#include "utilities/KPLocation.h"
#include "viewers/KPChooserView.h"
#include "viewers/KPDataDescriptor.h"
#include "viewers/KPEditorRow.h"
#include "viewers/KPLocationViewController.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPCalendarEditor_Location)

namespace {

// The presenter of the location data type.
constexpr int64_t triggerLocationDataType = 3;

} // namespace

RefPtr<KPCalendarEditor_Location> KPCalendarEditor_Location::newInstance()
{
    return KPUtilityStoryboard::instantiate<KPCalendarEditor_Location>();
}

KPCalendarEditor_Location::KPCalendarEditor_Location()
{
    setTitle("Location");
    m_lblLocationName = make<Label>();
    m_lblLocationName->setAccessibilityIdentifier("lblLocationName");
    m_lblLocationDescription = make<Label>();
    m_lblLocationDescription->setAccessibilityIdentifier("lblLocationDescription");
    m_segGeoFenceType = make<SegmentedControl>(std::vector<String> { "Arrive", "Leave" });
    m_segGeoFenceType->setAccessibilityIdentifier("segGeoFenceType");
    m_segGeoFenceType->addTarget(
        KPScreenCalls::controlAction(*this, &KPCalendarEditor_Location::geoFenceTypeChanged), ControlEvent::ValueChanged);
    m_chkCreateInBackground = make<Switch>();
    m_chkCreateInBackground->setAccessibilityIdentifier("chkCreateInBackground");
    m_chkCreateInBackground->addTarget(
        KPScreenCalls::controlAction(*this, &KPCalendarEditor_Location::createInBackgroundChanged), ControlEvent::ValueChanged);
    m_btnDelete = make<Button>();
    m_btnDelete->setAccessibilityIdentifier("btnDeleteLocation");
    m_btnDelete->setTitle("Delete Location");
    m_btnDelete->addTarget(KPScreenCalls::controlAction(*this, &KPCalendarEditor_Location::doDeleteLocation), ControlEvent::TouchUpInside);
}

KPCalendarEditor_Location::~KPCalendarEditor_Location() = default;

KPDataDescriptor& KPCalendarEditor_Location::presenter()
{
    // Obtained on first use and then kept, as the labels and the chooser rows ask for it
    // repeatedly.
    if (!m_presenter)
        m_presenter = KPDataDescriptor::obtainDataDescriptorForType(triggerLocationDataType);
    return *m_presenter;
}

void KPCalendarEditor_Location::setLocation(RefPtr<KPLocation> location)
{
    m_location = std::move(location);
    // A null location turns the switch off. This is the only place where the switch is filled from
    // a location; updateLocation leaves it alone.
    setCreateListInBackground(m_location && m_location->handleChangeInBackground());
    updateLocation();
}

void KPCalendarEditor_Location::setCreateListInBackground(bool flag)
{
    m_createListInBackground = flag;
    m_chkCreateInBackground->setOn(flag);
}

void KPCalendarEditor_Location::viewDidLoad()
{
    TableViewController::viewDidLoad();
    tableView().setDataSource(this);
    tableView().setDelegate(this);
}

void KPCalendarEditor_Location::updateLocation()
{
    view();
    // Segment 1 (Leave) is selected only for a location that does not notify on arrival. Without a
    // location the control falls back to segment 0 (Arrive).
    m_segGeoFenceType->setSelectedSegmentIndex(m_location && !m_location->notifyWhenArrive() ? 1 : 0);
    m_lblLocationName->setText(m_location ? presenter().titleForData(Value(m_location)) : String("<NONE>"));
    // A location with an empty name still shows its title above, but its second line reads
    // "Choose", just as when there is no location.
    m_lblLocationDescription->setText(
        m_location && !m_location->name().isEmpty() ? presenter().subTitleForData(Value(m_location)) : String("Choose"));
}

void KPCalendarEditor_Location::geoFenceTypeChanged()
{
    if (!m_location)
        return;
    bool arrive = m_segGeoFenceType->selectedSegmentIndex() == 0;
    m_location->setNotifyWhenArrive(arrive);
    // The two flags are written as opposites, so after a change here exactly one is set: segment 0
    // gives arrive true and leave false, segment 1 the reverse.
    m_location->setNotifyWhenLeave(!arrive);
}

void KPCalendarEditor_Location::createInBackgroundChanged()
{
    // Only the field and the switch change here; viewWillDisappear carries the value over to the
    // location.
    setCreateListInBackground(m_chkCreateInBackground->isOn());
}

void KPCalendarEditor_Location::doDeleteLocation()
{
    // Cleared before the pop, so that the report sent from viewDidDisappear finds no location.
    m_location = nullptr;
    updateLocation();
    if (RefPtr<NavigationController> navigation = navigationController())
        navigation->popViewController(true);
}

void KPCalendarEditor_Location::chooseLocation()
{
    auto picker = KPLocationViewController::newInstance();
    String title = "Add Location";
    // The picker is titled with the address when the location has one, otherwise with the
    // location's own description.
    if (m_location)
        title = m_location->address() ? m_location->address()->description() : m_location->description();
    picker->setTitle(title);
    picker->setLocation(m_location);
    picker->setDelegate(this);
    if (RefPtr<NavigationController> navigation = navigationController())
        navigation->pushViewController(picker, true);
}

void KPCalendarEditor_Location::locationViewControllerFinished(KPLocationViewController& picker, bool saved)
{
    // Leaving the picker without saving keeps the location that was set before.
    if (!saved)
        return;
    m_location = picker.location();
    updateLocation();
}

void KPCalendarEditor_Location::chooseSavedLocation()
{
    Value saved = KPSystemActionContext::instance()->valueForVariable("s:savedLocations");
    // The chooser gets an array of its own rather than the variable's. When the variable holds no
    // array, the chooser opens with an empty list.
    auto items = Array::create();
    if (auto* list = saved.as<Array>()) {
        for (const Value& item : list->items())
            items->append(item);
    }
    auto chooser = KPChooserView::newInstance();
    chooser->setTitle("Saved Locations");
    chooser->setShowSubTitle(true);
    chooser->setSingeSelection(true);
    chooser->setChooserViewDelegate(this);
    chooser->setItems(items);
    if (RefPtr<NavigationController> navigation = navigationController())
        navigation->pushViewController(chooser, true);
}

String KPCalendarEditor_Location::itemName(const Value& item, KPChooserView&)
{
    return presenter().titleForData(item);
}

String KPCalendarEditor_Location::itemDescription(const Value& item, KPChooserView&)
{
    return presenter().subTitleForData(item);
}

void KPCalendarEditor_Location::itemSelected(const Value& item, KPChooserView&)
{
    auto* picked = item.as<KPLocation>();
    if (!picked)
        return;
    // A copy is taken because the trigger flags set below, and the background flag set on leaving,
    // belong to this template and must not alter the saved entry.
    RefPtr<Object> copy = picked->clone();
    RefPtr<KPLocation> location(dynamic_cast<KPLocation*>(copy.get()));
    if (!location)
        return;
    // A saved place starts out as an arrival trigger whatever flags it was stored with;
    // updateLocation then moves the segment to Arrive.
    location->setNotifyWhenArrive(true);
    location->setNotifyWhenLeave(false);
    m_location = location;
    updateLocation();
}

void KPCalendarEditor_Location::viewWillAppear(bool animated)
{
    TableViewController::viewWillAppear(animated);
    // Each appearance starts a new round, so an editor that is shown again can report again.
    m_reported = false;
    updateLocation();
    if (RefPtr<NavigationController> navigation = navigationController())
        navigation->setToolbarHidden(true, animated);
    // The editor holds the observer, so a strong reference in the block would form a cycle and
    // keep the editor alive.
    WeakPtr<KPCalendarEditor_Location> weak { RefPtr<KPCalendarEditor_Location>(this) };
    m_addressObserver = NotificationCenter::defaultCenter().addObserver(KPLocation::addressNotification, [weak](const Notification&) {
        if (RefPtr<KPCalendarEditor_Location> editor = weak.strongRef())
            editor->updateLocation();
    });
}

void KPCalendarEditor_Location::viewWillDisappear(bool animated)
{
    TableViewController::viewWillDisappear(animated);
    // The background choice lives in the field, so it outlasts a change of place: switch it on,
    // pick another location, and the new one receives it here. This step precedes
    // viewDidDisappear, where the delegate is called.
    if (m_location)
        m_location->setHandleChangeInBackground(m_createListInBackground);
    // No address changes are followed while the screen is hidden; the updateLocation call in
    // viewWillAppear catches up.
    m_addressObserver = {};
}

void KPCalendarEditor_Location::viewDidDisappear(bool animated)
{
    TableViewController::viewDidDisappear(animated);
    // Covered by the picker or the saved locations: the edit goes on.
    if (parentViewController() || m_reported)
        return;
    // Set before the delegate is called, so a further disappearance during or after that call does
    // not report a second time.
    m_reported = true;
    if (m_delegate)
        m_delegate->actionEditorLocationFinished(*this, true);
}

RefPtr<TableViewCell> KPCalendarEditor_Location::cellForRowAtIndexPath(TableView&, IndexPath path)
{
    // The rows are built once and reused, because they wrap the single labels and controls made in
    // the constructor. Their order in m_rows is fixed by the index lookups at the end of this
    // method.
    if (m_rows.empty()) {
        m_rows.push_back(KPEditorRow::make("locationCell", { m_lblLocationName, m_lblLocationDescription }, [](Size size) {
            return std::vector<Rect> { { { 16, 4 }, { size.width - 48, 22 } }, { { 16, 26 }, { size.width - 48, 18 } } };
        }));
        m_rows.back()->setAccessoryType(TableViewCell::AccessoryType::DisclosureIndicator);
        auto saved = make<TableViewCell>(TableViewCell::Style::Default, "savedLocationsCell");
        saved->textLabel().setText("Saved Locations");
        saved->setAccessoryType(TableViewCell::AccessoryType::DisclosureIndicator);
        m_rows.push_back(saved);
        m_rows.push_back(KPEditorRow::make("geoFenceCell", { m_segGeoFenceType }, [](Size size) {
            return std::vector<Rect> { { { 16, 7 }, { size.width - 32, 30 } } };
        }));
        m_rows.push_back(KPEditorRow::make("backgroundCell", { m_chkCreateInBackground }, [](Size size) {
            // The switch is 51 points wide and ends 16 points from the right edge: in a row 320
            // wide it starts at 253 and ends at 304.
            return std::vector<Rect> { { { size.width - 67, 6 }, { 51, 31 } } };
        }, "In Background", 200));
        m_rows.push_back(KPEditorRow::make("deleteCell", { m_btnDelete }, [](Size size) {
            return std::vector<Rect> { { { 16, 7 }, { size.width - 32, 30 } } };
        }));
    }
    if (path.section == 0)
        return m_rows[std::min<size_t>(path.row, 1)];
    if (path.section == 1)
        return m_rows[2];
    if (path.section == 2)
        return m_rows[3];
    return m_rows[4];
}

std::optional<IndexPath> KPCalendarEditor_Location::willSelectRowAtIndexPath(TableView&, IndexPath path)
{
    // Only the place rows can be selected; the rows of the other sections are worked through the
    // control inside them.
    return path.section == 0 ? std::optional(path) : std::nullopt;
}

void KPCalendarEditor_Location::didSelectRowAtIndexPath(TableView& table, IndexPath path)
{
    table.deselectRowAtIndexPath(path, true);
    if (path.section != 0)
        return;
    if (path.row == 0)
        chooseLocation();
    else
        chooseSavedLocation();
}
