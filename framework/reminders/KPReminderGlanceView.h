#pragma once

#include "ui/View.h"

class KPGlance;
class KPActionCellViewV2;

// The glance the last run of a reminder's action left, drawn as a launcher tile of the action's tile
// size. Main thread only.
class KPReminderGlanceView final : public Orvex::View {
    ORVEX_OBJECT(KPReminderGlanceView, Orvex::View)
public:
    KPReminderGlanceView();
    ~KPReminderGlanceView() override;

    const Orvex::RefPtr<KPGlance>& glance() const { return m_glance; }
    // None hides the tile as it is.
    void setGlance(Orvex::RefPtr<KPGlance>);
    KPActionCellViewV2& tileView() const { return *m_tileView; }

    // One grid cell (110 points square on a tablet, else the host's tile size) times the span of the
    // action's tile size.
    Orvex::Size intrinsicContentSize() const override;
    // The tile's size, whatever the room.
    Orvex::Size sizeThatFits(Orvex::Size) const override;

protected:
    void layoutSubviews() override;

private:
    void updateGlanceView();

    Orvex::RefPtr<KPGlance> m_glance;
    Orvex::RefPtr<KPActionCellViewV2> m_tileView;
};
