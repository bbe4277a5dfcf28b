#pragma once

#include "engine/KPTask.h"
#include <atomic>

// Wait: pauses the run. Up to a second it simply sleeps; longer waits go in half-second steps, so that a
// tap on the progress display (progressContinued) ends the wait within a step and a cancel ends it with 2.
class KPTask_Wait final : public KPTask {
    ORVEX_OBJECT(KPTask_Wait, KPTask)
public:
    KPTask_Wait() = default;

    double timeInterval() const { return m_timeInterval; }
    void setTimeInterval(double seconds) { setField<&KPTask_Wait::m_timeInterval>(seconds); }

    void initializeNewTask(int64_t tasksType) override;
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    // Called from the main thread by the progress display.
    void progressContinued() override { m_continued = true; }
    void progressCancelled() override;

    Orvex::String descriptionMarkup() const override;

private:
    double m_timeInterval { 0 };
    std::atomic<bool> m_continued { false };
};
