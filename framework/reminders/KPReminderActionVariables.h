#pragma once

#include "core/RefPtr.h"
#include "runtime/String.h"

class KPAction;
class KPLocalActionContext;

// The variables of the actions attached to reminders, kept on this machine beside the data root
// ("Reminders/Variables/<uid>.json") rather than in the reminders' notes, which other programs and
// other people read.
namespace KPReminderActionVariables {

void save(const KPAction&);
// The variables kept for the uid, or null when none are.
Orvex::RefPtr<KPLocalActionContext> load(const Orvex::String& uid);
void remove(const Orvex::String& uid);

} // namespace KPReminderActionVariables
