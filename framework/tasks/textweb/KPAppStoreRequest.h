#pragma once

#include "runtime/String.h"

class KPAppStoreService;
class KPRuntimeActionContext;

// One App Store request of a task: sent from the main loop, as the client needs, while the run thread
// waits for its answer (or the run's cancellation).
namespace KPAppStoreRequest {

struct Outcome {
    Orvex::RefPtr<KPAppStoreService> service;
    // The service answered (its results may still be empty); false after a connection error.
    bool answered { false };
};

Outcome send(KPRuntimeActionContext&, const Orvex::String& termOrID, bool lookup);

} // namespace KPAppStoreRequest
