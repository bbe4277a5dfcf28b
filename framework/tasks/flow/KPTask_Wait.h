#pragma once

#include "engine/KPTask.h"
#include <atomic>

// Wait: pauses the run. Up to a second it simply sleeps; longer waits go in half-second steps, so that a
// tap on the progress display (progressContinued) ends the wait within a step and a cancel ends it with 2.
// A tap or a cancel counts for the perform in progress from its first step on, whenever it comes; one
// that comes between performs is dropped.
class KPTask_Wait final : public KPTask {
    ORVEX_OBJECT(KPTask_Wait, KPTask)
public:
    KPTask_Wait() = default;

    double timeInterval() const { return m_timeInterval; }
    void setTimeInterval(double seconds) { setField<&KPTask_Wait::m_timeInterval>(seconds); }

    void initializeNewTask(int64_t tasksType) override;
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    // Called from the main thread by the progress display.
    void progressContinued() override;
    void progressCancelled() override;

    Orvex::String descriptionMarkup() const override;

private:
    enum class WaitState : uint8_t { Idle, Waiting, Continued, Cancelled };

    double m_timeInterval { 0 };
    // Set from the main thread; each perform starts it at Waiting and takes what it ends with.
    std::atomic<WaitState> m_state { WaitState::Idle };
};
