#pragma once

#include "engine/KPActionPerformerDelegate.h"
#include "runtime/Object.h"
#include <mutex>
#include <vector>

namespace Orvex {
class Dictionary;
class URL;
}

class KPAction;
class KPActionBase;

// Run variables that callers of the performer set.
inline constexpr const char* VAR_ACTION_PERFORM_TYPE = "$actionPerformType";
inline constexpr const char* VAR_TIP_NO_PERFORM_ENDED_FEEDBACK = "noPerformEndedFeedback";

// The process's one action performer: whoever wants an action run queues it here.
//
// Only the queueing entry point exists so far: the run queue, the run threads and the run end come with
// the engine issue, which completes this class in place. Until then a queued run is kept, in order,
// for whoever takes it (takeQueuedRuns), and nothing runs.
class KPActionPerformer final : public Orvex::Object, public KPActionPerformerDelegate {
    ORVEX_OBJECT(KPActionPerformer, Orvex::Object)
public:
    KPActionPerformer() = default;
    static Orvex::RefPtr<KPActionPerformer> actionPerformer();

    // Queues one run of the action with its arguments, parent view controller and delegate (an object
    // adopting KPActionPerformerDelegate, or null); YES when queued.
    bool queueAction(const Orvex::RefPtr<Orvex::Object>& action, Orvex::RefPtr<Orvex::Dictionary> arguments,
        const Orvex::RefPtr<Orvex::Object>& parent, const Orvex::RefPtr<Orvex::Object>& delegate);

    struct QueuedRun {
        Orvex::RefPtr<Orvex::Object> action;
        Orvex::RefPtr<Orvex::Dictionary> arguments;
        Orvex::RefPtr<Orvex::Object> parent;
        Orvex::RefPtr<Orvex::Object> delegate;
    };
    // The runs queued so far, oldest first; the queue is left empty.
    std::vector<QueuedRun> takeQueuedRuns();

    // Links that run an action, which they name by its short identifier, else by its uid. A zero ask
    // flag starts the run without asking.
    static Orvex::String actionLink(const KPActionBase&, const Orvex::String& host, int32_t ask);
    static Orvex::String actionLink(const KPActionBase&, int32_t ask);
    static Orvex::String universalActionLink(const KPActionBase&, int32_t ask);
    static Orvex::String actionLinkXCallback(const KPActionBase&, const Orvex::String& host);
    static Orvex::String actionLinkXCallback(const KPActionBase&);
    // The https base of web links, a deployment setting ($ORVEX_WEB_LINK_BASE); its path ends in "action/".
    static Orvex::String webLinkBase();

    // Links through which another app calls a parked run back, named by the run's "$uid"; null for a uid
    // that is no UUID, since it goes into the link as it is. The resume link
    // "orvex://resumeAction?orvex-session=<uid>":
    static Orvex::String sys_var_resumeAction(const Orvex::String& uid);
    // The x-callback query for the other app: "x-source" = "Orvex", then "x-success", "x-error" and
    // "x-cancel" = the resume link with the hosts "resumeAction", "failAction" and "cancelAction".
    static Orvex::String sys_var_x_callback(const Orvex::String& uid);
    // A link that calls a parked run back: its text, lower-cased and percent-decoded, holds
    // "orvex://resumeaction" anywhere, so an x-callback link whose reply is such a link counts too.
    static bool isResumeActionURL(const Orvex::URL&);

    // The clipboard's content for the action: the values of the first pasteboard type that the action
    // accepts (else that the first task of its main workflow accepts), from every item, each as a data
    // holder of that type; one value alone, several as a list; nil when no type fits.
    static Orvex::Value clipboardDataForAction(const KPAction&);

private:
    std::mutex m_queueLock;
    std::vector<QueuedRun> m_queuedRuns;
};
