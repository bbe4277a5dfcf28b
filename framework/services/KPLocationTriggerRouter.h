#pragma once

#include "core/RefCounted.h"
#include "runtime/Dictionary.h"
#include "runtime/String.h"

// A local notification as the host support posts it: the button text, the body, whether it plays the
// default sound, and what it hands back when the person opens it.
struct KPLocalNotification {
    Orvex::String alertAction;
    Orvex::String alertBody;
    bool playsDefaultSound { true };
    Orvex::RefPtr<Orvex::Dictionary> userInfo;
};

// How a location trigger reaches the executable and the performer: which executable runs, whether it is
// in the foreground, local notifications, the performer's background-run resources and its link queue.
// The plain router answers from the host support (the executable's kind and state, notification settings,
// local notifications as "UILocalNotification" objects), and holds the resources and queues links with
// the process's performer.
class KPLocationTriggerRouter : public Orvex::RefCounted<KPLocationTriggerRouter> {
public:
    virtual ~KPLocationTriggerRouter() = default;

    static Orvex::RefPtr<KPLocationTriggerRouter> router();
    // Null goes back to the plain router.
    static void setRouter(Orvex::RefPtr<KPLocationTriggerRouter>);

    // `KPProjectTypeApp` for the host application; other executables ignore region changes.
    virtual int64_t projectType() const;
    // 0 active, 1 inactive, 2 in the background.
    virtual int64_t applicationState() const;
    virtual void registerUserNotificationSettings();
    virtual void presentLocalNotificationNow(const KPLocalNotification&);
    // The plain router holds the process's performer's background resources for the run.
    virtual void initResourcesForBackgroundActionPerforming();
    virtual void releaseResourcesForBackgroundActionPerforming();
    // Answers whether the link was queued (or taken by the host support).
    virtual bool queueActionURL(const Orvex::String&);
};
