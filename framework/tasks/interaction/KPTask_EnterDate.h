#pragma once

#include "engine/KPTask.h"
#include "engine/KPTaskPromptDelegate.h"
#include "forms/KPFormDelegate.h"
#include "forms/KPPropertyEditorDelegate.h"
#include "tasks/KPOptionTable.h"
#include <optional>

namespace Orvex {
class DatePicker;
}

// Enter Date: asks for a time, a date, a date and time (a date value carrying the mode) or a time
// interval (a number of seconds) in the task prompt's date picker, or as a field of a Form. A task that
// is not mandatory offers "None", which gives no value. In its form, the default's date row takes the
// mode chosen in the "Mode" row.
class KPTask_EnterDate final : public KPTask, public KPTaskPromptDelegate, public KPFormDelegate, public KPPropertyEditorDelegate {
    ORVEX_OBJECT(KPTask_EnterDate, KPTask)
public:
    enum Mode : int64_t { Time = 0, DateOnly = 1, DateAndTime = 2, TimeInterval = 3 };

    KPTask_EnterDate();
    static Orvex::RefPtr<KPTask_EnterDate> taskWithTitle(const Orvex::String& title, const Orvex::String& variable, const Orvex::Value& defaultValue);
    static Orvex::RefPtr<KPTask_EnterDate> dateWithTitle(const Orvex::String& title, int64_t datePickerMode);

    KP_OPTION_TABLE(datePickerModeTable, datePickerModes, datePickerModerNames, datePickerModeNamesMap, datePickerModeName)

    int64_t datePickerMode() const { return m_datePickerMode; }
    void setDatePickerMode(int64_t mode) { setField<&KPTask_EnterDate::m_datePickerMode>(mode); }

    // A number or a text in the time-interval mode; a date, or a text in the locale's short date style, in the others.
    bool acceptsValue(const Orvex::Value&) const;
    // The date a text names in the locale's short date style.
    static std::optional<Orvex::Date> shortStyleDate(const Orvex::String&);
    // The form field's key.
    Orvex::String fieldKey() const;

    bool isAvailable(int64_t tasksType) const override { return tasksType != 8; }
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String descriptionMarkup() const override;

    bool canClose(KPTaskPrompt&) override { return true; }
    void toForm(KPTaskPrompt&) override;
    void fromForm(KPTaskPrompt&) override;
    bool buttonTapped(Orvex::Button&, KPTaskPrompt&) override;

    void obtainPropertyDescriptors() override;
    void propertyEditorButtonTapped(KPPropertyEditor&, Orvex::Object*, KPPropertyDescriptor&, Orvex::Object*) override { }
    void propertyEditorPropertyValueChanged(KPPropertyEditor&, KPPropertyDescriptor&, const Orvex::Value&, Orvex::Object* editor) override;

    Orvex::RefPtr<Orvex::Array> formPropertyDescriptorGroupsForContext(KPActionContext&) override;
    void setupForm(KPForm&, KPActionContext&) override;
    void formCancelled(KPForm&) override { }
    void formCommitted(KPForm&, KPActionContext&) override;

private:
    // The starting value of a form field: a number of seconds, or a plain date; nil when the input gives none.
    Orvex::Value startingValue(const Orvex::Value& input) const;

    int64_t m_datePickerMode { DateAndTime };

    // Run time: the card's picker, its input and whether "None" closed it.
    Orvex::RefPtr<Orvex::DatePicker> m_picker;
    Orvex::Value m_input;
    bool m_noneSelected { false };
};
