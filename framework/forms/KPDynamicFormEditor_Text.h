#pragma once

#include "forms/KPDynamicFormEditor_Base.h"
#include "forms/KPPropertyEditorDelegate.h"
#include "ui/TextFieldDelegate.h"

namespace Orvex {
class Button;
class Image;
class TextField;
} // namespace Orvex

// A one-line text row ("textEditor"): the field records its text when editing ends (an empty text as
// none); the accessory button, when the editor shows it, tells the editor's delegates that it was tapped.
// The form editor answers Return and keystrokes. The field follows the editor's variable keyboard mode
// while the row shows it.
class KPDynamicFormEditor_Text : public KPDynamicFormEditor_Base, public Orvex::TextFieldDelegate, public KPPropertyEditorDelegate {
    ORVEX_OBJECT(KPDynamicFormEditor_Text, KPDynamicFormEditor_Base)
public:
    explicit KPDynamicFormEditor_Text(const Orvex::String& reuseIdentifier = "textEditor");
    ~KPDynamicFormEditor_Text() override;

    Orvex::TextField& textField() { return *m_textField; }
    Orvex::Button& button() { return *m_button; }
    bool buttonHidden() const;
    // Leaves 50 points at the trailing edge for the button, 16 without it.
    void setButtonHidden(bool);
    void setButtonIcon(Orvex::RefPtr<Orvex::Image>);
    double fieldTrailing() const { return m_fieldTrailing; }

    void toForm(KPDynamicFormEditor&, KPPropertyDescriptor&, Orvex::IndexPath) override;
    void fromForm(KPDynamicFormEditor&, KPPropertyDescriptor&) override;
    // Shows the value's text and records it as if typed.
    void changePropertyValue(KPPropertyDescriptor&, const Orvex::Value&) override;
    bool focusTextComponent() override;

    void didBeginEditing(Orvex::TextField&) override;
    void didEndEditing(Orvex::TextField&) override;
    bool shouldReturn(Orvex::TextField&) override;
    bool shouldChangeCharacters(Orvex::TextField&, Orvex::TextRange, const Orvex::String&) override;

    void propertyEditorButtonTapped(KPPropertyEditor&, Orvex::Object*, KPPropertyDescriptor&, Orvex::Object*) override { }
    void propertyEditorPropertyValueChanged(KPPropertyEditor&, KPPropertyDescriptor&, const Orvex::Value&, Orvex::Object*) override { }
    void propertyEditorPropertyChanged(KPPropertyEditor&, const Orvex::String& key, const Orvex::Value&) override;

protected:
    // Fills the field from the value and registers its tag with the keyboard type.
    void fillField(KPDynamicFormEditor&, KPPropertyDescriptor&, Orvex::IndexPath);
    virtual void buttonTapped();
    void layoutSubviews() override;

private:
    Orvex::RefPtr<Orvex::TextField> m_textField;
    Orvex::RefPtr<Orvex::Button> m_button;
    double m_fieldTrailing { 16 };
};
