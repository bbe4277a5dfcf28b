/*
 * Starts and stops significant-change location monitoring as the `widgetEnabled` setting changes,
 * and passes the fixes it receives on to the host. The constructor only subscribes to the settings
 * notification, so monitoring begins with a call to resume() or the next change of that setting.
 */
#include "services/KPSignificantChangeLocationManager.h"

#include "model/KPSettings.h"
#include "notify/NotificationCenter.h"
#include "runtime/ClassBuilder.h"
#include "services/KPLocationManager.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPSignificantChangeLocationManager)

RefPtr<KPSignificantChangeLocationManager> KPSignificantChangeLocationManager::managerWithHost(KPLocationManager* host)
{
    return make<KPSignificantChangeLocationManager>(host);
}

KPSignificantChangeLocationManager::KPSignificantChangeLocationManager(KPLocationManager* host) : m_host(host)
{
    // The observer holds a weak reference, so the subscription does not keep this object alive.
    WeakPtr<KPSignificantChangeLocationManager> weakThis(this);
    m_settingsObserver = NotificationCenter::defaultCenter().addObserver(
        KPSettings::notificationSettings, [weakThis](const Notification& notification) {
            if (auto strongThis = weakThis.strongRef())
                strongThis->settingsChanged(notification.object());
        });
}

KPSignificantChangeLocationManager::~KPSignificantChangeLocationManager()
{
    if (m_locationManager)
        m_locationManager->setDelegate(nullptr);
}

void KPSignificantChangeLocationManager::resume()
{
    if (!LocationManager::locationServicesEnabled())
        return;
    // Created on the first resume and kept through suspend(), so a later resume uses the same one.
    if (!m_locationManager)
        m_locationManager = LocationManager::create();
    m_locationManager->setDelegate(this);
    m_locationManager->startMonitoringSignificantLocationChanges();
}

void KPSignificantChangeLocationManager::suspend()
{
    if (m_locationManager)
        m_locationManager->stopMonitoringSignificantLocationChanges();
}

bool KPSignificantChangeLocationManager::isMonitoring() const
{
    return m_locationManager && m_locationManager->isMonitoringSignificantLocationChanges();
}

void KPSignificantChangeLocationManager::settingsChanged(const Value& changedKey)
{
    // The notification's object names the changed key; a change of another setting leaves
    // monitoring as it is.
    if (changedKey.string() != "widgetEnabled")
        return;
    if (KPSettings::getInstance().widgetEnabled())
        resume();
    else
        suspend();
}

void KPSignificantChangeLocationManager::didUpdateLocations(
    LocationManager& manager, const std::vector<LocationFix>& fixes)
{
    // The host is held weakly: once it is gone, fixes are dropped.
    if (auto host = m_host.strongRef())
        host->didUpdateLocations(manager, fixes);
}
