#pragma once

#include "core/RefPtr.h"

class KPReminder;
class KPRemindersViewController;

// The action editor that `orvex reminders` gives its list screens: the favorites chooser over the
// screen. The chosen action is copied onto the reminder, as a new action of its own, or in place of
// the attached one keeping its uid when the attached one is edited. Main thread.
namespace HostReminderActionEditor {

void edit(KPRemindersViewController&, const Orvex::RefPtr<KPReminder>&, bool newAction);

} // namespace HostReminderActionEditor
