/*
 * Turns the service's callbacks into a blocking call: they mark a shared state and resume the run
 * that waits in send.
 */
#include "tasks/textweb/KPAppStoreRequest.h"

#include "engine/KPRuntimeActionContext.h"
#include "loop/ConditionWait.h"
#include "loop/RunLoop.h"
#include "services/KPAppStoreService.h"
#include <atomic>
#include <memory>

using namespace Orvex;

KPAppStoreRequest::Outcome KPAppStoreRequest::send(KPRuntimeActionContext& run, const String& termOrID, bool lookup)
{
    struct State {
        std::atomic<bool> answered { false };
        std::atomic<bool> ended { false };
        RefPtr<KPRuntimeActionContext> run;
        void end()
        {
            // The exchange lets only the first callback resume the run.
            if (!ended.exchange(true))
                run->resume();
        }
    };
    auto state = std::make_shared<State>();
    state->run = &run;
    auto service = KPAppStoreService::serviceWithTerm(termOrID,
        [state](KPAppStoreService&) {
            // Stored before end(), since the resumed run thread reads it at once.
            state->answered = true;
            state->end();
        },
        [state](const URLError&) { state->end(); });
    RunLoop::main().post([service, lookup] {
        if (lookup)
            service->lookup();
        else
            service->search();
    });
    // After a cancelled wait a late callback may still arrive; its own reference keeps the state
    // and the run alive.
    if (run.condition().wait() != ConditionWait::Result::Resumed)
        return { service, false };
    return { service, state->answered.load() };
}
