#pragma once

#include "tasks/flow/KPTask_LaunchAction.h"

// Local Notification: a desktop notification whose payload ("orvex-action-link") is the finishing link
// of a Launch Action, so that acting on it starts that action. The message is "defaultValue", else the
// input.
class KPTask_LocalNotification final : public KPTask_LaunchAction {
    ORVEX_OBJECT(KPTask_LocalNotification, KPTask_LaunchAction)
public:
    KPTask_LocalNotification() = default;

    Orvex::String message();
    bool finishAction() const override { return true; }
    bool needAddAskArgument() const override { return false; }
    Orvex::String attributedDescriptionFormat() const override { return "launch %@ action"; }

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    bool takesInput() const override;
    Orvex::String descriptionMarkup() const override;
};
