#pragma once

#include "tasks/media/KPTask_ChooseMedia.h"

// Edit Photos: the image gallery in compose mode over the input images, so that the person edits them;
// Done hands back the gallery's images, Cancel gives 2. Not in Background workflows.
class KPTask_EditPhoto final : public KPTask_ChooseMedia {
    ORVEX_OBJECT(KPTask_EditPhoto, KPTask_ChooseMedia)
public:
    bool composeMode() const override { return true; }
    bool isAvailable(int64_t tasksType) const override { return tasksType != 8; }
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String taskFunctionName() const override { return "editPhoto"; }
    Orvex::String descriptionMarkup() const override;
};
