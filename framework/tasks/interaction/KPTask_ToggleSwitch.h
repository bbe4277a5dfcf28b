#pragma once

#include "engine/KPTask.h"
#include "forms/KPFormDelegate.h"

// Binary choice: a Yes/No switch, as a field of a Form only; performed on its own it fails.
class KPTask_ToggleSwitch final : public KPTask, public KPFormDelegate {
    ORVEX_OBJECT(KPTask_ToggleSwitch, KPTask)
public:
    KPTask_ToggleSwitch() = default;

    // The default as a flag: "1", or "yes" in any case.
    bool defaultValueAsBool() const;
    // The form field's key.
    Orvex::String fieldKey() const;

    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String descriptionMarkup() const override;

    Orvex::RefPtr<Orvex::Array> formPropertyDescriptorGroupsForContext(KPActionContext&) override;
    void setupForm(KPForm&, KPActionContext&) override;
    void formCancelled(KPForm&) override { }
    void formCommitted(KPForm&, KPActionContext&) override;
};
