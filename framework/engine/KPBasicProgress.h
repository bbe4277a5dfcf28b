#pragma once

#include "runtime/String.h"

// The progress interface that overlays and run panels share, so that a task can report to either.
// Setters may be called from a run thread; getters read at once.
class KPBasicProgress {
public:
    static constexpr const char* protocolName = "KPBasicProgress";

    virtual ~KPBasicProgress() = default;

    virtual Orvex::String title() const = 0;
    virtual void setTitle(const Orvex::String&) = 0;
    virtual Orvex::String subTitle() const = 0;
    virtual void setSubTitle(const Orvex::String&) = 0;
    virtual Orvex::String progressText() const = 0;
    virtual void setProgressText(const Orvex::String&) = 0;
    // 0 to 1.
    virtual float progress() const = 0;
    virtual void setProgress(float) = 0;
};
