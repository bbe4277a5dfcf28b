#pragma once

#include "forms/KPPropertyEditor.h"

// A date picker in an expandable row. Modes: 0 time, 1 date, 2 date and time, 3 count-down (the value is
// then a number of seconds).
class KPPropertyEditor_Date final : public KPPropertyEditor {
    ORVEX_OBJECT(KPPropertyEditor_Date, KPPropertyEditor)
public:
    explicit KPPropertyEditor_Date(int64_t datePickerMode = 0);

    static Orvex::RefPtr<KPPropertyEditor_Date> dateWithDatePickerMode(int64_t datePickerMode);

    int64_t datePickerMode() const { return m_datePickerMode; }
    // A changed mode is told to the delegates as "datePickerMode", so a row showing it switches pickers.
    void setDatePickerMode(int64_t);

    bool isExpandable() const override { return true; }
    double expandedHeight() const override { return 206; }

private:
    int64_t m_datePickerMode;
};
