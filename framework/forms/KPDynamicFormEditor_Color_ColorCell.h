#pragma once

#include "ui/View.h"

// A colour swatch: a rounded rectangle filled with the colour; white is outlined in light grey instead,
// so that it shows on a white row.
class KPDynamicFormEditor_Color_ColorCell final : public Orvex::View {
    ORVEX_OBJECT(KPDynamicFormEditor_Color_ColorCell, Orvex::View)
public:
    KPDynamicFormEditor_Color_ColorCell() = default;

    const Orvex::RefPtr<Orvex::Color>& color() const { return m_color; }
    // Redraws the swatch.
    void setColor(Orvex::RefPtr<Orvex::Color>);

protected:
    void drawRect(Orvex::GraphicsContext&, Orvex::Rect) override;

private:
    Orvex::RefPtr<Orvex::Color> m_color;
};
