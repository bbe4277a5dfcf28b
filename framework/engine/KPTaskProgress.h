#pragma once

#include "engine/KPProgress.h"

class KPTask;

// The progress display of one task: its cancel button shows when the task can be cancelled, and a tap on
// the ring or the cancel button reach the task (with the feedback of each), which decides what they mean.
class KPTaskProgress final : public KPProgress {
    ORVEX_OBJECT(KPTaskProgress, KPProgress)
public:
    KPTaskProgress(int64_t userInterfaceStyle, Orvex::RefPtr<KPTask>);
    ~KPTaskProgress() override;
    static Orvex::RefPtr<KPTaskProgress> progressWithUserInterfaceStyle(int64_t, Orvex::RefPtr<KPTask>);

    const Orvex::RefPtr<KPTask>& task() const { return m_task; }

    void progressContinued() override;
    void progressCancelled() override;

protected:
    void showImpl(int64_t userInterfaceStyle) override;

private:
    Orvex::RefPtr<KPTask> m_task;
};
