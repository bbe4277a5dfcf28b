#pragma once

class KPCalendarEditor_Location;

// The trigger location editor's report, once, as it leaves its navigation stack.
class KPCalendarEditor_LocationDelegate {
public:
    virtual ~KPCalendarEditor_LocationDelegate() = default;
    virtual void actionEditorLocationFinished(KPCalendarEditor_Location&, bool finished) = 0;
};
