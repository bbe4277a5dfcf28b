#pragma once

#include "forms/KPPropertyEditor_Text.h"

// A multi-line text field; it behaves as the one-line field and is taller.
class KPPropertyEditor_Note final : public KPPropertyEditor_Text {
    ORVEX_OBJECT(KPPropertyEditor_Note, KPPropertyEditor_Text)
public:
    using KPPropertyEditor_Text::KPPropertyEditor_Text;
    KPPropertyEditor_Note() = default;

    static Orvex::RefPtr<KPPropertyEditor_Note> editorWithPrompt(
        Orvex::String prompt, int64_t variableKeyboardType, int64_t keyboardType = 0);

    double defaultHeight() const override { return 132; }
};
