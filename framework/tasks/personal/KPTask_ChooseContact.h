#pragma once

#include "engine/KPTask.h"
#include "viewers/KPContactPickerViewController.h"

// Choose Contact: the contact picker, the chosen contact as a holder; skipped when the input holds a
// contact and "Always Prompt" is off.
class KPTask_ChooseContact final : public KPTask, public KPContactPickerViewControllerDelegate {
    ORVEX_OBJECT(KPTask_ChooseContact, KPTask)
public:
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    bool isAvailable(int64_t tasksType) const override { return tasksType != 8; }
    Orvex::RefPtr<Orvex::Set> accessRequired() const override;
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;
    Orvex::String descriptionMarkup() const override;

    void contactPickerFinished(KPContactPickerViewController&, const Orvex::String& identifier) override;

private:
    void showContactPicker(KPRuntimeActionContext&, const Orvex::Value& parent);
};
