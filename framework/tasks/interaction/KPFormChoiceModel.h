#pragma once

#include "forms/KPPropertyEditor_ChoiceModel.h"
#include "launcher/KPActionIconThumbnailCache.h"

class KPTask_ChoiceV2;

// A Choice task's items as a form control's choices (picker, segments, chooser), read from the task's
// display choices at every call so that items the task rebuilds show at the next reload; the items'
// icons as thumbnails, made one at a time and announced to the delegate.
class KPFormChoiceModel final : public KPPropertyEditor_ChoiceModel, public KPActionIconThumbnailCacheDelegate {
    ORVEX_OBJECT(KPFormChoiceModel, KPPropertyEditor_ChoiceModel)
public:
    explicit KPFormChoiceModel(KPTask_ChoiceV2&);
    KPFormChoiceModel();
    ~KPFormChoiceModel() override;
    static Orvex::RefPtr<KPFormChoiceModel> modelWithChoiceTask(KPTask_ChoiceV2&);

    uint32_t choiceCount() const override;
    // The item's display title; nil outside the items.
    Orvex::String choiceNameAtIndex(int32_t index) const override;
    // The item's value, else its name when the value has no text.
    Orvex::Value choiceValueAtIndex(int32_t index) const override;
    // By value, else by the name before "|".
    int32_t choiceIndexForValue(const Orvex::Value&) const override;
    KPPropertyEditor_ChoiceModel_Delegate* delegate() const override { return m_delegate; }
    void setDelegate(KPPropertyEditor_ChoiceModel_Delegate* delegate) override { m_delegate = delegate; }
    // The thumbnail of the item's icon, a placeholder while it is made, or null without an icon.
    Orvex::RefPtr<Orvex::Image> choiceThumbnailAtIndex(int32_t) const override;
    const Orvex::RefPtr<KPActionIconThumbnailCache>& thumbnailCache() const { return m_thumbnails; }

    Orvex::RefPtr<KPActionIcon> actionIconForData(KPActionIconThumbnailCache&, const Orvex::Value& data) override;
    void thumbnailAvailable(KPActionIconThumbnailCache&, const Orvex::RefPtr<Orvex::Image>&, const Orvex::Value& data) override;

private:
    Orvex::RefPtr<KPTask_ChoiceV2> m_task;
    KPPropertyEditor_ChoiceModel_Delegate* m_delegate { nullptr };
    Orvex::RefPtr<KPActionIconThumbnailCache> m_thumbnails;
};
