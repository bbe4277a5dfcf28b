#pragma once

#include "engine/KPTaskProgressProtocol.h"
#include "runtime/Object.h"
#include <mutex>

class KPActionProgressImpl;
class KPRuntimeActionContext;
class KPTask;
class KPTaskProgress;

// Lets one task report progress without knowing where it runs: into a panel of its own, into the panel
// of the run (a loop around it), or, with no panel, into the task's progress display (`KPTask::progress`).
// A shared panel takes the task's title as its subtitle and keeps its own subtitle. Show and hide happen
// in main-loop steps, so run threads use it freely.
class KPTaskProgressImpl final : public Orvex::Object, public KPTaskProgressProtocol {
    ORVEX_OBJECT(KPTaskProgressImpl, Orvex::Object)
public:
    explicit KPTaskProgressImpl(Orvex::RefPtr<KPTask>);
    ~KPTaskProgressImpl() override;
    static Orvex::RefPtr<KPTaskProgressImpl> progressWithTask(Orvex::RefPtr<KPTask>);

    Orvex::RefPtr<KPTask> task() const;
    // The panel added by showWithProgress; null before and after.
    Orvex::RefPtr<KPActionProgressImpl> actionProgress() const;

    void show() override;
    void showWithProgress() override;
    void hide() override;

    // The own panel, else the run's newest panel, else the task's progress display; null when there is
    // none of them.
    Orvex::RefPtr<Orvex::Object> basicProgress() const;
    // NO while reporting into a panel that belongs to someone else.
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
    struct Target {
        Orvex::RefPtr<Orvex::Object> holder;
        KPBasicProgress* progress { nullptr };
        bool dedicated { true };
    };
    Target target() const;
    // The task's run context and progress display, as the task holds them now.
    struct Owned {
        Orvex::RefPtr<KPRuntimeActionContext> context;
        Orvex::RefPtr<KPTaskProgress> display;
    };
    Owned owned() const;

    Orvex::RefPtr<KPTask> m_task;
    mutable std::mutex m_lock;
    Orvex::RefPtr<KPActionProgressImpl> m_actionProgress;
};
