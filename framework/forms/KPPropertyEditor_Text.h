#pragma once

#include "forms/KPPropertyEditor.h"

namespace Orvex {
class Image;
}

class KPVariableClass;

// A one-line text field. Values are written and read as their text form; the check wants text when the
// property is mandatory and, when a regular expression is set, a match of it somewhere in the text.
class KPPropertyEditor_Text : public KPPropertyEditor {
    ORVEX_OBJECT(KPPropertyEditor_Text, KPPropertyEditor)
public:
    KPPropertyEditor_Text();
    KPPropertyEditor_Text(Orvex::String prompt, int64_t variableKeyboardType, int64_t keyboardType);
    ~KPPropertyEditor_Text() override;

    static Orvex::RefPtr<KPPropertyEditor_Text> editorWithPrompt(
        Orvex::String prompt, int64_t variableKeyboardType, int64_t keyboardType = 0);

    bool allowSwitchKeyboardType() const { return m_allowSwitchKeyboardType; }
    void setAllowSwitchKeyboardType(bool value) { m_allowSwitchKeyboardType = value; }
    bool secure() const { return m_secure; }
    void setSecure(bool value) { m_secure = value; }
    bool disableAutoCorrection() const { return m_disableAutoCorrection; }
    void setDisableAutoCorrection(bool value) { m_disableAutoCorrection = value; }
    bool buttonHidden() const { return m_buttonHidden; }
    void setButtonHidden(bool value) { m_buttonHidden = value; }
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool value) { m_readOnly = value; }
    // The placeholder of an empty field.
    const Orvex::String& prompt() const { return m_prompt; }
    void setPrompt(Orvex::String prompt) { m_prompt = std::move(prompt); }
    // The variable-keyboard mode offered on the field; a change is announced as "variableKeyboardType",
    // so that a row on screen follows it.
    int64_t variableKeyboardType() const { return m_variableKeyboardType; }
    void setVariableKeyboardType(int64_t type);
    const Orvex::RefPtr<KPVariableClass>& defaultVariableType() const { return m_defaultVariableType; }
    void setDefaultVariableType(Orvex::RefPtr<KPVariableClass>);
    // The platform keyboard type number.
    int64_t keyboardType() const { return m_keyboardType; }
    void setKeyboardType(int64_t type) { m_keyboardType = type; }
    const Orvex::String& noValueMessage() const { return m_noValueMessage; }
    void setNoValueMessage(Orvex::String message) { m_noValueMessage = std::move(message); }
    const Orvex::String& validationRegex() const { return m_validationRegex; }
    void setValidationRegex(Orvex::String regex) { m_validationRegex = std::move(regex); }
    const Orvex::String& validationNote() const { return m_validationNote; }
    void setValidationNote(Orvex::String note) { m_validationNote = std::move(note); }
    const Orvex::RefPtr<Orvex::Image>& buttonIcon() const { return m_buttonIcon; }
    void setButtonIcon(Orvex::RefPtr<Orvex::Image>);

    // A search anywhere in the text; a pattern that does not compile or runs too long counts as no match.
    static bool containsMatch(const Orvex::String& text, const Orvex::String& pattern);

    // Nil becomes "0" for a number property and stays nil otherwise; any other value is written as text.
    void setPropertyValue(KPPropertyDescriptor&, const Orvex::Value& object, const Orvex::Value& value) override;
    bool checkPropertyValue(
        KPPropertyDescriptor&, const Orvex::Value& object, const Orvex::Value& value, Orvex::String& error) override;
    Orvex::Value propertyValue(KPPropertyDescriptor&, const Orvex::Value& object) override;

private:
    bool m_allowSwitchKeyboardType { false };
    bool m_secure { false };
    bool m_disableAutoCorrection { false };
    bool m_buttonHidden { true };
    bool m_readOnly { false };
    Orvex::String m_prompt;
    int64_t m_variableKeyboardType { 0 };
    Orvex::RefPtr<KPVariableClass> m_defaultVariableType;
    int64_t m_keyboardType { 0 };
    Orvex::String m_noValueMessage;
    Orvex::String m_validationRegex;
    Orvex::String m_validationNote;
    Orvex::RefPtr<Orvex::Image> m_buttonIcon;
};
