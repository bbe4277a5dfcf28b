/*
 * Hands a changed action to the background scheduler first, whatever changed in it, and restarts
 * its region monitoring only when its trigger location moved.
 */
#include "UpdatedActionFollower.h"

#include "engine/KPActionPerformer.h"
#include "engine/KPActionPerformerScheduler.h"
#include "model/KPAction.h"
#include "services/KPLocationManager.h"

using namespace Orvex;

void followUpdatedAction(const RefPtr<Object>& object, const RefPtr<Object>& oldLocation, const RefPtr<Object>& newLocation)
{
    auto* action = object ? dynamic_cast<KPAction*>(object.get()) : nullptr;
    if (!action)
        return;
    KPActionPerformer::actionPerformer()->scheduler().updateAction(*action);
    // One object, two nulls or two equal locations are no move; null against a location is one.
    bool moved = oldLocation.get() != newLocation.get() && !(oldLocation && newLocation && oldLocation->isEqual(*newLocation));
    if (!moved)
        return;
    auto locations = KPLocationManager::locationManager();
    if (oldLocation)
        locations->stopMonitoringRegionForAction(*action);
    if (newLocation)
        locations->startMonitoringRegionForAction(*action);
}
