#pragma once

#include "runtime/Value.h"
#include <functional>

namespace Orvex {
class Array;
}

class KPRuntimeActionContext;
class KPTask;

// What the tasks over calendars and contacts share: waiting for access, failing with a message, and
// value holders from identifiers.
namespace KPPersonalTaskSupport {

// Asks for access to events (0) or reminders (1) and waits for the answer on the run thread. A refusal
// sets the run's no-access fail message and result 1.
bool accessEventStore(KPTask&, KPRuntimeActionContext&, int32_t entityType);
bool accessContacts(KPTask&, KPRuntimeActionContext&);
// Asks on the run thread; YES only when the person answered "Yes" (where nothing can ask: NO).
bool askYesNo(KPTask&, const Orvex::String& question);
// Result 1 with the message as the fail message, shown and waited for where a screen can show it.
void failWithMessage(KPTask&, KPRuntimeActionContext&, const Orvex::String& message);
// A holder for each text of a list, or for a single text; null for anything else.
Orvex::RefPtr<Orvex::Array> holdersForIdentifiers(
    const Orvex::Value& input, const std::function<Orvex::Value(const Orvex::String&)>& makeHolder);

} // namespace KPPersonalTaskSupport
