#pragma once

#include "ui/View.h"
#include <vector>

class KPAction;
class KPGlanceGroup;

// Draws one glance group: a subview per child shown at the tile size (nested groups as nested group
// views), stacked inside the group's inset with its spacing, alignments, fill and width shares; what
// does not fit is hidden. It draws the group's background, the pale button of a group that runs a
// workflow, dividers between children and, on request, dashed outlines. The geometry is
// KPGlanceLayout's. The host sets `color`, `action`, `glanceSize` and `showBorder` before the group,
// since the subviews are made with the values of that moment; later changes to the glance show after the
// next `setGlanceGroup`. Main thread only.
class KPGlanceGroupView : public Orvex::View {
    ORVEX_OBJECT(KPGlanceGroupView, Orvex::View)
public:
    KPGlanceGroupView();
    ~KPGlanceGroupView() override;

    const Orvex::RefPtr<KPGlanceGroup>& glanceGroup() const { return m_glanceGroup; }
    // Rebuilds the subviews from the group's children as they are now.
    void setGlanceGroup(Orvex::RefPtr<KPGlanceGroup>);
    // The base colour: text of the leaves, dividers, the button and the outline of vertical groups.
    const Orvex::RefPtr<Orvex::Color>& color() const { return m_color; }
    void setColor(Orvex::RefPtr<Orvex::Color> color) { m_color = std::move(color); }
    const Orvex::RefPtr<KPAction>& action() const { return m_action; }
    void setAction(Orvex::RefPtr<KPAction> action) { m_action = std::move(action); }
    uint32_t glanceSize() const { return m_glanceSize; }
    void setGlanceSize(uint32_t size) { m_glanceSize = size; }
    bool showBorder() const { return m_showBorder; }
    void setShowBorder(bool show) { m_showBorder = show; }
    bool pressed() const { return m_pressed; }
    void setPressed(bool);
    const Orvex::RefPtr<Orvex::Color>& background() const { return m_background; }
    void setBackground(Orvex::RefPtr<Orvex::Color>);
    bool backgroundRoundCorners() const { return m_backgroundRoundCorners; }
    void setBackgroundRoundCorners(bool value) { m_backgroundRoundCorners = value; }

    // The bounds less the group's inset: where the children go.
    Orvex::Rect contentRect() const;
    double inset() const;
    // The group's spacing, 3 points wider with dividers.
    double spacing() const;

    Orvex::Size sizeThatFits(Orvex::Size) const override;
    std::vector<Orvex::Rect> verticalViewRects(Orvex::Rect content) const;
    std::vector<Orvex::Rect> horizontalViewRects(Orvex::Rect content) const;
    // What of a subview shows, in this view's coordinates: a leaf's frame, a button's frame less its
    // inset, else the union of what its own subviews show.
    Orvex::Rect meaningfulFrameForView(const Orvex::View&) const;
    // Whether the group runs a workflow when tapped.
    bool isButton() const;
    // The visible group views below this one (itself included) that run a workflow, deepest last.
    std::vector<Orvex::RefPtr<KPGlanceGroupView>> buttonGroupViews();
    // The deepest of those whose button area holds the point (in this view's coordinates), or null.
    Orvex::RefPtr<KPGlanceGroupView> buttonGroupViewAtPoint(Orvex::Point);
    // The outline's colour: yellow for a horizontal group, the base colour for a vertical one.
    Orvex::RefPtr<Orvex::Color> borderColor() const;

protected:
    void layoutSubviews() override;
    void drawRect(Orvex::GraphicsContext&, Orvex::Rect) override;

private:
    void layoutSubviewsVertical();
    void layoutSubviewsHorizontal();
    void drawButtonBackground(Orvex::GraphicsContext&) const;
    void drawDividers(Orvex::GraphicsContext&) const;
    void drawBorder(Orvex::GraphicsContext&) const;

    Orvex::RefPtr<KPGlanceGroup> m_glanceGroup;
    Orvex::RefPtr<Orvex::Color> m_color;
    Orvex::RefPtr<KPAction> m_action;
    uint32_t m_glanceSize { 0 };
    bool m_showBorder { false };
    bool m_pressed { false };
    Orvex::RefPtr<Orvex::Color> m_background;
    bool m_backgroundRoundCorners { false };
};
