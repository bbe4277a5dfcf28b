#pragma once

#include "engine/KPBasicProgress.h"
#include "runtime/Object.h"
#include <mutex>

// The progress display a job reports to: its texts and whether it is shown, done, failed or hidden.
// This one keeps them and draws nothing, which is all a process without screens needs; a display
// drawn on screen derives from it. Any thread may call it.
class KPProgressDisplay : public Orvex::Object, public KPBasicProgress {
    ORVEX_OBJECT(KPProgressDisplay, Orvex::Object)
public:
    enum class State : uint8_t { Hidden, Shown, Done, Failed };

    KPProgressDisplay() = default;
    ~KPProgressDisplay() override;

    Orvex::String title() const override;
    void setTitle(const Orvex::String&) override;
    Orvex::String subTitle() const override;
    void setSubTitle(const Orvex::String&) override;
    Orvex::String progressText() const override;
    void setProgressText(const Orvex::String&) override;
    float progress() const override;
    void setProgress(float) override;

    virtual void show() { setState(State::Shown); }
    virtual void hide() { setState(State::Hidden); }
    virtual void done() { setState(State::Done); }
    virtual void failed() { setState(State::Failed); }
    State state() const;

private:
    void setState(State);

    mutable std::mutex m_lock;
    Orvex::String m_title;
    Orvex::String m_subTitle;
    Orvex::String m_progressText;
    float m_progress { 0 };
    State m_state { State::Hidden };
};
