#pragma once

#include "runtime/Object.h"
#include "runtime/Value.h"
#include <cstdint>

namespace Orvex {
class Image;
}

// Told by a model that loads thumbnails in the background when one has arrived.
class KPPropertyEditor_ChoiceModel_Delegate {
public:
    virtual ~KPPropertyEditor_ChoiceModel_Delegate() = default;
    virtual void choiceThumbnailAvailableAtIndex(int32_t index) = 0;
};

// The values and names behind a choice or list editor. Indexes are signed 32-bit; -1 stands for none.
// Names and values asked for an index the model has no entry for are nil. A model without thumbnails
// keeps no delegate: setting one has no effect.
class KPPropertyEditor_ChoiceModel : public Orvex::Object {
    ORVEX_OBJECT(KPPropertyEditor_ChoiceModel, Orvex::Object)
public:
    virtual uint32_t choiceCount() const = 0;
    virtual Orvex::String choiceNameAtIndex(int32_t index) const = 0;
    virtual Orvex::Value choiceValueAtIndex(int32_t index) const = 0;
    // The index of the choice whose value equals the given one, -1 when none does.
    virtual int32_t choiceIndexForValue(const Orvex::Value&) const = 0;
    virtual KPPropertyEditor_ChoiceModel_Delegate* delegate() const { return nullptr; }
    virtual void setDelegate(KPPropertyEditor_ChoiceModel_Delegate*) { }
    virtual Orvex::RefPtr<Orvex::Image> choiceThumbnailAtIndex(int32_t) const;

protected:
    KPPropertyEditor_ChoiceModel() = default;
};
