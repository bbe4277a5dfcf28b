#pragma once

#include "core/RefPtr.h"
#include "runtime/String.h"

namespace Orvex {
class SegmentedControl;
}
class KPRemindersHostViewController;
class KPRemindersViewController;
class KPReminder;

// What `orvex` does to show the reminders activity: the host screen with its lists screen given the
// reminders data source, the host's activity switcher and this activity's segment, and the list to open;
// and the action editor the reminders screens call to choose an action for a reminder (the store's actions
// in the favorites chooser; the copy chosen is attached as a new action) or to edit the attached one (a
// copy in the host's action editor, `HostActionEditor`, attached again when saved). Main thread.
namespace HostRemindersActivity {

// A null identifier opens the list the screen opens by itself; the switcher is the host's activity
// switcher, whose segment `activityIndex` stands for the reminders.
Orvex::RefPtr<KPRemindersHostViewController> makeScreen(
    const Orvex::String& listIdentifier, Orvex::RefPtr<Orvex::SegmentedControl> switcher, uint64_t activityIndex);

// Installs the action editor for every reminders screen while the object lives.
class ActionEditor final {
public:
    ActionEditor();
    ~ActionEditor();
    ActionEditor(const ActionEditor&) = delete;
    ActionEditor& operator=(const ActionEditor&) = delete;

    // `editActionForReminder:newAction:`.
    static void editActionForReminder(KPRemindersViewController&, const Orvex::RefPtr<KPReminder>&, bool newAction);
};

} // namespace HostRemindersActivity
