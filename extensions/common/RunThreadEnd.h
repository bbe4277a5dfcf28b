#pragma once

#include "engine/KPActionPerformer.h"
#include "loop/RunLoop.h"
#include <chrono>

// A run's end steps go on after its end was told, on its run thread and the main loop; an extension's
// process ends only once they are done (at most ten seconds), or its exit would cut them short. The run
// thread wakes the main loop when it has nothing left to do; what its end posted there runs meanwhile.
inline void waitForRunThreadEnd()
{
    auto performer = KPActionPerformer::actionPerformer();
    auto idle = [&] { return !performer->isRunThreadBusy(); };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (auto now = std::chrono::steady_clock::now(); now < deadline; now = std::chrono::steady_clock::now()) {
        Orvex::RunLoop::main().runUntil(idle, deadline - now);
        bool worked = false;
        while (Orvex::RunLoop::main().runOnce())
            worked = true;
        if (!worked && idle())
            return;
    }
}
