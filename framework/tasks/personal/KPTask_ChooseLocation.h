#pragma once

#include "engine/KPTask.h"
#include "viewers/KPLocationViewControllerDelegate.h"

// Choose Location: the location picker, to pick a location or change the input's; skipped when the
// input holds a location and "Always Prompt" is off.
class KPTask_ChooseLocation final : public KPTask, public KPLocationViewControllerDelegate {
    ORVEX_OBJECT(KPTask_ChooseLocation, KPTask)
public:
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String descriptionMarkup() const override;

    void locationViewControllerFinished(KPLocationViewController&, bool finished) override;
};
