#pragma once

#include "engine/KPActionPerformer.h"
#include "loop/RunLoop.h"
#include <chrono>

// A run's end steps go on after its end was told, on its run thread and the main loop; an extension's
// process ends only once they are done (at most ten seconds), or its exit would cut them short.
inline void waitForRunThreadEnd()
{
    auto performer = KPActionPerformer::actionPerformer();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((performer->isRunThreadBusy() || Orvex::RunLoop::main().runOnce()) && std::chrono::steady_clock::now() < deadline)
        Orvex::RunLoop::main().runFor(std::chrono::milliseconds(10));
}
