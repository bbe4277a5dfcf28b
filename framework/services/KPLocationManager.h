#pragma once

#include "engine/KPActionPerformerDelegate.h"
#include "location/LocationManager.h"
#include "loop/Timer.h"
#include "runtime/Object.h"
#include <atomic>
#include <mutex>
#include <vector>

class KPAction;
class KPLocation;
class KPSignificantChangeLocationManager;

inline constexpr const char* NOTIFICATION_LOCATION_MANAGER_STARTED = "locationManagerStarted";
inline constexpr const char* NOTIFICATION_LOCATION_MANAGER_STOPPED = "locationManagerStopped";
inline constexpr const char* NOTIFICATION_NEW_LOCATION = "newLocation";
inline constexpr const char* NOTIFICATION_LOCATION = "location";
inline constexpr float SPEED_WALKING_MIN = 1.25f;
inline constexpr float SPEED_WALKING_MAX = 1.6f;

// The process's one location service. It keeps a recent position without keeping positioning on: updates
// run until a fix of 70 m or better, or for 20 s, then pause for 60 s (120 s while walking), and so on
// until suspended. It keeps the last ten distinct fixes, classifies movement by speed (0 standing or
// unknown, 1 walking, 2 faster) and watches one region per action with a location trigger, running the
// action's location workflow or asking the person when the region is entered or left.
//
// The service runs on the main thread; the position, the kept fixes and the movement state may be read
// from any thread.
class KPLocationManager final : public Orvex::Object,
                                public KPActionPerformerDelegate,
                                public Orvex::LocationManagerDelegate {
    ORVEX_OBJECT(KPLocationManager, Orvex::Object)
public:
    static constexpr double activeSeconds = 20;
    static constexpr double recentSeconds = 15;
    static constexpr double goodAccuracy = 70;
    static constexpr double distanceFilter = 50;
    static constexpr size_t keptLocations = 10;

    KPLocationManager();
    ~KPLocationManager() override;

    // The process's service, made on first use. The first start gives the process its location source
    // when none is installed: the track of the setting `locationReplayFile`, else the desktop's service.
    static Orvex::RefPtr<KPLocationManager> locationManager();

    void resume();
    void suspend();
    void startLocationService();
    void stopLocationService();
    void toggleLocationService();
    void startLocationManagerTimer(double seconds);
    void stopLocationManagerTimer();

    // The last kept fix, or null; `recentLocation` only while it is less than 15 whole seconds old.
    Orvex::RefPtr<KPLocation> location() const;
    Orvex::RefPtr<KPLocation> recentLocation() const;
    // The kept fixes, oldest first.
    std::vector<Orvex::RefPtr<KPLocation>> locations() const;
    float speed() const;
    int32_t locationState() const { return m_locationState; }
    void updateLocationState();
    bool active() const { return m_active; }
    double locationRefreshTimeInterval() const;
    bool hasTimer() const { return m_timer.isValid(); }
    const Orvex::RefPtr<KPSignificantChangeLocationManager>& significantChangeLocationManager() const
    {
        return m_significantChangeLocationManager;
    }

    // Regions of actions with a location trigger; the action's uid names the region.
    void startMonitoringRegionForAction(const KPAction&);
    void stopMonitoringRegionForAction(const KPAction&);
    void stopMonitoringRegionForAllActions();
    static Orvex::CircularRegion regionForAction(const KPAction&);
    void handleRegionChange(const Orvex::CircularRegion&, bool enter);
    // "orvex://<id>?orvex-ask=<ask>&orvex_location_enter=<0|1>&orvex_location=<title>", the action named
    // by its short identifier, else its uid, and the trigger's title URL-encoded.
    static Orvex::String actionLinkForLocation(const KPAction&, const KPLocation&, bool enter, int32_t ask);

    // LocationManagerDelegate
    void didUpdateLocations(Orvex::LocationManager&, const std::vector<Orvex::LocationFix>&) override;
    void didEnterRegion(Orvex::LocationManager&, const Orvex::CircularRegion&) override;
    void didExitRegion(Orvex::LocationManager&, const Orvex::CircularRegion&) override;

    // KPActionPerformerDelegate: the end of a background run this service started.
    void performEnded(KPRuntimeActionContext*, int64_t result) override;

private:
    static void installSourceFromSettings();

    Orvex::RefPtr<Orvex::LocationManager> m_locationManager;
    Orvex::RefPtr<KPSignificantChangeLocationManager> m_significantChangeLocationManager;
    Orvex::Timer m_timer;
    std::atomic<bool> m_active { false };
    std::atomic<int32_t> m_locationState { 0 };
    mutable std::mutex m_locationsLock;
    std::vector<Orvex::RefPtr<KPLocation>> m_locations;
};
