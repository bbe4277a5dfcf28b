#pragma once

#include "ui/View.h"

class KPGlanceBorderView;

// The base of the leaf views of a glance: a background fill over the whole frame (corner radius 3 when
// asked), the content inside the leaf's inset, and an optional outline of that content.
class KPGlanceObjectView : public Orvex::View {
    ORVEX_OBJECT(KPGlanceObjectView, Orvex::View)
public:
    KPGlanceObjectView();
    ~KPGlanceObjectView() override;

    const Orvex::RefPtr<Orvex::Color>& background() const { return m_background; }
    void setBackground(Orvex::RefPtr<Orvex::Color>);
    bool backgroundRoundCorners() const { return m_backgroundRoundCorners; }
    void setBackgroundRoundCorners(bool value) { m_backgroundRoundCorners = value; }
    bool showBorder() const { return m_borderView != nullptr; }
    void setShowBorder(bool);
    KPGlanceBorderView* borderView() const { return m_borderView.get(); }

    // The leaf's inset on every side (0 without a leaf).
    virtual double contentInset() const { return 0; }
    // The bounds less the inset: where the content and the outline go.
    Orvex::Rect contentRect() const;

protected:
    void layoutSubviews() override;
    void drawRect(Orvex::GraphicsContext&, Orvex::Rect) override;

private:
    Orvex::RefPtr<Orvex::Color> m_background;
    bool m_backgroundRoundCorners { false };
    Orvex::RefPtr<KPGlanceBorderView> m_borderView;
};
