#pragma once

#include "runtime/Object.h"
#include <deque>
#include <functional>
#include <optional>

namespace Orvex {
class Dictionary;
class URL;
}
class KPAction;
class KPRuntimeActionContext;

// Answers the launch-action intent: runs the action that the intent's link names (its Siri workflow,
// else its background workflow) as a background run, and answers with the run's message and content.
//
// One intent at a time: the engine starts for it and stops once it is answered, whether a run answered
// it or not, and an intent that arrives meanwhile waits for its turn. Each intent gets one answer, from
// the run it queued alone (the handler is the delegate of that run, not of every run of the process).
// Main thread, but for the run's end, which arrives on the run thread and moves to the main queue.
class IntentHandler final : public Orvex::Object {
    ORVEX_OBJECT(IntentHandler, Orvex::Object)
public:
    struct Intent {
        Orvex::String actionURL;
        Orvex::String actionName;
    };
    // Called once with the answer (see IntentResponseKeys.h).
    using Completion = std::function<void(Orvex::RefPtr<Orvex::Dictionary>)>;

    void handleLaunchAction(Intent, Completion);
    // Whether an intent waits or is being handled.
    bool busy() const { return m_current.has_value() || !m_waiting.empty(); }

    // The end of the run that the intent numbered `intent` queued.
    void runEnded(uint64_t intent, KPRuntimeActionContext&, int64_t result);

    // The intent's link rebuilt for the run's follow-up workflow: the link's own query, the run's
    // "$siriWorkflowArgs" entries that a link from outside may set and that the link does not hold
    // already, and "orvex-workflow" last, so that no argument replaces it or any key of the link.
    static Orvex::String actionURLForWorkflow(const Orvex::URL&, const Orvex::String& workflowUID, const Orvex::String& workflowArguments);
    // The run's variables for an intent: the query's entries that outside input may set, less the keys
    // of links (an intent answers no caller and picks no workflow), then the built-in ones, which they
    // cannot replace.
    static Orvex::RefPtr<Orvex::Dictionary> runArguments(const Orvex::URL&);

private:
    struct Pending {
        Intent intent;
        Completion completion;
        Orvex::RefPtr<Orvex::URL> url;
    };
    void start(Pending);
    void startup();
    void shutdown();
    void answerFailure(const Orvex::String& message);
    void answerRun(KPRuntimeActionContext&, int64_t result);
    void finish(Orvex::RefPtr<Orvex::Dictionary>);

    std::optional<Pending> m_current;
    std::deque<Pending> m_waiting;
    Orvex::RefPtr<KPAction> m_action;
    // Counts the intents started; a run's end carries the number of the intent that queued it.
    uint64_t m_intentNumber { 0 };
};
