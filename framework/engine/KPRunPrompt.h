#pragma once

#include "runtime/String.h"
#include <cstdint>
#include <optional>

class KPRuntimeActionContext;

// How a run thread shows a message or asks a question: the alert goes to the main loop through the
// process's presenter while the run thread waits on its context. Where nothing can be shown (no
// presenter that presents, no screen to present on) nothing waits and the callers decide what follows.
namespace KPRunPrompt {

// Whether the process can show anything to a person at all.
bool canPresent();
// An alert with one "OK" button ("Error" as title when the title is empty); true once it was
// dismissed, false when it could not be shown.
bool showMessageAndWait(KPRuntimeActionContext&, const Orvex::String& title, const Orvex::String& message);
// A question with "Yes" and "No": the option bit chosen (1 or 4), or nothing when it could not be shown.
std::optional<int32_t> askYesNoAndWait(KPRuntimeActionContext&, const Orvex::String& title, const Orvex::String& message);

} // namespace KPRunPrompt
