#pragma once

#include "ui/CollectionViewCell.h"

// A swatch of the recent colours: the colour in a rounded square, a grey outline when selected, and a
// white square crossed in grey for a transparent colour.
class KPColorChooser_Swatches_Cell final : public Orvex::CollectionViewCell {
    ORVEX_OBJECT(KPColorChooser_Swatches_Cell, Orvex::CollectionViewCell)
public:
    KPColorChooser_Swatches_Cell() = default;

    Orvex::RefPtr<Orvex::Color> color() const { return m_color; }
    void setColor(Orvex::RefPtr<Orvex::Color>);
    void setSelected(bool) override;
    void prepareForReuse() override;

protected:
    void drawRect(Orvex::GraphicsContext&, Orvex::Rect) override;

private:
    Orvex::RefPtr<Orvex::Color> m_color;
};
