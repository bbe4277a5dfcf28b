#pragma once

#include "ui/View.h"

// The decoration behind a tile, drawn by the decoration style: 1 filled, 2 filled only for a glance,
// 3 outlined, 4 outlined only for a glance (each a rounded rectangle inside the bounds), 5 the whole
// bounds filled; 0 and others nothing.
class KPActionCellViewV2_Background final : public Orvex::View {
    ORVEX_OBJECT(KPActionCellViewV2_Background, Orvex::View)
public:
    enum Style : int64_t { None = 0, Filled = 1, FilledForGlance = 2, Outlined = 3, OutlinedForGlance = 4, WholeFill = 5 };

    KPActionCellViewV2_Background();

    const Orvex::RefPtr<Orvex::Color>& color() const { return m_color; }
    void setColor(Orvex::RefPtr<Orvex::Color>);
    int64_t actionDecorationStyle() const { return m_style; }
    void setActionDecorationStyle(int64_t style);
    bool shownForGlance() const { return m_shownForGlance; }
    void setShownForGlance(bool value);

protected:
    void drawRect(Orvex::GraphicsContext&, Orvex::Rect) override;

private:
    Orvex::RefPtr<Orvex::Color> m_color;
    int64_t m_style { None };
    bool m_shownForGlance { false };
};
