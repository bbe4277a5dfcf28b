#pragma once

#include "ui/CollectionViewCell.h"

namespace Orvex {
class Color;
}

// A colour of the list editor's grid: a rounded tile of the colour, drawn as a ring around a slightly
// smaller tile while selected.
class KPCalendarEditorColorCell final : public Orvex::CollectionViewCell {
    ORVEX_OBJECT(KPCalendarEditorColorCell, Orvex::CollectionViewCell)
public:
    KPCalendarEditorColorCell() = default;

    const Orvex::RefPtr<Orvex::Color>& color() const { return m_color; }
    void setColor(Orvex::RefPtr<Orvex::Color>);
    void setSelected(bool) override;

protected:
    void drawRect(Orvex::GraphicsContext&, Orvex::Rect) override;

private:
    Orvex::RefPtr<Orvex::Color> m_color;
};
