#pragma once

#include "engine/KPTask.h"
#include "viewers/KPActionIconEditor_PhotoDelegate.h"

namespace Orvex {
class Image;
class ViewController;
} // namespace Orvex

// Choose Contact Photo: the input contact's photo, moved and scaled by the person in the photo icon
// editor, becomes the icon of the running action (through the host's action editor, else in the store).
// Without a photo a mandatory task fails; without an action to change, or where no screen can be shown,
// the task fails with the reason.
class KPTask_ChooseContactPhoto final : public KPTask, public KPActionIconEditor_PhotoDelegate {
    ORVEX_OBJECT(KPTask_ChooseContactPhoto, KPTask)
public:
    KPTask_ChooseContactPhoto();

    // The glyph icon given when the editor answers with none.
    static Orvex::RefPtr<KPActionIcon> defaultContactIcon();

    void photoIconEntryEditorIconChosen(KPActionIconEditor_Photo&, Orvex::RefPtr<KPActionIcon>) override;
    void photoIconEntryEditorCancelled(KPActionIconEditor_Photo&) override;

    bool isAvailable(int64_t tasksType) const override { return tasksType != 8; }
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String descriptionMarkup() const override;
    Orvex::String mandatoryMessage() const override { return "No contact photo"; }

private:
    void fail(KPRuntimeActionContext&, const Orvex::String& message);
};
