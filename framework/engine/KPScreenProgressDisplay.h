#pragma once

#include "engine/KPProgressDisplay.h"

class KPProgress;

// A progress display drawn on screen: it keeps its texts and state as the headless display does and
// shows them through a `KPProgress` (the overlay over the topmost screen). Processes that show screens
// install it for the performer's feedback and for worker tasks.
class KPScreenProgressDisplay final : public KPProgressDisplay {
    ORVEX_OBJECT(KPScreenProgressDisplay, KPProgressDisplay)
public:
    explicit KPScreenProgressDisplay(Orvex::RefPtr<KPProgress>);
    ~KPScreenProgressDisplay() override;

    // The shared display over `KPProgress::sharedInstance()`, and a new overlay for each display made.
    static void install();

    void setTitle(const Orvex::String&) override;
    void setSubTitle(const Orvex::String&) override;
    void setProgress(float) override;
    void show() override;
    void hide() override;
    void done() override;
    void failed() override;

private:
    Orvex::RefPtr<KPProgress> m_progress;
};
