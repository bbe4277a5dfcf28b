#pragma once

#include "engine/KPWorkerTask.h"

// Runs worker tasks, each on a new background thread of its own, and reports each outcome on the main
// queue. It keeps no job after its thread ends. One per process.
class KPWorkerTaskExecutor final : public Orvex::Object {
    ORVEX_OBJECT(KPWorkerTaskExecutor, Orvex::Object)
public:
    KPWorkerTaskExecutor() = default;
    static Orvex::RefPtr<KPWorkerTaskExecutor> workerTaskExecutor();

    // Sets the blocks that are given (a block set earlier stays otherwise), gives the job a progress
    // display when it has none, starts its thread and returns at once.
    void executeTask(const Orvex::RefPtr<KPWorkerTask>&, KPWorkerTask::CompletionBlock, KPWorkerTask::ErrorBlock);

    // Shows the job's display.
    void taskStarted(KPWorkerTask&);
    // Marks the display done (result 0) or hides it, hands the outcome to the matching block on the main
    // queue (the job lets go of both blocks) and cleans the job up.
    void taskFinished(KPWorkerTask&);
};
