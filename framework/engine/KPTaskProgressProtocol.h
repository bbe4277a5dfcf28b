#pragma once

#include "engine/KPBasicProgress.h"

// What a task reports its progress through, wherever it runs: registered as "KPTaskProgress" (the class
// of that name is the task's own overlay display). `show`, `showWithProgress` and `hide` may be called
// from a run thread.
class KPTaskProgressProtocol : public KPBasicProgress {
public:
    static constexpr const char* protocolName = "KPTaskProgress";

    virtual void show() = 0;
    virtual void showWithProgress() = 0;
    virtual void hide() = 0;
};
