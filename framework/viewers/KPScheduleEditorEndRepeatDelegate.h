#pragma once

class KPScheduleEditor_EndRepeat;

class KPScheduleEditorEndRepeatDelegate {
public:
    virtual ~KPScheduleEditorEndRepeatDelegate() = default;
    // `changed`: the end fields were changed (and written back).
    virtual void scheduleEndRepeatEditorFinished(KPScheduleEditor_EndRepeat&, bool changed) = 0;
};
