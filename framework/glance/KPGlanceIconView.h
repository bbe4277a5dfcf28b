#pragma once

#include "glance/KPGlanceObjectView.h"

class KPActionIconView;
class KPGlanceIcon;

// Draws an icon leaf: one action icon view, a square of the leaf's dimension for this device, centred
// vertically and aligned in the content. It asks for that square and its inset whatever it is offered.
class KPGlanceIconView final : public KPGlanceObjectView {
    ORVEX_OBJECT(KPGlanceIconView, KPGlanceObjectView)
public:
    KPGlanceIconView();
    ~KPGlanceIconView() override;

    const Orvex::RefPtr<KPGlanceIcon>& glanceIcon() const { return m_glanceIcon; }
    void setGlanceIcon(Orvex::RefPtr<KPGlanceIcon>);
    KPActionIconView& actionIconView() const { return *m_iconView; }
    // The icon's side in points on this device and in this executable.
    double iconDimension() const;

    double contentInset() const override;
    Orvex::Size sizeThatFits(Orvex::Size) const override;
    Orvex::Size intrinsicContentSize() const override;

protected:
    void layoutSubviews() override;

private:
    Orvex::RefPtr<KPGlanceIcon> m_glanceIcon;
    Orvex::RefPtr<KPActionIconView> m_iconView;
};
