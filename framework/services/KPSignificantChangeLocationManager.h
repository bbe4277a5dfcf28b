#pragma once

#include "location/LocationManager.h"
#include "notify/NotificationObserver.h"
#include "runtime/Object.h"
#include "runtime/WeakPtr.h"

class KPLocationManager;

// Keeps the platform's significant-change monitoring on while the widget is enabled, so that larger moves
// reach the location service even between its duty cycles. Main thread only.
class KPSignificantChangeLocationManager final : public Orvex::Object, public Orvex::LocationManagerDelegate {
    ORVEX_OBJECT(KPSignificantChangeLocationManager, Orvex::Object)
public:
    static Orvex::RefPtr<KPSignificantChangeLocationManager> managerWithHost(KPLocationManager*);
    explicit KPSignificantChangeLocationManager(KPLocationManager* host = nullptr);
    ~KPSignificantChangeLocationManager() override;

    void resume();
    void suspend();
    bool isMonitoring() const;
    // "notificationSettings": follows the setting `widgetEnabled`.
    void settingsChanged(const Orvex::Value& changedKey);

    void didUpdateLocations(Orvex::LocationManager&, const std::vector<Orvex::LocationFix>&) override;

private:
    Orvex::WeakPtr<KPLocationManager> m_host;
    Orvex::RefPtr<Orvex::LocationManager> m_locationManager;
    Orvex::NotificationObserver m_settingsObserver;
};
