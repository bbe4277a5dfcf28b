#pragma once

#include "core/RefPtr.h"
#include "engine/KPTaskResult.h"
#include "runtime/String.h"
#include "runtime/Value.h"

class KPActionContext;
class KPRuntimeActionContext;
class KPTask;

// What the interaction tasks share about where a run can ask a person.
namespace KPInteractionSupport {

// YES when a screen can reach a person: not a background run, not a widget workflow, and the process's
// presenter shows screens. A task that must ask where this is NO does not wait for a screen that never
// comes.
bool canAsk(const KPTask&);

// Where nobody can answer: a given value is the answer, else the task fails; either way with a log line
// naming the kind ("Enter Text").
KPTaskResult answerWithoutAsking(KPTask&, KPRuntimeActionContext&, const Orvex::Value& given, const char* kind);

// The text of a message task: its own when set, else its input's.
Orvex::String messageOrInput(KPTask&);
// Whether a message task reads its input: it has no text of its own, or its text names the input.
bool messageTakesInput(const KPTask&);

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

// Members that exist only as fields of a Form fail when performed on their own, with this message.
constexpr const char* onlyInsideFormMessage = "This task can be executed only inside a Form task";
KPTaskResult failOutsideForm(KPTask&, KPRuntimeActionContext*);

} // namespace KPInteractionSupport
