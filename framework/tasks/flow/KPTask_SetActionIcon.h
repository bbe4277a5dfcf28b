#pragma once

#include "engine/KPTask.h"

class KPActionIcon;

// Set Action Icon: a new icon for the action from its input: an icon value as it is, or a photo cropped
// square, scaled to fit 120 × 120 points and kept as "<action uid>.png".
class KPTask_SetActionIcon final : public KPTask {
    ORVEX_OBJECT(KPTask_SetActionIcon, KPTask)
public:
    KPTask_SetActionIcon() = default;

    // To the editor's copy when the run came from the editor, else the stored action (else "$action").
    void setActionIcon(const Orvex::RefPtr<KPActionIcon>&);

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String mandatoryMessage() const override { return "There's no photo to use as action's icon"; }
    Orvex::String descriptionMarkup() const override;
};
