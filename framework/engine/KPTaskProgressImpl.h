#pragma once

#include "engine/KPBasicProgress.h"
#include "runtime/Object.h"
#include <mutex>

class KPActionProgressImpl;
class KPTask;

// Lets one task report progress without knowing where it runs: into a panel of its own, into the panel
// of the run (a loop around it), or, with no placeholder, into the task's progress display. A shared
// panel takes the task's title as its subtitle and keeps its own subtitle. Show and hide happen in
// main-loop steps, so run threads use it freely.
//
// The task's progress display comes with the progress overlay; until then a task outside a placeholder
// reports to nothing and `show` shows nothing.
class KPTaskProgressImpl final : public Orvex::Object, public KPBasicProgress {
    ORVEX_OBJECT(KPTaskProgressImpl, Orvex::Object)
public:
    explicit KPTaskProgressImpl(Orvex::RefPtr<KPTask>);
    ~KPTaskProgressImpl() override;
    static Orvex::RefPtr<KPTaskProgressImpl> progressWithTask(Orvex::RefPtr<KPTask>);

    Orvex::RefPtr<KPTask> task() const { return m_task; }
    // The panel added by showWithProgress; null before and after.
    Orvex::RefPtr<KPActionProgressImpl> actionProgress() const;

    void show();
    void showWithProgress();
    void hide();

    // The own panel, else the run's newest panel; null when there is neither.
    Orvex::RefPtr<KPActionProgressImpl> basicProgress() const;
    bool isDedicatedProgress() const;

    Orvex::String title() const override;
    void setTitle(const Orvex::String&) override;
    Orvex::String subTitle() const override;
    void setSubTitle(const Orvex::String&) override;
    Orvex::String progressText() const override;
    void setProgressText(const Orvex::String&) override;
    float progress() const override;
    void setProgress(float) override;

private:
    Orvex::RefPtr<KPTask> m_task;
    mutable std::mutex m_lock;
    Orvex::RefPtr<KPActionProgressImpl> m_actionProgress;
};
