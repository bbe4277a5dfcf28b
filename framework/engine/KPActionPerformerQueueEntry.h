#pragma once

#include "runtime/Object.h"
#include <chrono>

namespace Orvex {
class Dictionary;
class URL;
}

class KPAction;
class KPRuntimeActionContext;
class KPTasks;

// One request waiting in the run queue: an action run (action, arguments, parent, delegate), a link of
// the "orvex" scheme, or a parked run to resume. Read-only once made.
class KPActionPerformerQueueEntry final : public Orvex::Object {
    ORVEX_OBJECT(KPActionPerformerQueueEntry, Orvex::Object)
public:
    // The process clock's monotonic time, so that tests on virtual time see how long a run waited.
    using Clock = std::chrono::steady_clock;

    KPActionPerformerQueueEntry() = default;
    static Orvex::RefPtr<KPActionPerformerQueueEntry> entryWithAction(Orvex::RefPtr<Orvex::Object> action,
        Orvex::RefPtr<Orvex::Dictionary> arguments, Orvex::RefPtr<Orvex::Object> parent, Orvex::RefPtr<Orvex::Object> delegate);
    static Orvex::RefPtr<KPActionPerformerQueueEntry> entryWithUrl(Orvex::RefPtr<Orvex::URL>);
    static Orvex::RefPtr<KPActionPerformerQueueEntry> entryWithContext(Orvex::RefPtr<KPRuntimeActionContext>);

    const Orvex::RefPtr<Orvex::Object>& action() const { return m_action; }
    const Orvex::RefPtr<Orvex::Dictionary>& arguments() const { return m_arguments; }
    const Orvex::RefPtr<Orvex::URL>& url() const { return m_url; }
    const Orvex::RefPtr<Orvex::Object>& parent() const { return m_parent; }
    const Orvex::RefPtr<Orvex::Object>& delegate() const { return m_delegate; }
    const Orvex::RefPtr<KPRuntimeActionContext>& context() const { return m_context; }
    Clock::time_point date() const { return m_date; }

    // Taken from the action's runtime workflow; never true for link and resume entries.
    bool isBackground() const;
    bool isMainWorkflow() const;
    int64_t priority() const;
    int64_t networkPreference() const;
    KPTasks* workflow() const;

    // Links compare as links. Resume entries compare by their run's "$uid", so two parked runs are two
    // requests. Action entries compare by action, workflow display name and arguments.
    bool isEqual(const Orvex::Object&) const override;
    bool isEqualToEntry(const KPActionPerformerQueueEntry&) const;
    size_t hash() const override;
    Orvex::String description() const override;

private:
    KPAction* runAction() const;

    Orvex::RefPtr<Orvex::Object> m_action;
    Orvex::RefPtr<Orvex::Dictionary> m_arguments;
    Orvex::RefPtr<Orvex::URL> m_url;
    Orvex::RefPtr<Orvex::Object> m_parent;
    Orvex::RefPtr<Orvex::Object> m_delegate;
    Orvex::RefPtr<KPRuntimeActionContext> m_context;
    Clock::time_point m_date {};
};
