#pragma once

#include "core/RefPtr.h"
#include <cstdint>

class KPReminder;
class KPReminderEditor;

// The reminder editor's report, once its sheet has gone: saved (the reminder holds the form) or
// cancelled (the reminder is untouched), with the section and new-reminder flag it was given.
class KPReminderEditorDelegate {
public:
    virtual ~KPReminderEditorDelegate() = default;
    virtual void reminderEditorFinished(KPReminderEditor&, bool saved, const Orvex::RefPtr<KPReminder>&, int64_t section, bool newReminder) = 0;
};
