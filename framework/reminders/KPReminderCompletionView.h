#pragma once

#include "runtime/Color.h"
#include "ui/View.h"

class KPActionIcon;
class KPActionIconView;

// The control at a reminder row's leading edge: a rounded square in the list's colour, filled once the
// reminder is completed; an incomplete reminder with an action shows the action's icon instead. Main
// thread only.
class KPReminderCompletionView final : public Orvex::View {
    ORVEX_OBJECT(KPReminderCompletionView, Orvex::View)
public:
    KPReminderCompletionView();
    ~KPReminderCompletionView() override;

    const Orvex::RefPtr<Orvex::Color>& color() const { return m_color; }
    // Redraws, unless the action's icon shows.
    void setColor(Orvex::RefPtr<Orvex::Color>);
    bool completed() const { return m_completed; }
    void setCompleted(bool, bool animated = false);
    bool enabled() const { return m_enabled; }
    // A disabled view (a template's reminder, rows being selected) is drawn at half opacity.
    void setEnabled(bool);
    Orvex::RefPtr<KPActionIcon> actionIcon() const;
    // A glyph is drawn larger than an image within the icon's square.
    void setActionIcon(Orvex::RefPtr<KPActionIcon>);
    KPActionIconView& iconView() const { return *m_iconView; }
    // Whether the action's icon shows in place of the square.
    bool showsActionIcon() const;

    static constexpr double iconSide = 36;
    static constexpr double squareSide = 34;
    static constexpr double squareRadius = 8.3;
    static constexpr double fillSide = 22;
    static constexpr double fillRadius = 5;
    static constexpr double glyphScale = 1.67;

protected:
    void layoutSubviews() override;
    void drawRect(Orvex::GraphicsContext&, Orvex::Rect) override;

private:
    void updateCompleted();

    Orvex::RefPtr<KPActionIconView> m_iconView;
    Orvex::RefPtr<Orvex::Color> m_color;
    bool m_completed { false };
    bool m_enabled { true };
};
