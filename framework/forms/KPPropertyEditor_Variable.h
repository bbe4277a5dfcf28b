#pragma once

#include "forms/KPPropertyEditor_Text.h"

// A text field for variable names. Made with a prompt, it turns autocorrection off; made without, it
// leaves it on. Its variable-keyboard mode is 1 (variable names) unless given.
class KPPropertyEditor_Variable final : public KPPropertyEditor_Text {
    ORVEX_OBJECT(KPPropertyEditor_Variable, KPPropertyEditor_Text)
public:
    KPPropertyEditor_Variable();
    explicit KPPropertyEditor_Variable(Orvex::String prompt, int64_t variableKeyboardType = 1);

    static Orvex::RefPtr<KPPropertyEditor_Variable> editorWithPrompt(Orvex::String prompt, int64_t variableKeyboardType = 1);

    // The variable on the other side of the task (its input for an output field); stored only.
    const Orvex::String& oppositeVariable() const { return m_oppositeVariable; }
    void setOppositeVariable(Orvex::String name) { m_oppositeVariable = std::move(name); }

private:
    Orvex::String m_oppositeVariable;
};
