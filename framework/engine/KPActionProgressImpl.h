#pragma once

#include "engine/KPBasicProgress.h"
#include "runtime/Object.h"
#include <mutex>

class KPActionPerformerPlaceholder_Progress;

// A run panel as a basic progress: each setter changes the panel in a main-loop step, so run threads
// report through it freely. The getters answer at once, on any thread, from the values last set through
// the adapter: reading the panel's labels from a run thread would race with the main thread.
class KPActionProgressImpl final : public Orvex::Object, public KPBasicProgress {
    ORVEX_OBJECT(KPActionProgressImpl, Orvex::Object)
public:
    explicit KPActionProgressImpl(Orvex::RefPtr<KPActionPerformerPlaceholder_Progress>);
    ~KPActionProgressImpl() override;
    static Orvex::RefPtr<KPActionProgressImpl> progressWithProgressViewController(
        Orvex::RefPtr<KPActionPerformerPlaceholder_Progress>);

    Orvex::RefPtr<KPActionPerformerPlaceholder_Progress> actionPerformerPlaceholderProgress() const;

    Orvex::String title() const override;
    void setTitle(const Orvex::String&) override;
    Orvex::String subTitle() const override;
    void setSubTitle(const Orvex::String&) override;
    Orvex::String progressText() const override;
    void setProgressText(const Orvex::String&) override;
    float progress() const override;
    void setProgress(float) override;

private:
    Orvex::RefPtr<KPActionPerformerPlaceholder_Progress> m_panel;
    mutable std::mutex m_lock;
    Orvex::String m_title;
    Orvex::String m_subTitle;
    Orvex::String m_progressText;
    float m_progress { 0 };
};
