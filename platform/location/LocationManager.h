#pragma once

#include "core/RefCounted.h"
#include "location/CircularRegion.h"
#include "location/LocationFix.h"
#include <vector>

namespace Orvex {

class LocationManager;
class LocationSource;

// What a location manager reports, on the main run loop.
class LocationManagerDelegate {
public:
    virtual ~LocationManagerDelegate() = default;
    virtual void didUpdateLocations(LocationManager&, const std::vector<LocationFix>&) { }
    virtual void didEnterRegion(LocationManager&, const CircularRegion&) { }
    virtual void didExitRegion(LocationManager&, const CircularRegion&) { }
};

// The platform's location manager ("CLLocationManager") over the process's location source. Main thread
// only.
//
// Standard updates deliver every fix that lies at least the distance filter from the last one delivered
// (the first after a start always); significant-change monitoring delivers fixes 500 m or more apart.
// The source runs while any manager of the process asks for either.
//
// Monitored regions are the executable's, shared by its managers and kept in its area of the data root,
// so they outlive the process. They are checked against every fix the source delivers; entering or
// leaving one is told to every manager's delegate. The first fix after a region is added (or after the
// process started) only settles whether the user is inside.
class LocationManager final : public RefCounted<LocationManager> {
public:
    enum class AuthorizationStatus {
        NotDetermined = 0,
        Restricted = 1,
        Denied = 2,
        AuthorizedAlways = 3,
        AuthorizedWhenInUse = 4
    };
    static constexpr double significantChangeDistance = 500;

    static RefPtr<LocationManager> create();
    ~LocationManager();

    // The process's source; none means location services are off.
    static void setSource(RefPtr<LocationSource>);
    static RefPtr<LocationSource> source();
    static bool locationServicesEnabled();
    static AuthorizationStatus authorizationStatus();

    // The delegate is not owned; whoever sets it clears it before it goes away.
    void setDelegate(LocationManagerDelegate*);
    void requestAlwaysAuthorization() { }
    void setDesiredAccuracy(double metres) { m_desiredAccuracy = metres; }
    void setDistanceFilter(double metres) { m_distanceFilter = metres; }
    double distanceFilter() const { return m_distanceFilter; }

    void startUpdatingLocation();
    void stopUpdatingLocation();
    bool isUpdatingLocation() const { return m_updating; }
    void startMonitoringSignificantLocationChanges();
    void stopMonitoringSignificantLocationChanges();
    bool isMonitoringSignificantLocationChanges() const { return m_significant; }

    void startMonitoringForRegion(const CircularRegion&);
    void stopMonitoringForRegion(const String& identifier);
    std::vector<CircularRegion> monitoredRegions() const;

    // Called by the process's hub with each fix of the source.
    void receive(const LocationFix&);
    void regionChanged(const CircularRegion&, bool entered);

private:
    LocationManager() = default;
    template<typename T, typename... Args> friend RefPtr<T> make(Args&&...);

    LocationManagerDelegate* m_delegate { nullptr };
    double m_desiredAccuracy { 0 };
    double m_distanceFilter { 0 };
    bool m_updating { false };
    bool m_significant { false };
    bool m_hasDelivered { false };
    GeoCoordinate m_lastDelivered;
    bool m_hasSignificant { false };
    GeoCoordinate m_lastSignificant;
};

} // namespace Orvex
