#pragma once

#include "engine/KPTask.h"
#include "loop/Timer.h"
#include "notify/NotificationObserver.h"
#include "runtime/Date.h"

class KPLocation;
class KPLocationManager;

// Get Location: the device's position from the process's location service, with its street address when
// it arrives within a few seconds, optionally named by the user. Only a fix taken after the task started
// counts: an older stored position is not where the device is now.
class KPTask_GetLocation final : public KPTask {
    ORVEX_OBJECT(KPTask_GetLocation, KPTask)
public:
    static constexpr double fixTimeout = 20;
    static constexpr double addressTimeout = 5;

    bool promptLocationName() const { return m_promptLocationName; }
    void setPromptLocationName(bool value) { setField<&KPTask_GetLocation::m_promptLocationName>(value); }

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    void cleanupAfterPerform() override;
    void obtainPropertyDescriptors() override;
    Orvex::RefPtr<Orvex::Set> accessRequired() const override;
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;
    Orvex::String descriptionMarkup() const override;

    Orvex::RefPtr<KPLocationManager> locationManager() const;
    // The completion steps, on the main thread: the time-outs and the service's stop call `complete`.
    void complete();
    void complete(const Orvex::RefPtr<KPLocation>&);
    void addressAvailable(const Orvex::Value& location);
    void promptLocationName(const Orvex::RefPtr<KPLocation>&);
    void done(const Orvex::RefPtr<KPLocation>&);

private:
    void scheduleTimeout(double seconds);
    void finishWithoutLocation();
    void setProgressTitle(const Orvex::String&);
    void hideProgress();

    bool m_promptLocationName { false };
    // Run state, on the main thread.
    Orvex::Timer m_timer;
    Orvex::RefPtr<KPLocation> m_completingLocation;
    Orvex::Date m_started;
    bool m_waitingForAddress { false };
    bool m_finished { false };
    Orvex::NotificationObserver m_stoppedObserver;
    Orvex::NotificationObserver m_addressObserver;
};
