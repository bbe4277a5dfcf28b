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
    void setTimeInterval(double interval);

    void initializeNewTask(int64_t tasksType) override;
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    // Called from the main thread by the progress display.
    void progressContinued() override { m_continued = true; }
    void progressCancelled() override;

    Orvex::String defaultTitle() const override { return "Wait"; }
    Orvex::String taskFunctionName() const override { return "Wait"; }
    bool isVoidTaskFunction() const override { return true; }
    bool takesInput() const override { return false; }
    bool canCancel() const override { return true; }
    Orvex::String description() const override;
    Orvex::RefPtr<Orvex::AttributedString> attributedDescription() override;

private:
    double m_timeInterval { 0 };
    std::atomic<bool> m_continued { false };
};
