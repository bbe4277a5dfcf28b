/*
 * Passes position fixes from one source to the process's location managers and keeps the monitored
 * regions in a JSON file. A manager holds its own flags and last delivered positions; the shared
 * LocationHub holds the source, the list of managers and the regions. Starting or stopping changes
 * a manager's flag first and then calls update(), which starts or stops the source to match. A fix
 * travels the other way: deliver() gives it to the managers' receive(), which filters by distance,
 * and then reports region changes.
 */
#include "location/LocationManager.h"

#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "location/LocationSource.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "runtime/Log.h"
#include "serialization/JSONReader.h"
#include "serialization/JSONWriter.h"
#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace Orvex {

namespace {

// The process's side of the platform service: the source, the managers that listen to it, and the
// executable's monitored regions with whether the user is inside each.
class LocationHub {
public:
    static LocationHub& shared()
    {
        // Never destroyed: managers held by other singletons remove themselves during exit.
        static LocationHub* hub = std::make_unique<LocationHub>().release();
        return *hub;
    }

    RefPtr<LocationSource> source()
    {
        std::lock_guard lock(m_mutex);
        return m_source;
    }

    void setSource(RefPtr<LocationSource> source)
    {
        // Only a running source is remembered for stopping; one that was never started is simply
        // replaced.
        RefPtr<LocationSource> previous;
        {
            std::lock_guard lock(m_mutex);
            if (m_running)
                previous = m_source;
            m_source = std::move(source);
            // Cleared so that update() below starts the new source if a manager still needs fixes.
            m_running = false;
        }
        if (previous)
            previous->stop();
        update();
    }

    bool isRunning()
    {
        std::lock_guard lock(m_mutex);
        return m_running;
    }

    void add(LocationManager* manager)
    {
        std::lock_guard lock(m_mutex);
        // A plain pointer, so the list does not keep the manager alive; the manager's destructor
        // takes it out.
        m_managers.push_back(manager);
    }

    void remove(LocationManager* manager)
    {
        {
            std::lock_guard lock(m_mutex);
            std::erase(m_managers, manager);
        }
        // The manager that left may have been the last one needing fixes, in which case this stops
        // the source.
        update();
    }

    // Starts the source while a manager needs fixes and stops it when none does; answers whether the
    // source runs.
    bool update()
    {
        // The decision is made under the lock, but the source is called after its release: a
        // source that delivers a fix from within start() comes back through deliver(), which takes
        // the same mutex and would deadlock.
        RefPtr<LocationSource> toStart;
        RefPtr<LocationSource> toStop;
        {
            std::lock_guard lock(m_mutex);
            bool needed = std::any_of(m_managers.begin(), m_managers.end(), [](LocationManager* manager) {
                return manager->isUpdatingLocation() || manager->isMonitoringSignificantLocationChanges();
            });
            // The flag is set before the source is started, so a second update() in the meantime
            // does not start it again. Without a source nothing happens until setSource() calls
            // update().
            if (needed && !m_running && m_source) {
                m_running = true;
                toStart = m_source;
            } else if (!needed && m_running) {
                m_running = false;
                toStop = m_source;
            }
        }
        if (toStop)
            toStop->stop();
        // Capturing this is fine because the hub lives until the process ends.
        if (toStart)
            toStart->start([this](const LocationFix& fix) { deliver(fix); });
        // Read again under the lock, since the state may have changed while the source was being
        // called.
        std::lock_guard lock(m_mutex);
        return m_running;
    }

    // A manager that starts listening to a running source gets the current position, as it would from a
    // source just started.
    void listenerStarted()
    {
        RefPtr<LocationSource> source;
        {
            std::lock_guard lock(m_mutex);
            if (!m_running)
                return;
            source = m_source;
        }
        // Called outside the lock for the same reason as start(): the fix may arrive before
        // refresh() returns.
        source->refresh();
    }

    std::vector<CircularRegion> regions()
    {
        std::lock_guard lock(m_mutex);
        loadRegions();
        return m_regions;
    }

    void addRegion(const CircularRegion& region)
    {
        std::lock_guard lock(m_mutex);
        loadRegions();
        // A region with a known identifier replaces the old one. Its inside state is forgotten
        // too, so the next fix sets a new starting point instead of being compared with the old
        // circle.
        std::erase_if(m_regions, [&](const CircularRegion& each) { return each.identifier == region.identifier; });
        m_regions.push_back(region);
        m_inside.erase(region.identifier);
        saveRegions();
    }

    void removeRegion(const String& identifier)
    {
        std::lock_guard lock(m_mutex);
        loadRegions();
        std::erase_if(m_regions, [&](const CircularRegion& each) { return each.identifier == identifier; });
        m_inside.erase(identifier);
        saveRegions();
    }

private:
    void deliver(const LocationFix& fix)
    {
        // Managers and changes are collected under the lock and called without it, so that a
        // delegate can start, stop or change regions from its callback. The references keep a
        // manager alive through the loops even if a delegate lets go of it.
        std::vector<RefPtr<LocationManager>> managers;
        std::vector<std::pair<CircularRegion, bool>> changes;
        {
            std::lock_guard lock(m_mutex);
            for (auto* manager : m_managers)
                managers.emplace_back(manager);
            loadRegions();
            for (const auto& region : m_regions) {
                bool inside = region.contains(fix.coordinate);
                auto known = m_inside.find(region.identifier);
                // The first fix after a region is added or loaded only records where the user is.
                // Fixes inside, inside and outside thus report nothing, nothing and one exit.
                if (known != m_inside.end() && known->second != inside)
                    changes.emplace_back(region, inside);
                m_inside[region.identifier] = inside;
            }
        }
        for (const auto& manager : managers)
            manager->receive(fix);
        // Regions belong to the whole process, so every manager in the copied list hears of a
        // change, whichever of them added the region.
        for (const auto& [region, entered] : changes) {
            for (const auto& manager : managers)
                manager->regionChanged(region, entered);
        }
    }

    static String regionsFile() { return Paths::join(Paths::applicationFolder(), "MonitoredRegions.json"); }

    // Read again when the data root moved (tests point it elsewhere).
    void loadRegions()
    {
        String file = regionsFile();
        // Callers hold m_mutex. The path is remembered before the file is read, so a missing or
        // unreadable file leaves an empty list and is not tried again at each call.
        if (file == m_regionsFile)
            return;
        m_regionsFile = file;
        m_regions.clear();
        m_inside.clear();
        auto data = FileSystem::fileExists(file) ? FileSystem::readFile(file) : nullptr;
        if (!data)
            return;
        Value parsed = JSONReader::read(*data);
        auto* list = parsed.asArray();
        // Content that is not an array gives no regions; entries that are not dictionaries or have
        // no identifier are skipped, and the rest are kept.
        for (const auto& element : list ? list->items() : std::vector<Value>()) {
            auto* record = element.asDictionary();
            if (!record)
                continue;
            CircularRegion region { record->get("identifier").string(),
                { record->get("latitude").doubleValue(), record->get("longitude").doubleValue() },
                record->get("radius").doubleValue() };
            if (!region.identifier.isEmpty())
                m_regions.push_back(region);
        }
    }

    void saveRegions()
    {
        // Callers hold m_mutex and have called loadRegions(), which sets the path written to here.
        // The whole list is written each time; if that fails, the change still holds in memory and
        // the failure is logged.
        auto list = Array::create();
        for (const auto& region : m_regions) {
            list->append(
                Dictionary::create({ { "identifier", region.identifier }, { "latitude", region.center.latitude },
                    { "longitude", region.center.longitude }, { "radius", region.radius } }));
        }
        auto text = JSONWriter::write(list, true);
        String error;
        if (!text || !FileSystem::writeAtomically(m_regionsFile, *text, &error))
            Log::write("Unable to save monitored regions: %@", { error });
    }

    // Guards the members below.
    std::mutex m_mutex;
    RefPtr<LocationSource> m_source;
    // True from the decision to start the source until the decision to stop or replace it.
    bool m_running { false };
    std::vector<LocationManager*> m_managers;
    String m_regionsFile;
    std::vector<CircularRegion> m_regions;
    // Whether the last fix lay inside, by region identifier; no entry means that no fix has been
    // compared with the region yet.
    std::unordered_map<String, bool> m_inside;
};

} // namespace

RefPtr<LocationManager> LocationManager::create()
{
    // Registering with the hub happens here and not in a constructor, so a manager has to be made
    // through create() to receive fixes.
    auto manager = make<LocationManager>();
    LocationHub::shared().add(manager.get());
    return manager;
}

LocationManager::~LocationManager()
{
    m_updating = false;
    m_significant = false;
    LocationHub::shared().remove(this);
}

void LocationManager::setSource(RefPtr<LocationSource> source)
{
    LocationHub::shared().setSource(std::move(source));
}

RefPtr<LocationSource> LocationManager::source()
{
    return LocationHub::shared().source();
}

bool LocationManager::locationServicesEnabled()
{
    auto current = source();
    return current && current->unavailableReason().isNull();
}

LocationManager::AuthorizationStatus LocationManager::authorizationStatus()
{
    auto current = source();
    // Anything but a refusal counts as authorized, even having no source;
    // locationServicesEnabled() is what tells that case apart.
    return current && current->isDenied() ? AuthorizationStatus::Denied : AuthorizationStatus::AuthorizedAlways;
}

void LocationManager::setDelegate(LocationManagerDelegate* delegate)
{
    m_delegate = delegate;
}

void LocationManager::startUpdatingLocation()
{
    bool wasUpdating = std::exchange(m_updating, true);
    // Forgetting the last position lets the next fix through whatever the distance filter says,
    // also when updates were already on.
    m_hasDelivered = false;
    // Asked before update(), which may start the source itself. Only a manager that newly listens
    // to a source already running needs the extra refresh.
    bool wasRunning = LocationHub::shared().isRunning();
    LocationHub::shared().update();
    if (wasRunning && !wasUpdating)
        LocationHub::shared().listenerStarted();
}

void LocationManager::stopUpdatingLocation()
{
    m_updating = false;
    LocationHub::shared().update();
}

void LocationManager::startMonitoringSignificantLocationChanges()
{
    // Tracked apart from ordinary updates, so a manager that already receives those still asks for
    // a current position when this kind is switched on.
    bool wasMonitoring = std::exchange(m_significant, true);
    m_hasSignificant = false;
    bool wasRunning = LocationHub::shared().isRunning();
    LocationHub::shared().update();
    if (wasRunning && !wasMonitoring)
        LocationHub::shared().listenerStarted();
}

void LocationManager::stopMonitoringSignificantLocationChanges()
{
    m_significant = false;
    // The source keeps running if this manager still has ordinary updates on or another manager
    // needs fixes.
    LocationHub::shared().update();
}

void LocationManager::startMonitoringForRegion(const CircularRegion& region)
{
    LocationHub::shared().addRegion(region);
}

void LocationManager::stopMonitoringForRegion(const String& identifier)
{
    LocationHub::shared().removeRegion(identifier);
}

std::vector<CircularRegion> LocationManager::monitoredRegions() const
{
    return LocationHub::shared().regions();
}

void LocationManager::receive(const LocationFix& fix)
{
    // The two kinds of listening filter separately, each against its own last position, but a fix
    // that passes both is delivered once.
    bool deliver = false;
    if (m_updating) {
        double moved = m_hasDelivered ? distanceBetween(m_lastDelivered, fix.coordinate) : -1;
        // Distance is measured from the last delivered fix, not the last one seen. With a filter
        // of 100 m, fixes at 0, 60 and 120 m along a line are delivered, held back and delivered.
        // A negative distance, from invalid coordinates, passes the filter.
        if (!m_hasDelivered || moved < 0 || moved >= m_distanceFilter) {
            m_hasDelivered = true;
            m_lastDelivered = fix.coordinate;
            deliver = true;
        }
    }
    if (m_significant) {
        double moved = m_hasSignificant ? distanceBetween(m_lastSignificant, fix.coordinate) : -1;
        if (!m_hasSignificant || moved < 0 || moved >= significantChangeDistance) {
            m_hasSignificant = true;
            m_lastSignificant = fix.coordinate;
            deliver = true;
        }
    }
    // The positions above are recorded even without a delegate, so one set later hears only of
    // movement beyond the filter.
    if (deliver && m_delegate)
        m_delegate->didUpdateLocations(*this, { fix });
}

void LocationManager::regionChanged(const CircularRegion& region, bool entered)
{
    if (!m_delegate)
        return;
    if (entered)
        m_delegate->didEnterRegion(*this, region);
    else
        m_delegate->didExitRegion(*this, region);
}

} // namespace Orvex
