/*
 * Stands between the location service and the rest of the application, so that region handling
 * reaches application state, notifications and the action performer through one replaceable
 * object. Callers get it from router(), and setRouter installs the instance to be used. The
 * methods keep no state of their own: each looks up the shared support object or performer when
 * called and forwards to it.
 */
#include "services/KPLocationTriggerRouter.h"

#include "core/InstalledInstance.h"
#include "engine/KPActionPerformer.h"
#include "net/URL.h"
#include "notify/LocalNotification.h"
#include "services/KPOrvexSupport.h"

using namespace Orvex;

namespace {

constinit InstalledInstance<KPLocationTriggerRouter, KPLocationTriggerRouter> s_router;

} // namespace

RefPtr<KPLocationTriggerRouter> KPLocationTriggerRouter::router()
{
    return s_router.get();
}

void KPLocationTriggerRouter::setRouter(RefPtr<KPLocationTriggerRouter> router)
{
    s_router.install(std::move(router));
}

int64_t KPLocationTriggerRouter::projectType() const
{
    return KPOrvexSupport::orvexSupport()->projectType();
}

int64_t KPLocationTriggerRouter::applicationState() const
{
    return KPOrvexSupport::orvexSupport()->applicationState();
}

void KPLocationTriggerRouter::registerUserNotificationSettings()
{
    KPOrvexSupport::orvexSupport()->registerUserNotificationSettings();
}

// Copies the plain notification record into the platform object that the support object presents.
// A sound name is set only when the record asks for the default sound.
void KPLocationTriggerRouter::presentLocalNotificationNow(const KPLocalNotification& notification)
{
    auto posted = make<LocalNotification>();
    posted->setAlertAction(notification.alertAction);
    posted->setAlertBody(notification.alertBody);
    if (notification.playsDefaultSound)
        posted->setSoundName(LocalNotification::defaultSoundName);
    posted->setUserInfo(notification.userInfo);
    KPOrvexSupport::orvexSupport()->presentLocalNotificationNow(posted);
}

void KPLocationTriggerRouter::initResourcesForBackgroundActionPerforming()
{
    KPActionPerformer::actionPerformer()->initResourcesForBackgroundActionPerforming();
}

void KPLocationTriggerRouter::releaseResourcesForBackgroundActionPerforming()
{
    KPActionPerformer::actionPerformer()->releaseResourcesForBackgroundActionPerforming();
}

// A link that does not parse as a URL answers false without reaching the performer; otherwise the
// answer is the performer's own.
bool KPLocationTriggerRouter::queueActionURL(const String& link)
{
    RefPtr<URL> url = URL::create(link);
    return url && KPActionPerformer::actionPerformer()->queueActionURL(url);
}
