#pragma once

#include "engine/KPTaskResult.h"
#include "runtime/Value.h"
#include <functional>

namespace Orvex {
class Array;
class Set;
} // namespace Orvex

class KPAction;
class KPActionContext;
class KPRuntimeActionContext;
class KPTask;
class KPVariableClass;

// What the tasks over calendars and contacts share: waiting for access, failing with a message, and
// value holders from identifiers.
namespace KPPersonalTaskSupport {

// Asks for access to events (0) or reminders (1) and waits for the answer on the run thread. A refusal
// sets the run's no-access fail message and result 1.
bool accessEventStore(KPTask&, KPRuntimeActionContext&, int32_t entityType);
bool accessContacts(KPTask&, KPRuntimeActionContext&);
// A perform over the calendar store: the run context kept, access waited for, then the work (an
// exception ends it with result 1); answers the run's result.
KPTaskResult performWithEventStore(KPTask&, const Orvex::RefPtr<KPActionContext>&, int32_t entityType,
    const std::function<void(KPRuntimeActionContext&)>& work);
// The same over the contacts store, the result starting at 0.
KPTaskResult performWithContacts(
    KPTask&, const Orvex::RefPtr<KPActionContext>&, const std::function<void(KPRuntimeActionContext&)>& work);
// The access kinds of the contact tasks ({2}) and their output, a list of contacts.
Orvex::RefPtr<Orvex::Set> contactsAccess();
Orvex::RefPtr<KPVariableClass> contactListType();
// Asks on the run thread; YES only when the person answered "Yes" (where nothing can ask: NO).
bool askYesNo(KPTask&, const Orvex::String& question);
// Result 1 with the message as the fail message, shown and waited for where a screen can show it.
void failWithMessage(KPTask&, KPRuntimeActionContext&, const Orvex::String& message);
// The action the run performs (null for a task run alone), and whether it was granted the access kind.
Orvex::RefPtr<KPAction> runAction(KPRuntimeActionContext&);
bool accessGranted(KPRuntimeActionContext&, const Orvex::Value& kind);
// A holder for each text of a list, or for a single text; null for anything else.
Orvex::RefPtr<Orvex::Array> holdersForIdentifiers(
    const Orvex::Value& input, const std::function<Orvex::Value(const Orvex::String&)>& makeHolder);

} // namespace KPPersonalTaskSupport
