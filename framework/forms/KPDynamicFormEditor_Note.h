#pragma once

#include "forms/KPDynamicFormEditor_Base.h"
#include "forms/KPPropertyEditorDelegate.h"
#include "ui/TextViewDelegate.h"

namespace Orvex {
class TextView;
}

// A multi-line text row ("noteEditor"): as the text row, with a text view that the editor's `readOnly`
// can lock, and no button. The view follows the editor's variable keyboard mode while the row shows it.
class KPDynamicFormEditor_Note final : public KPDynamicFormEditor_Base, public Orvex::TextViewDelegate, public KPPropertyEditorDelegate {
    ORVEX_OBJECT(KPDynamicFormEditor_Note, KPDynamicFormEditor_Base)
public:
    KPDynamicFormEditor_Note();
    ~KPDynamicFormEditor_Note() override;

    Orvex::TextView& textView() { return *m_textView; }

    void toForm(KPDynamicFormEditor&, KPPropertyDescriptor&, Orvex::IndexPath) override;
    void fromForm(KPDynamicFormEditor&, KPPropertyDescriptor&) override;
    void changePropertyValue(KPPropertyDescriptor&, const Orvex::Value&) override;
    bool focusTextComponent() override;

    void textViewDidBeginEditing(Orvex::TextView&) override;
    void textViewDidEndEditing(Orvex::TextView&) override;
    bool shouldChangeTextInRange(Orvex::TextView&, Orvex::TextRange, const Orvex::String&) override;

    void propertyEditorButtonTapped(KPPropertyEditor&, Orvex::Object*, KPPropertyDescriptor&, Orvex::Object*) override { }
    void propertyEditorPropertyValueChanged(KPPropertyEditor&, KPPropertyDescriptor&, const Orvex::Value&, Orvex::Object*) override { }
    void propertyEditorPropertyChanged(KPPropertyEditor&, const Orvex::String& key, const Orvex::Value&) override;

protected:
    void layoutSubviews() override;

private:
    Orvex::RefPtr<Orvex::TextView> m_textView;
};
