#pragma once

#include "glance/KPGlanceObject.h"

class KPActionIcon;

// An action icon in a glance: a square of `iconDimension` points (before the device's scaling) inside
// `inset` on every side, aligned within its row.
class KPGlanceIcon final : public KPGlanceObject {
    ORVEX_OBJECT(KPGlanceIcon, KPGlanceObject)
public:
    KPGlanceIcon();
    ~KPGlanceIcon() override;

    // The blue globe on a near-white square, shown when a task gives no icon.
    static Orvex::RefPtr<KPActionIcon> defaultIcon();

    const Orvex::RefPtr<KPActionIcon>& icon() const { return m_icon; }
    void setIcon(Orvex::RefPtr<KPActionIcon> icon) { m_icon = std::move(icon); }
    int32_t align() const { return m_align; }
    void setAlign(int32_t value) { m_align = value; }
    float inset() const { return m_inset; }
    void setInset(float value) { m_inset = value; }
    float iconDimension() const { return m_iconDimension; }
    void setIconDimension(float value) { m_iconDimension = value; }

    Orvex::RefPtr<Orvex::View> createRenderer() const override;
    void setupRenderer(Orvex::View&, const Orvex::Color* baseColor, KPAction*, bool showBorder) const override;

private:
    static void copyIcon(const KPGlanceIcon& from, KPGlanceIcon& to);

    Orvex::RefPtr<KPActionIcon> m_icon;
    int32_t m_align { 0 };
    float m_inset { 4 };
    float m_iconDimension { 30 };
};
