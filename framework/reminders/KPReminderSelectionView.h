#pragma once

#include "runtime/Color.h"
#include "ui/View.h"

// The round check box of a reminder row while the list is in edit mode: a ring in the tint colour, filled
// and ticked in the foreground colour once selected. Drawn in a 24-point square. Main thread only.
class KPReminderSelectionView final : public Orvex::View {
    ORVEX_OBJECT(KPReminderSelectionView, Orvex::View)
public:
    KPReminderSelectionView();
    ~KPReminderSelectionView() override;

    static constexpr double side = 24;

    bool selected() const { return m_selected; }
    void setSelected(bool);
    // White unless set.
    const Orvex::RefPtr<Orvex::Color>& foregroundColor() const { return m_foregroundColor; }
    void setForegroundColor(Orvex::RefPtr<Orvex::Color>);

protected:
    void drawRect(Orvex::GraphicsContext&, Orvex::Rect) override;

private:
    bool m_selected { false };
    Orvex::RefPtr<Orvex::Color> m_foregroundColor;
};
