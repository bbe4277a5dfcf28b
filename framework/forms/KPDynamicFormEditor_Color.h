#pragma once

#include "forms/KPDynamicFormEditor_Base.h"
#include "ui/PickerView.h"

// A colour row ("colorEditor"): a wheel of the 14 named colours in the expanded row, and a preview of
// the value; picking records the colour.
class KPDynamicFormEditor_Color final : public KPDynamicFormEditor_Base, public Orvex::PickerViewDataSource, public Orvex::PickerViewDelegate {
    ORVEX_OBJECT(KPDynamicFormEditor_Color, KPDynamicFormEditor_Base)
public:
    KPDynamicFormEditor_Color();
    ~KPDynamicFormEditor_Color() override;

    void toForm(KPDynamicFormEditor&, KPPropertyDescriptor&, Orvex::IndexPath) override;
    // White, light grey, grey, dark grey, black, red, green, blue, cyan, yellow, magenta, orange, purple, brown.
    static const std::vector<Orvex::RefPtr<Orvex::Color>>& colors();

    Orvex::PickerView& picker() { return *m_picker; }
    Orvex::View& preview() { return *m_preview; }

    size_t numberOfComponentsInPickerView(Orvex::PickerView&) override { return 1; }
    size_t numberOfRowsInComponent(Orvex::PickerView&, size_t) override { return colors().size(); }
    Orvex::String titleForRow(Orvex::PickerView&, size_t row, size_t) override;
    void didSelectRow(Orvex::PickerView&, size_t row, size_t) override;

protected:
    void layoutSubviews() override;

private:
    Orvex::RefPtr<Orvex::View> m_preview;
    Orvex::RefPtr<Orvex::PickerView> m_picker;
};
