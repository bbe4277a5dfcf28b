/*
 * Lets a person choose a place by moving a map under a fixed target, or by picking a search
 * result. loadView builds the views, viewWillAppear sets the buttons and calls toForm, and
 * fromForm later writes the map's centre, visible extent and name back into m_location. Until
 * there is a place, location fixes may supply one. Two flags steer the flow: m_movingMap hides the
 * screen's own map moves from change tracking, and m_finished keeps a closed picker from reporting
 * again when its view disappears. View work belongs on the main loop, so fixes are posted there
 * first.
 */
#include "viewers/KPLocationViewController.h"

#include "viewers/KPDataDescriptor.h"
#include "viewers/KPLocationRadiusView.h"
#include "viewers/KPLocationViewController_FoundLocations.h"
#include "viewers/KPMapSearchProvider.h"
#include "viewers/KPViewerScreens.h"
#include "engine/KPControllerRootView.h"
#include "engine/KPUtilityStoryboard.h"
#include "location/GeoCoordinate.h"
#include "location/TimeZoneLookup.h"
#include "loop/RunLoop.h"
#include "loop/Thread.h"
#include "model/KPSettings.h"
#include "notify/NotificationCenter.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Clock.h"
#include "runtime/Exception.h"
#include "runtime/Log.h"
#include "time/TimeZone.h"
#include "services/KPLocationManager.h"
#include "services/KPScreenCalls.h"
#include "tasks/personal/KPTask_LocalSearch.h"
#include "ui/AlertController.h"
#include "ui/Appearance.h"
#include "services/KPBundleImage.h"
#include "ui/BarButtonItem.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/MapView.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/SegmentedControl.h"
#include "ui/SystemColors.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "ui/TextField.h"
#include "ui/ViewAnimation.h"
#include "utilities/KPLocation.h"
#include "utilities/UIImageExtended.h"
#include "utilities/UIAlertControllerExtended.h"
#include <cmath>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPLocationViewController)

RefPtr<KPLocationViewController> KPLocationViewController::newInstance()
{
    return KPUtilityStoryboard::instantiate<KPLocationViewController>();
}

KPLocationViewController::KPLocationViewController() = default;

KPLocationViewController::~KPLocationViewController() = default;

void KPLocationViewController::loadView()
{
    auto screen = make<KPControllerRootView>(KPScreenCalls::weakCall(*this, &KPLocationViewController::layout));
    InterfaceStyle style = Appearance::currentInterfaceStyle();
    screen->setBackgroundColor(SystemColors::systemBackground(style));
    m_nameField = make<TextField>();
    m_nameField->setAccessibilityIdentifier("edtName");
    m_nameField->setPlaceholder("Name");
    m_searchBar = make<SearchBar>();
    m_searchBar->setAccessibilityIdentifier("edtSearch");
    m_searchBar->setPlaceholder("Search");
    m_searchBar->setDelegate(this);
    m_foundLocationsController = make<KPLocationViewController_FoundLocations>();
    addChildViewController(m_foundLocationsController);
    // The child controller and the map are owned by this screen and store these callbacks, so a
    // strong capture would form a cycle and keep the picker alive.
    WeakPtr<KPLocationViewController> weakSelf { RefPtr<KPLocationViewController>(this) };
    m_foundLocationsController->locationsChanged = [weakSelf] {
        if (auto self = weakSelf.strongRef())
            self->foundLocationsChanged();
    };
    m_foundLocationsController->locationChosen = [weakSelf](size_t index) {
        if (auto self = weakSelf.strongRef())
            self->chooseFoundLocation(index);
    };
    RefPtr<View> foundTable = m_foundLocationsController->view();
    foundTable->setFrame({ {}, { 320, 132 } });
    foundTable->setAccessibilityIdentifier("foundLocations");
    foundTable->setHidden(true);
    m_mapView = make<MapView>();
    m_mapView->setAccessibilityIdentifier("mapView");
    m_mapView->regionDidChange = [weak = WeakPtr<KPLocationViewController>(RefPtr<KPLocationViewController>(this))](MapView&, bool) {
        if (auto self = weak.strongRef())
            self->regionChanged();
    };
    m_radiusView = make<KPLocationRadiusView>();
    m_targetView = make<ImageView>();
    m_targetView->setAccessibilityIdentifier("mapCenterDecorationView");
    m_targetView->setContentMode(ContentMode::Center);
    m_targetView->setAlpha(0.7);
    m_targetView->setUserInteractionEnabled(false);
    m_mapTypeControl = make<SegmentedControl>(std::vector<String> { "Street", "Satellite", "Both" });
    m_mapTypeControl->setAccessibilityIdentifier("segMapType");
    m_mapTypeControl->addTarget(KPScreenCalls::controlAction(*this, &KPLocationViewController::mapTypeChanged), ControlEvent::ValueChanged);
    // The order is also the stacking order: the radius circle and the target come after the map
    // and so lie over it.
    for (auto part : std::initializer_list<RefPtr<View>> { m_nameField, m_searchBar, foundTable, m_mapView, m_radiusView, m_targetView, m_mapTypeControl })
        screen->addSubview(part);
    setView(screen);
}

// Stacks the rows from the top and gives the map what is left. With bounds of 320 by 600, a top
// inset of 20 and no found list, the name is at y 28, the search bar at 72 and the map at 120 with
// height 600 - 120 - 29 - 16 = 435; the type control follows at 563. Showing the list moves the
// map to 256 and cuts it to 299.
void KPLocationViewController::layout()
{
    Rect bounds = view()->bounds();
    double y = view()->safeAreaInsets().top + 8;
    m_nameField->setFrame({ { 16, y }, { bounds.size.width - 32, 36 } });
    y += 44;
    m_searchBar->setHidden(m_readOnly);
    if (!m_readOnly) {
        m_searchBar->setFrame({ { 8, y }, { bounds.size.width - 16, 44 } });
        y += 48;
        if (m_foundLocationsVisible) {
            m_foundLocationsController->view()->setFrame({ { 0, y }, { bounds.size.width, 132 } });
            y += 136;
        }
    }
    m_foundLocationsController->view()->setHidden(m_readOnly || !m_foundLocationsVisible);
    double controlHeight = 29;
    // The floor of zero keeps the frames below from getting a negative height on a very short
    // screen.
    double mapHeight = std::max(0.0, bounds.size.height - y - controlHeight - 16);
    m_mapView->setFrame({ { 0, y }, { bounds.size.width, mapHeight } });
    // The circle's square takes the map's shorter side, centred: for a map of 320 by 435 it is 320
    // wide and starts 57.5 below the map's top.
    double side = std::min(bounds.size.width, mapHeight);
    m_radiusView->setFrame({ { (bounds.size.width - side) / 2, y + (mapHeight - side) / 2 }, { side, side } });
    constexpr double targetSide = 40;
    m_targetView->setFrame({ { (bounds.size.width - targetSide) / 2, y + (mapHeight - targetSide) / 2 }, { targetSide, targetSide } });
    m_mapTypeControl->setFrame({ { 16, y + mapHeight + 8 }, { bounds.size.width - 32, controlHeight } });
}

// Like the accessors below, asks for view() first because loadView creates the control; before
// that the pointer is null.
TextField& KPLocationViewController::edtName()
{
    view();
    return *m_nameField;
}

MapView& KPLocationViewController::mapView()
{
    view();
    return *m_mapView;
}

ImageView& KPLocationViewController::mapCenterDecorationView()
{
    view();
    return *m_targetView;
}

SegmentedControl& KPLocationViewController::segMapType()
{
    view();
    return *m_mapTypeControl;
}

SearchBar& KPLocationViewController::edtSearch()
{
    view();
    return *m_searchBar;
}

// Null just forgets the place and leaves the name and map as they are. Any other place loads the
// view if needed, since both the name field and the map are touched.
void KPLocationViewController::setLocation(RefPtr<KPLocation> location)
{
    m_location = std::move(location);
    if (!m_location)
        return;
    // An unnamed place leaves the text already in the field.
    if (!m_location->name().isEmpty())
        edtName().setText(m_location->name());
    navigateToLocation(*m_location, true);
}

// While the screen is read-only the flag is stored as false, so Cancel closes without a question
// and leaving writes nothing back.
void KPLocationViewController::setDirty(bool dirty)
{
    if (m_readOnly)
        dirty = false;
    m_dirty = dirty;
}

void KPLocationViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    view()->layoutIfNeeded();
    if (auto navigation = navigationController())
        navigation->setToolbarHidden(true);
    // Decided on each appearance, before a fix can supply a place. A fix that arrives later leaves
    // the flag set, and viewDidDisappear relies on it.
    m_isNew = !m_location;
    // A pushed editor of an existing place gets no Cancel or Done here; leaving it is handled in
    // viewDidDisappear.
    if (!m_isNew && KPViewerScreens::isPushed(*this)) {
        toForm();
        return;
    }
    auto cancel = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Cancel, KPScreenCalls::senderAction(*this, &KPLocationViewController::doCancel));
    cancel->setAccessibilityIdentifier("cancel");
    String title = !m_doneButtonTitle.isEmpty() ? m_doneButtonTitle : String(m_isNew ? "Add" : "Done");
    auto done = BarButtonItem::withTitle(title, BarButtonItem::Style::Done, KPScreenCalls::senderAction(*this, &KPLocationViewController::doSave));
    done->setAccessibilityIdentifier("done");
    navigationItem().setLeftBarButtonItem(cancel);
    navigationItem().setRightBarButtonItem(done);
    toForm();
}

// Fills the controls from the settings and the place, or starts waiting for a fix when there is no
// place. Calling it again discards what was typed in the name field.
void KPLocationViewController::toForm()
{
    view()->layoutIfNeeded();
    m_targetView->setHidden(m_readOnly);
    m_mapTypeControl->setSelectedSegmentIndex(static_cast<int64_t>(KPSettings::getInstance().mapType()));
    m_mapView->setMapType(static_cast<MapView::MapType>(std::min<int64_t>(2, m_mapTypeControl->selectedSegmentIndex())));
    updateDecoration();
    m_nameField->setText(m_location ? m_location->name() : String());
    m_nameField->setEnabled(!m_readOnly);
    if (m_location) {
        navigateToLocation(*m_location, true);
    } else {
        // The manager's present location gives the map a starting point at once, without a pin.
        // m_location stays null, so a coming fix is still accepted.
        auto manager = KPLocationManager::locationManager();
        if (auto current = manager->location())
            navigateToLocation(*current, false);
        // The first fix comes as "location" when it repeats the last kept one, else as "newLocation":
        // either moves the map.
        WeakPtr<KPLocationViewController> weak { RefPtr<KPLocationViewController>(this) };
        auto onFix = [weak](const Notification& notification) {
            if (auto self = weak.strongRef())
                self->locationAvailable(notification.object());
        };
        // Both observers are in place before resume(), so a fix posted as soon as the manager runs
        // is not missed.
        m_locationObserver = NotificationCenter::defaultCenter().addObserver(NOTIFICATION_LOCATION, onFix);
        m_newLocationObserver = NotificationCenter::defaultCenter().addObserver(NOTIFICATION_NEW_LOCATION, onFix);
        manager->resume();
    }
    // Comes last so that a freshly filled form counts as unchanged.
    setDirty(false);
}

void KPLocationViewController::locationAvailable(const Value& object)
{
    // A notification whose object is not a location is ignored. The fix is cloned below, so later
    // edits in the picker don't touch the sender's object.
    auto* fix = object.as<KPLocation>();
    if (!fix)
        return;
    // Notifications are delivered on the posting thread: the screen changes on the main loop.
    RefPtr<KPLocation> copy = Value(fix->clone()).asRef<KPLocation>();
    WeakPtr<KPLocationViewController> weak { RefPtr<KPLocationViewController>(this) };
    RunLoop::main().post([weak, copy] {
        auto self = weak.strongRef();
        // A place may have been set while this block waited in the queue, by a search choice or an
        // earlier fix. It wins, and this fix is dropped.
        if (!self || !copy || self->m_location)
            return;
        // One fix is enough: emptying the observers ends the waiting, so the map doesn't follow
        // the device.
        self->m_locationObserver = {};
        self->m_newLocationObserver = {};
        self->setLocation(copy);
        self->navigateToLocation(*copy, false);
        // A place taken from the device is a suggestion, not the person's edit, so Cancel needs no
        // question.
        self->setDirty(false);
    });
}

// Moves the map in a half-second animation with m_movingMap raised, so that regionChanged doesn't
// take the move for the person's. With annotate set, the pin is replaced, leaving one at the new
// centre.
void KPLocationViewController::navigateToLocation(const KPLocation& location, bool annotate)
{
    view()->layoutIfNeeded();
    m_movingMap = true;
    GeoCoordinate center { location.latitude(), location.longitude() };
    // A place without a positive radius is shown as if it had 100.
    double radius = location.radius() > 0 ? location.radius() : 100;
    WeakPtr<KPLocationViewController> weak { RefPtr<KPLocationViewController>(this) };
    ViewAnimation::animate(0.5, [&] {
        try {
            m_mapView->setRegion(center, radius, radius, true);
        } catch (const Exception& exception) {
            // A region the map refuses is logged and the map stays usable; letting the exception
            // out would abort the caller's form filling.
            Log::exception(exception);
        }
    }, [weak](bool) {
        if (auto self = weak.strongRef())
            self->m_movingMap = false;
    });
    if (annotate) {
        m_mapView->removeAllAnnotations();
        m_mapView->addAnnotation({ center, location.description(false) });
    }
}

// Marks the place changed when the person has moved the centre away from it. Without a place the
// comparison is with 0, 0, so practically any move counts.
void KPLocationViewController::regionChanged()
{
    if (m_movingMap)
        return;
    GeoCoordinate center = m_mapView->centerCoordinate();
    double latitude = m_location ? m_location->latitude() : 0;
    double longitude = m_location ? m_location->longitude() : 0;
    if (center.latitude != latitude || center.longitude != longitude)
        setDirty(true);
    // Once the person moves a read-only map, the circle no longer marks the place's radius, so it
    // goes.
    if (m_readOnly)
        m_radiusView->setHidden(true);
}

void KPLocationViewController::mapTypeChanged()
{
    // No selected segment, index -1, becomes 0 for both the map and the setting.
    int64_t type = m_mapTypeControl->selectedSegmentIndex();
    m_mapView->setMapType(static_cast<MapView::MapType>(std::clamp<int64_t>(type, 0, 2)));
    KPSettings::getInstance().setMapType(static_cast<uint64_t>(std::max<int64_t>(type, 0)));
    // Must follow setMapType, because updateDecoration reads the type back from the map.
    updateDecoration();
}

// Gives the circle and the target one shared colour: blue on the standard map, yellow on the other
// types.
void KPLocationViewController::updateDecoration()
{
    bool standard = m_mapView->mapType() == MapView::MapType::Standard;
    RefPtr<Color> color = standard ? Color::create(0, 0.48, 1) : Color::create(1, 0.8, 0);
    m_radiusView->setForegroundColor(color);
    // Loaded once and shared by all pickers. If the image isn't found, the target shows nothing.
    static RefPtr<Image> target = KPBundleImage::named("location-target");
    m_targetView->setImage(target ? UIImageExtended::imageWithTintColor(*target, *color) : nullptr);
}

// Measures the whole visible span through the centre in both directions, not half of it. With both
// deltas at 0.01 degrees at latitude 60, north to south is about 1112 m and east to west about 556
// m, so the result is about 556.
double KPLocationViewController::mapViewRadius()
{
    GeoCoordinate center = mapView().centerCoordinate();
    double halfLatitude = m_mapView->latitudeDelta() / 2;
    double halfLongitude = m_mapView->longitudeDelta() / 2;
    double northSouth = distanceBetween({ center.latitude - halfLatitude, center.longitude }, { center.latitude + halfLatitude, center.longitude });
    double eastWest = distanceBetween({ center.latitude, center.longitude - halfLongitude }, { center.latitude, center.longitude + halfLongitude });
    return std::min(northSouth, eastWest);
}

// Writes into the existing object, so others that hold the same place see the change. With no
// place yet, one is created with the current time, set to notify on arrival and not on leaving.
void KPLocationViewController::fromForm()
{
    GeoCoordinate center = mapView().centerCoordinate();
    if (m_location) {
        m_location->setLatitude(center.latitude);
        m_location->setLongitude(center.longitude);
    } else {
        m_location = KPLocation::locationWithLatitude(center.latitude, center.longitude, Value(Clock::now()), 0);
        m_location->setNotifyWhenArrive(true);
        m_location->setNotifyWhenLeave(false);
    }
    // Whole metres are kept: 556.4 becomes 556.
    m_location->setRadius(std::round(mapViewRadius()));
    m_location->setName(m_nameField->text());
    // When no zone is found for the centre, the place keeps the one it had.
    if (auto zone = TimeZoneLookup::timeZoneForCoordinate(center))
        m_location->setTimeZone(zone);
    // Comes after the coordinates are written, so the place already stands at its new position.
    m_location->obtainAddress();
}

void KPLocationViewController::endEditing()
{
    m_nameField->resignFirstResponder();
    m_searchBar->resignFirstResponder();
}

void KPLocationViewController::finish(bool saved)
{
    // Set before closing, since closing makes the view disappear and viewDidDisappear would
    // otherwise report a second time.
    m_finished = true;
    m_searchTimer = {};
    // The strong reference keeps the picker alive until the delegate has been told, even if
    // closing drops the last other owner.
    KPViewerScreens::close(*this, [self = RefPtr(this), saved] {
        if (auto* delegate = self->m_delegate.get())
            delegate->locationViewControllerFinished(*self, saved);
    });
}

// Done, and the save answer to Cancel's question, both end here. The m_finished check makes a
// second tap harmless, and the form is read before the screen closes.
void KPLocationViewController::doSave()
{
    if (m_finished)
        return;
    endEditing();
    fromForm();
    finish(true);
}

void KPLocationViewController::doCancel()
{
    if (m_finished)
        return;
    endEditing();
    // Nothing to lose, so the screen closes at once. Otherwise the person is asked, and both
    // answers hold the picker strongly while the question is open.
    if (!m_dirty) {
        finish(false);
        return;
    }
    KPViewerScreens::askToSaveChanges(*this, "Location was changed. Would you like to save changes?",
        [self = RefPtr(this)] { self->doSave(); }, [self = RefPtr(this)] { self->finish(false); });
}

void KPLocationViewController::viewWillDisappear(bool animated)
{
    ViewController::viewWillDisappear(animated);
    m_searchTimer = {};
}

void KPLocationViewController::viewDidDisappear(bool animated)
{
    ViewController::viewDidDisappear(animated);
    // Released before the early return, so a screen out of sight stops waiting for a fix, whatever
    // the reason it left.
    m_locationObserver = {};
    m_newLocationObserver = {};
    // What remains is an existing place left with Back. Done and Cancel have reported already, a
    // new place left this way is dropped without a report, and a parent means the screen is merely
    // covered.
    if (m_finished || m_isNew || parentViewController())
        return;
    m_finished = true;
    bool changed = m_dirty;
    // An unchanged place is not rewritten; the delegate is still told, with saved false.
    if (changed)
        fromForm();
    if (auto* delegate = m_delegate.get())
        delegate->locationViewControllerFinished(*this, changed);
}

// Each keystroke replaces the running timer, so "Rome" typed without long pauses causes one
// search, a second after the "e". Cleared text skips the wait, so the old results vanish at once.
void KPLocationViewController::searchBarTextDidChange(SearchBar&, const String& text)
{
    m_searchTimer = {};
    if (text.isEmpty()) {
        doSearch();
        return;
    }
    WeakPtr<KPLocationViewController> weak { RefPtr<KPLocationViewController>(this) };
    m_searchTimer = RunLoop::main().scheduleTimer(std::chrono::duration<double>(searchDelay), false, [weak] {
        if (auto self = weak.strongRef())
            self->doSearch();
    });
}

void KPLocationViewController::doSearch()
{
    foundLocationsController().findLocations(edtSearch().text());
}

// An empty result hides the list just as a cleared search does, which gives its 136 points back to
// the map.
void KPLocationViewController::foundLocationsChanged()
{
    RefPtr<Array> found = foundLocations();
    setFoundLocationsVisible(found && found->count());
}

// Doesn't load the view, so it gives null until loadView has made the child controller.
RefPtr<Array> KPLocationViewController::foundLocations() const
{
    return m_foundLocationsController ? m_foundLocationsController->locations() : nullptr;
}

KPLocationViewController_FoundLocations& KPLocationViewController::foundLocationsController()
{
    view();
    return *m_foundLocationsController;
}

void KPLocationViewController::setFoundLocationsVisible(bool visible)
{
    if (visible == m_foundLocationsVisible)
        return;
    m_foundLocationsVisible = visible;
    view()->setNeedsLayout();
    // Laid out at once as well as marked, so the frames already fit when this returns.
    layout();
}

void KPLocationViewController::chooseFoundLocation(size_t index)
{
    RefPtr<Array> locations = foundLocations();
    RefPtr<KPLocation> found = locations ? locations->at(index).asRef<KPLocation>() : nullptr;
    if (!found)
        return;
    // The found object becomes the picker's place, so a later save writes into it and not into the
    // place first given.
    setLocation(found);
    // setLocation skips an empty name; setting the text here clears the previous name in that case
    // too.
    m_nameField->setText(found->name());
    // Set by hand, because regionChanged ignores the move that setLocation has just started.
    setDirty(true);
    endEditing();
}
