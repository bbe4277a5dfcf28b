#pragma once

#include "forms/KPPropertyEditor_ChoiceModel.h"
#include "launcher/KPActionIconThumbnailCache.h"
#include "runtime/WeakPtr.h"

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
    // Held weakly when it is an object (a form row, which the table may let go).
    KPPropertyEditor_ChoiceModel_Delegate* delegate() const override;
    void setDelegate(KPPropertyEditor_ChoiceModel_Delegate*) override;
    // The thumbnail of the item's icon; null while it is made (the control shows no picture rather than
    // the cache's clear placeholder) or for an item without icon.
    Orvex::RefPtr<Orvex::Image> choiceThumbnailAtIndex(int32_t) const override;
    const Orvex::RefPtr<KPActionIconThumbnailCache>& thumbnailCache() const { return m_thumbnails; }

    Orvex::RefPtr<KPActionIcon> actionIconForData(KPActionIconThumbnailCache&, const Orvex::Value& data) override;
    void thumbnailAvailable(KPActionIconThumbnailCache&, const Orvex::RefPtr<Orvex::Image>&, const Orvex::Value& data) override;

private:
    Orvex::RefPtr<KPTask_ChoiceV2> m_task;
    KPPropertyEditor_ChoiceModel_Delegate* m_delegate { nullptr };
    Orvex::WeakPtr<Orvex::Object> m_delegateObject;
    bool m_delegateIsObject { false };
    Orvex::RefPtr<KPActionIconThumbnailCache> m_thumbnails;
};
