#pragma once

#include "core/RefPtr.h"
#include "runtime/Value.h"

class KPRuntimeActionContext;
class KPTask;

// Performs a task whose work lies outside this system. A worker class derives from Object and this class,
// can be made with its plain initialiser, and leaves the result code in the run context's task result.
// It is found by registration for the task's class, else by the name of the task's class followed by
// "Worker".
class KPTaskWorker {
public:
    virtual ~KPTaskWorker() = default;
    virtual void performTask(KPTask&, const Orvex::RefPtr<KPRuntimeActionContext>&, const Orvex::Value& parent) = 0;
};
