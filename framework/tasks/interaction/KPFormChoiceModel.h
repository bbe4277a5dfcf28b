#pragma once

#include "forms/KPPropertyEditor_ChoiceModel.h"
#include "runtime/WeakPtr.h"
#include <deque>
#include <unordered_map>

class KPTask_ChoiceV2;

// A Choice task's items as a form control's choices (picker, segments, chooser), read from the task's
// display choices at every call so that items the task rebuilds show at the next reload. The items'
// icons are drawn as thumbnails one at a time on the main queue; each one's arrival is told to the
// delegate by the item's position, and it is kept per icon and appearance.
class KPFormChoiceModel final : public KPPropertyEditor_ChoiceModel {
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
    // The item's icon as a thumbnail; null while it is being drawn, or for an item without icon.
    Orvex::RefPtr<Orvex::Image> choiceThumbnailAtIndex(int32_t) const override;

private:
    // Draws the thumbnail of the first waiting item, then goes on with the next on a later turn.
    void drawNextThumbnail();

    Orvex::RefPtr<KPTask_ChoiceV2> m_task;
    KPPropertyEditor_ChoiceModel_Delegate* m_delegate { nullptr };
    Orvex::WeakPtr<Orvex::Object> m_delegateObject;
    bool m_delegateIsObject { false };
    mutable std::unordered_map<Orvex::String, Orvex::RefPtr<Orvex::Image>> m_thumbnails;
    mutable std::deque<int32_t> m_waiting;
};
