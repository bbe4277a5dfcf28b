#pragma once

#include <cstdint>

class KPRuntimeActionContext;
class KPTask;

// What the performer tells about a run. Every callback is optional. Delegates travel as plain objects
// that adopt this interface; the performer calls the callbacks on the run's thread.
class KPActionPerformerDelegate {
public:
    static constexpr const char* protocolName = "KPActionPerformerDelegate";

    virtual ~KPActionPerformerDelegate() = default;

    virtual void performStarted(KPRuntimeActionContext*) { }
    // Result codes: 0 success, 1 failed, 2 cancelled, 3 suspended.
    virtual void performEnded(KPRuntimeActionContext*, int64_t /* result */) { }
    virtual void performStartedForTask(KPRuntimeActionContext*, KPTask*) { }
    virtual void performEndedForTask(KPRuntimeActionContext*, KPTask*, int64_t /* result */) { }
    // NO keeps the accesses the user granted out of the store.
    virtual bool accessGranted(KPRuntimeActionContext*) { return true; }
    virtual void performEndedCompletion(KPRuntimeActionContext*, int64_t /* result */) { }
};
