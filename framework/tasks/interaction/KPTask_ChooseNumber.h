/*
 * Declares a task that is also a form delegate and keeps its limits and format as plain text. The
 * setters do not check that a text is a number, because reading it as one is left to the form
 * methods.
 */
#pragma once

#include "engine/KPTask.h"
#include "forms/KPFormDelegate.h"

// Choose Number: a stepper between a minimum and a maximum, as a field of a Form only; performed on its
// own it fails.
class KPTask_ChooseNumber final : public KPTask, public KPFormDelegate {
    ORVEX_OBJECT(KPTask_ChooseNumber, KPTask)
public:
    KPTask_ChooseNumber() = default;

    const Orvex::String& minValue() const { return m_minValue; }
    void setMinValue(Orvex::String text) { setField<&KPTask_ChooseNumber::m_minValue>(std::move(text)); }
    const Orvex::String& maxValue() const { return m_maxValue; }
    void setMaxValue(Orvex::String text) { setField<&KPTask_ChooseNumber::m_maxValue>(std::move(text)); }
    const Orvex::String& stepValue() const { return m_stepValue; }
    void setStepValue(Orvex::String text) { setField<&KPTask_ChooseNumber::m_stepValue>(std::move(text)); }
    const Orvex::String& valueFormat() const { return m_valueFormat; }
    void setValueFormat(Orvex::String text) { setField<&KPTask_ChooseNumber::m_valueFormat>(std::move(text)); }
    // The form field's key.
    Orvex::String fieldKey() const;

    void initializeNewTask(int64_t tasksType) override;
    // Tasks type 8 is the one refused: 7 gives true, 8 gives false.
    bool isAvailable(int64_t tasksType) const override { return tasksType != 8; }
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String descriptionMarkup() const override;

    Orvex::RefPtr<Orvex::Array> formPropertyDescriptorGroupsForContext(KPActionContext&) override;
    void setupForm(KPForm&, KPActionContext&) override;
    // Nothing to undo here: the output variable is written in formCommitted, so a cancelled form
    // leaves it as it was.
    void formCancelled(KPForm&) override { }
    void formCommitted(KPForm&, KPActionContext&) override;

private:
    // The usual 1, 100 and 1 come from initializeNewTask, not from construction. A task that was
    // only constructed has empty texts here, which the form reads as 0.
    Orvex::String m_minValue;
    Orvex::String m_maxValue;
    Orvex::String m_stepValue;
    Orvex::String m_valueFormat;
};
