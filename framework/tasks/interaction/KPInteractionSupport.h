#pragma once

#include "core/RefPtr.h"

class KPActionContext;
class KPRuntimeActionContext;
class KPTask;

// What the interaction tasks share about where a run can ask a person.
namespace KPInteractionSupport {

// YES when a screen can reach a person: not a background run, not a widget workflow, and the process's
// presenter shows screens. A task that must ask where this is NO does not wait for a screen that never
// comes.
bool canAsk(const KPTask&);

// For the length of a form member's call the member reads and writes through the context it was given.
class FormCall {
public:
    FormCall(KPTask&, KPActionContext&);
    ~FormCall();
    FormCall(const FormCall&) = delete;
    FormCall& operator=(const FormCall&) = delete;

private:
    KPTask& m_task;
    Orvex::RefPtr<KPRuntimeActionContext> m_previous;
};

// Members that exist only as fields of a Form fail when performed on their own.
constexpr const char* onlyInsideFormMessage = "This task can be executed only inside a Form task";

} // namespace KPInteractionSupport
