/*
 * Runs positioning in bursts and turns region crossings into action runs. A single one-shot timer
 * drives the bursts: each start arms it for the active period, each stop arms it for the pause,
 * and its firing toggles between the two. Fixes arriving in a burst are filtered, stored under a
 * lock and announced, and an accurate one ends the burst early. Region events take a separate
 * path: the crossing is matched to an action by uid, then leads to a background run, a
 * notification or a queued link, depending on the action and the application state.
 */
#include "services/KPLocationManager.h"

#include "engine/KPActionPerformer.h"
#include "engine/KPActionPerformerScheduler.h"

#include "engine/KPTasks.h"
#include "location/GeoClueLocationSource.h"
#include "location/ReplayLocationSource.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPSettings.h"
#include "notify/NotificationCenter.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Clock.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "services/KPLocationTriggerRouter.h"
#include "services/KPOrvexSupport.h"
#include "services/KPSignificantChangeLocationManager.h"
#include "time/TimeZone.h"
#include "utilities/KPLocation.h"
#include "utilities/NSStringExtended.h"
#include "viewers/KPDataDescriptor.h"
#include <cmath>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPLocationManager, b.conforms(KPActionPerformerDelegate::protocolName))

namespace {

constexpr int64_t triggerDataType = 3;
constexpr double bestLocationAccuracy = -1;

// The descriptor takes a mutable object in its value, hence the cast.
String triggerTitle(const KPLocation& location)
{
    return KPDataDescriptor::obtainDataDescriptorForType(triggerDataType)
        ->titleForData(Value(const_cast<KPLocation*>(&location)));
}

} // namespace

KPLocationManager::KPLocationManager()
    : m_significantChangeLocationManager(KPSignificantChangeLocationManager::managerWithHost(this))
{
}

// The delegate is a plain pointer to this object, so it is cleared in case the manager is still
// held elsewhere.
KPLocationManager::~KPLocationManager()
{
    if (m_locationManager)
        m_locationManager->setDelegate(nullptr);
}

RefPtr<KPLocationManager> KPLocationManager::locationManager()
{
    static RefPtr<KPLocationManager> shared = make<KPLocationManager>();
    return shared;
}

// A source that is already installed wins, so calling this on every start is harmless. A track
// that cannot be read leaves no source installed and is logged; the desktop's service is not used
// in its place, and the next start tries the track again.
void KPLocationManager::installSourceFromSettings()
{
    if (LocationManager::source())
        return;
    String track = KPSettings::getInstance().locationReplayFile();
    if (!track.isEmpty()) {
        String error;
        if (auto replay = ReplayLocationSource::fromFile(track, &error)) {
            LocationManager::setSource(replay);
            return;
        }
        Log::write("Unable to replay the track '%@': %@", { track, error });
        return;
    }
    LocationManager::setSource(make<GeoClueLocationSource>());
}

void KPLocationManager::resume()
{
    startLocationService();
}

void KPLocationManager::suspend()
{
    // The order matters: stopping arms the timer for the next burst, so the timer has to be
    // cleared afterwards or positioning would resume by itself.
    stopLocationService();
    stopLocationManagerTimer();
}

void KPLocationManager::startLocationService()
{
    installSourceFromSettings();
    if (m_active || !LocationManager::locationServicesEnabled())
        return;
    // Set before the authorization check because stopLocationService returns at once when the flag
    // is off. On refusal that call clears the flag again and arms the pause timer, so permission
    // is checked again after 60 or 120 s.
    m_active = true;
    if (!m_locationManager)
        m_locationManager = LocationManager::create();
    m_locationManager->requestAlwaysAuthorization();
    auto status = LocationManager::authorizationStatus();
    if (status != LocationManager::AuthorizationStatus::AuthorizedAlways
        && status != LocationManager::AuthorizationStatus::AuthorizedWhenInUse) {
        stopLocationService();
        return;
    }
    m_locationManager->setDelegate(this);
    m_locationManager->setDesiredAccuracy(bestLocationAccuracy);
    m_locationManager->setDistanceFilter(distanceFilter);
    m_locationManager->startUpdatingLocation();
    NotificationCenter::defaultCenter().post(NOTIFICATION_LOCATION_MANAGER_STARTED, this);
    // Ends the burst after 20 s if no accurate fix does so first.
    startLocationManagerTimer(activeSeconds);
    if (KPSettings::getInstance().widgetEnabled())
        m_significantChangeLocationManager->resume();
}

void KPLocationManager::stopLocationService()
{
    if (!m_active)
        return;
    m_active = false;
    if (m_locationManager) {
        m_locationManager->stopUpdatingLocation();
        NotificationCenter::defaultCenter().post(NOTIFICATION_LOCATION_MANAGER_STOPPED, this);
    }
    // Replaces the burst's timer with the pause. If a good fix arrives 5 s into a burst, the
    // remaining 15 s are dropped and the next burst starts 60 s later, or 120 s when walking.
    startLocationManagerTimer(locationRefreshTimeInterval());
}

void KPLocationManager::toggleLocationService()
{
    if (m_active)
        stopLocationService();
    else
        startLocationService();
}

void KPLocationManager::startLocationManagerTimer(double seconds)
{
    // The weak pointer keeps a pending timer from prolonging the service's life; if the service is
    // gone, firing does nothing.
    WeakPtr<KPLocationManager> weakThis(this);
    m_timer = RunLoop::main().scheduleTimer(RunLoop::Seconds(seconds), false, [weakThis] {
        if (auto strongThis = weakThis.strongRef())
            strongThis->toggleLocationService();
    });
}

void KPLocationManager::stopLocationManagerTimer()
{
    m_timer = {};
}

RefPtr<KPLocation> KPLocationManager::location() const
{
    std::lock_guard lock(m_locationsLock);
    return m_locations.empty() ? nullptr : m_locations.back();
}

RefPtr<KPLocation> KPLocationManager::recentLocation() const
{
    auto last = location();
    if (!last || !last->timestamp().isDate())
        return nullptr;
    double age = std::fabs(Clock::now().timeIntervalSince(last->timestamp().date()));
    // The age is cut to whole seconds: 14.9 s counts as 14 and passes, 15.0 s does not. The
    // absolute value treats a timestamp ahead of the clock the same way.
    return static_cast<int64_t>(age) < recentSeconds ? last : nullptr;
}

std::vector<RefPtr<KPLocation>> KPLocationManager::locations() const
{
    std::lock_guard lock(m_locationsLock);
    return m_locations;
}

float KPLocationManager::speed() const
{
    auto last = location();
    return last ? static_cast<float>(last->speed()) : 0;
}

// Both walking limits are inclusive: 1.25 and 1.6 give state 1, 1.7 gives 2. Slower speeds,
// negative ones and having no fix at all give 0.
void KPLocationManager::updateLocationState()
{
    float current = speed();
    if (current >= SPEED_WALKING_MIN && current <= SPEED_WALKING_MAX)
        m_locationState = 1;
    else if (current > SPEED_WALKING_MAX)
        m_locationState = 2;
    else
        m_locationState = 0;
}

// State 2 shares the 60 s pause with state 0; only walking lengthens it.
double KPLocationManager::locationRefreshTimeInterval() const
{
    return m_locationState == 1 ? 120 : 60;
}

// Only the last fix of a batch is used. Fixes that arrive after a stop, or are 15 s or more away
// from the current time, are dropped before they touch the list or the timer.
void KPLocationManager::didUpdateLocations(LocationManager&, const std::vector<LocationFix>& fixes)
{
    if (!m_active || fixes.empty())
        return;
    const LocationFix& fix = fixes.back();
    if (std::fabs(Clock::now().timeIntervalSince(fix.timestamp)) >= recentSeconds)
        return;
    auto fresh = KPLocation::locationWithLatitude(
        fix.coordinate.latitude, fix.coordinate.longitude, Value(fix.timestamp), fix.speed);
    // No zone database by position is at hand; the machine's zone is where the fix was taken.
    fresh->setTimeZone(TimeZone::current());

    RefPtr<KPLocation> kept;
    {
        std::lock_guard lock(m_locationsLock);
        if (!m_locations.empty() && m_locations.back()->isEqual(*fresh)) {
            // The same place again: the kept one, with its address, stamped with this fix's time, so that a
            // task that takes only fixes made after it started sees that the device is still there.
            RefPtr<Object> copy = m_locations.back()->clone();
            // A copy is stamped, not the stored object, because location() and locations() hand
            // out pointers that other threads may be reading.
            kept = RefPtr<KPLocation>(static_cast<KPLocation*>(copy.get()));
            kept->setTimestamp(Value(fix.timestamp));
            m_locations.back() = kept;
        } else {
            m_locations.push_back(fresh);
            // The eleventh distinct fix pushes out the oldest, at the front.
            if (m_locations.size() > keptLocations)
                m_locations.erase(m_locations.begin());
        }
    }
    // Posted after the lock is released: the mutex is not recursive, so an observer calling
    // location() from the notification would otherwise block on it.
    if (kept)
        NotificationCenter::defaultCenter().post(NOTIFICATION_LOCATION, kept);
    else {
        NotificationCenter::defaultCenter().post(NOTIFICATION_NEW_LOCATION, fresh);
        fresh->obtainAddress();
        updateLocationState();
    }
    // Comes after updateLocationState because the stop picks its pause from that state: a new fix
    // at 1.4 sets state 1, so the pause is 120 s. A negative accuracy does not count as good.
    if (fix.horizontalAccuracy >= 0 && fix.horizontalAccuracy <= goodAccuracy)
        stopLocationService();
}

// MARK: Regions

CircularRegion KPLocationManager::regionForAction(const KPAction& action)
{
    // An action whose location is missing or of another type still gets a region with its uid, but
    // with an empty centre and radius 0.
    auto* trigger = dynamic_cast<KPLocation*>(action.location().get());
    if (!trigger)
        return { action.uid(), {}, 0 };
    return { action.uid(), trigger->CLLocation(), trigger->radius() };
}

void KPLocationManager::startMonitoringRegionForAction(const KPAction& action)
{
    RunLoop::main().post([] { KPLocationTriggerRouter::router()->registerUserNotificationSettings(); });
    // The region is watched whenever the service runs, also when it starts after this.
    if (!m_locationManager) {
        m_locationManager = LocationManager::create();
        m_locationManager->setDelegate(this);
    }
    m_locationManager->startMonitoringForRegion(regionForAction(action));
}

void KPLocationManager::stopMonitoringRegionForAction(const KPAction& action)
{
    if (m_locationManager)
        m_locationManager->stopMonitoringForRegion(action.uid());
}

void KPLocationManager::stopMonitoringRegionForAllActions()
{
    if (!m_locationManager)
        return;
    for (const auto& region : m_locationManager->monitoredRegions())
        m_locationManager->stopMonitoringForRegion(region.identifier);
}

void KPLocationManager::didEnterRegion(LocationManager&, const CircularRegion& region)
{
    handleRegionChange(region, true);
}

void KPLocationManager::didExitRegion(LocationManager&, const CircularRegion& region)
{
    handleRegionChange(region, false);
}

String KPLocationManager::actionLinkForLocation(
    const KPAction& action, const KPLocation& location, bool enter, int32_t ask)
{
    String identifier = action.shortUID().isEmpty() ? action.uid() : action.shortUID();
    return format("orvex://%@?%@=%d&%@=%d&%@=%@",
        { identifier, "orvex-ask", ask, "orvex_location_enter", enter ? 1 : 0, "orvex_location",
            NSStringExtended::urlEncode(triggerTitle(location)) });
}

void KPLocationManager::handleRegionChange(const CircularRegion& region, bool enter)
{
    auto router = KPLocationTriggerRouter::router();
    if (router->projectType() != KPProjectTypeApp)
        return;
    auto action = dynamic_cast<KPAction*>(KPActionDataSource::dataSource()->actionByUID(region.identifier).get());
    if (!action) {
        // An action the store does not hold (a reminder's) comes from the scheduler's delegates, which
        // may keep it from running and give its run what it needs. No link can name it: it runs its
        // workflow in the background.
        auto& scheduler = KPActionPerformer::actionPerformer()->scheduler();
        RefPtr<KPAction> supplied = scheduler.actionForUID(region.identifier);
        RefPtr<KPLocation> place = supplied ? RefPtr<KPLocation>(dynamic_cast<KPLocation*>(supplied->location().get())) : nullptr;
        if (!supplied || !place) {
            Log::write("No action for location change: %@", { region.identifier });
            return;
        }
        // The delegates are asked last, only once the trigger wants this direction and the action
        // does not prompt before launch.
        if (!(enter ? place->notifyWhenArrive() : place->notifyWhenLeave()) || supplied->promptToLaunch()
            || !scheduler.delegatesAllowAction(*supplied))
            return;
        Log::write("Region Change: %@  Enter: %d", { region.identifier, enter ? 1 : 0 });
        supplied->performLocationWorkflowInBackgroundForLocation(place, enter, nullptr, scheduler.argumentsForAction(*supplied));
        return;
    }
    RefPtr<KPAction> protectedAction(action);
    RefPtr<KPLocation> trigger = dynamic_cast<KPLocation*>(action->location().get());
    if (!trigger || !(enter ? trigger->notifyWhenArrive() : trigger->notifyWhenLeave()))
        return;
    Log::write("Region Change: %@  Enter: %d", { region.identifier, enter ? 1 : 0 });

    bool hasWorkflow = action->locationWorkflow() || action->backgroundWorkflow();
    int32_t state = router->applicationState();
    if (state == 1 || state == 2) {
        if (action->handleLocationChangeInBackground() && hasWorkflow) {
            // Resources are taken before the run and given back in performEnded, which is why this
            // service passes itself as the delegate here and the other runs pass null.
            router->initResourcesForBackgroundActionPerforming();
            action->performLocationWorkflowInBackgroundForLocation(trigger, enter, this);
            return;
        }
        // Reached when the action is not set to run in the background or has no workflow to run:
        // the person is asked through a notification that carries the uid and the trigger's title.
        String text = action->launchPrompt().isEmpty()
            ? format("Launch \"%@\"", { action->displayName() })
            : format("%@", { NSStringExtended::capitalizedFirstLetterString(action->launchPrompt()) });
        KPLocalNotification notification;
        notification.alertAction = text;
        notification.alertBody = text;
        notification.userInfo
            = Dictionary::create({ { "uid", action->uid() }, { "location", triggerTitle(*trigger) } });
        router->presentLocalNotificationNow(notification);
        return;
    }
    // In other application states a background run is tried first; if it is not wanted or reports
    // false, the action is queued as a link.
    if (action->handleLocationChangeInBackground()
        && action->performLocationWorkflowInBackgroundForLocation(trigger, enter, nullptr))
        return;
    String link = actionLinkForLocation(*action, *trigger, enter, 1);
    // The link is built beforehand, so the posted task holds only the text and the router, not the
    // action.
    RunLoop::main().post([router, link] { router->queueActionURL(link); });
}

void KPLocationManager::performEnded(KPRuntimeActionContext*, int64_t)
{
    KPLocationTriggerRouter::router()->releaseResourcesForBackgroundActionPerforming();
}
