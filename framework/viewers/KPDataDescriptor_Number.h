#pragma once

#include "viewers/KPDataDescriptor_Text.h"

// Numbers (type 20): titled by their text, typed in the text viewer. A typed text is read as the decimal
// number it starts with, 0 when it starts with none; whole numbers are read exactly (as 64-bit integers).
class KPDataDescriptor_Number final : public KPDataDescriptor_Text {
    ORVEX_OBJECT(KPDataDescriptor_Number, KPDataDescriptor_Text)
public:
    KPDataDescriptor_Number() = default;

    // The number a text gives: that of its leading decimal number, else 0.
    static Orvex::Value numberForText(const Orvex::String&);

    void initWithDataType(int64_t) override;
    const Orvex::ClassInfo& dataClass() const override;
    Orvex::String titleForData(const Orvex::Value&) override;
    Orvex::RefPtr<Orvex::Image> thumbnailForData(const Orvex::Value&) override;

    void textViewControllerFinished(KPTextViewController&, bool saved) override;

protected:
    Orvex::Value valueForText(const Orvex::String& text) override { return numberForText(text); }
    bool announcesEditors() const override { return false; }
};
