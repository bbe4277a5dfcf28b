#pragma once

#include "ui/View.h"

class KPActionBase;

// A small vector mark drawn on tiles as a button or status (close, share, schedule, location, pinned),
// designed for a 22 × 22 point view: a badge (circle, or rounded square when `squared`) filled with
// `fillColor` and outlined in the tint colour, and the mark in the tint colour. Type 0 draws nothing;
// 1 and unknown types the badge alone. Main thread only.
class KPCustomIcon : public Orvex::View {
    ORVEX_OBJECT(KPCustomIcon, Orvex::View)
public:
    enum Type : int64_t {
        None = 0,
        Badge = 1,
        Close = 2,
        Share = 3,
        Schedule = 4,
        NotPinned = 5,
        Pinned = 6,
        Location = 7,
        ScheduleAndLocation = 8,
    };

    KPCustomIcon();
    explicit KPCustomIcon(int64_t type);
    static Orvex::RefPtr<KPCustomIcon> iconWithCustomIconType(int64_t type);
    // Turns the mark into the status of the action's location trigger and enabled schedule (both: white
    // with dark grey, location: pale yellow with dark grey, schedule: green with white) and shows it.
    // Answers false, changing nothing, when the action has neither.
    static bool showStatusOfAction(KPCustomIcon&, const KPActionBase&);

    int64_t customIconType() const { return m_type; }
    void setCustomIconType(int64_t);
    // Changing the fill or the shape does not redraw: the owner asks.
    const Orvex::RefPtr<Orvex::Color>& fillColor() const { return m_fillColor; }
    void setFillColor(Orvex::RefPtr<Orvex::Color> color) { m_fillColor = std::move(color); }
    bool squared() const { return m_squared; }
    void setSquared(bool squared) { m_squared = squared; }

protected:
    void drawRect(Orvex::GraphicsContext&, Orvex::Rect) override;

private:
    int64_t m_type { None };
    Orvex::RefPtr<Orvex::Color> m_fillColor;
    bool m_squared { false };
};
