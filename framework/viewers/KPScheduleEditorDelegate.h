#pragma once

class KPScheduleEditor;

// The schedule editor's report: once per close, YES when a changed schedule was written to its holder.
class KPScheduleEditorDelegate {
public:
    virtual ~KPScheduleEditorDelegate() = default;
    virtual void scheduleEditorFinished(KPScheduleEditor&, bool success) = 0;
};
