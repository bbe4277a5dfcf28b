#pragma once

class KPCalendarEditor;

// The list editor's report, once its sheet has gone: YES for Save (the calendar holds the form), NO for
// Cancel.
class KPCalendarEditorDelegate {
public:
    virtual ~KPCalendarEditorDelegate() = default;
    virtual void calendarEditorFinished(KPCalendarEditor&, bool saved) = 0;
};
