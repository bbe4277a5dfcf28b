#pragma once

#include "runtime/Color.h"
#include "ui/View.h"

namespace Orvex {
class Image;
class ImageView;
class Label;
} // namespace Orvex

class KPActionBase;
class KPActionCellViewV2_Background;
class KPActionIcon;
class KPActionIconView;
class KPActionsViewContext;
class KPCustomIcon;
class KPGlance;
class KPGlanceBadge;
class KPGlanceView;

// A launcher tile: an action or folder with its icon, caption, badge, status mark and app decorations,
// or, when the action's glance is shown at the tile's size, the glance with a small icon and caption
// under it. The same view paints tiles off screen (`renderActionAsImage`) for the render-glance task,
// `orvex glance` and the intents extension; the glance preview, the grids and the reminders screens
// show prepared tiles. The tile draws a copy of the glance it is given. Main thread only, or any one
// thread for a tile that is never on a screen.
class KPActionCellViewV2 : public Orvex::View {
    ORVEX_OBJECT(KPActionCellViewV2, Orvex::View)
public:
    // Tile sizes (`actionIconSize`).
    enum IconSize : int64_t { Small = 1, Big = 2, Wide = 4, Custom = 8 };
    // The most columns and rows a custom tile spans, and the longest side a rendered tile gets, in points:
    // sizes come from stored and imported actions.
    static constexpr uint32_t maximumSpan = 8;
    static constexpr double maximumRenderSide = 1600;

    KPActionCellViewV2();
    explicit KPActionCellViewV2(Orvex::Rect frame);
    ~KPActionCellViewV2() override;

    // The key under which a grid being edited gives its tiles the wobble; the tile removes it when it
    // is reset or prepared outside edit mode.
    static constexpr const char* quiveringAnimationKey = "quivering";
    // The wobble: a turn from -4/3 to 4 degrees and back, 0.2 seconds each way, for ever, started at a
    // random point within half a second either way so that the tiles of a grid do not move together.
    static Orvex::LayerAnimation getQuiveringAnimation();

    static double actionIconViewDimension() { return 60; }
    // The caption of a launcher cell: one space, centred, shrinking to fit down to 0.75, in the system
    // font of 12 points (16 on a tablet).
    static Orvex::RefPtr<Orvex::Label> makeCaption();
    static Orvex::RefPtr<Orvex::Color> newMarkColor();
    static Orvex::RefPtr<Orvex::Color> importedMarkColor();

    // Everything a tile is prepared with.
    struct Preparation {
        Orvex::RefPtr<KPActionBase> action;
        Orvex::RefPtr<KPGlance> glance;
        // This view is the copy that follows the finger.
        bool dragging { false };
        bool showRoundButtons { false };
        Orvex::RefPtr<Orvex::Color> textColor;
        Orvex::RefPtr<KPActionBase> draggedAction;
        bool isNewAction { false };
        bool viewIsEditing { false };
        Orvex::RefPtr<KPActionIcon> plusActionIcon;
        int64_t actionIconSize { Small };
        Orvex::RefPtr<Orvex::Color> cellBackgroundColor;
        int64_t actionDecorationStyle { 0 };
    };
    void prepareForAction(const Preparation&);
    // Resets, then prepares the slot's action (or folder, or nothing) as the grid shows it.
    void prepareForActionsView(const KPActionsViewContext&, const Orvex::RefPtr<KPActionBase>&, bool dragging);
    // One app icon with its name in grey.
    void prepareForAppIcon(const Orvex::RefPtr<KPActionIcon>&);
    void reset();

    // The columns × rows of grid cells a tile of that size spans, within 1 to maximumSpan.
    static Orvex::Size spanForIconSize(int64_t actionIconSize, uint32_t columns, uint32_t rows);
    // The tile drawn into an image at the main screen's scale: D × D for Small, 2D × 2D Big, 2D × D Wide,
    // the columns and rows (within 1 to 8) for Custom; no longer than maximumRenderSide. A glance with a
    // background colour takes the contrasting text colour. Null without a size to draw.
    static Orvex::RefPtr<Orvex::Image> renderActionAsImage(const Orvex::RefPtr<KPActionBase>&, const Orvex::RefPtr<KPGlance>&,
        int64_t actionIconSize, double cellDimension, Orvex::RefPtr<Orvex::Color> textColor, Orvex::RefPtr<Orvex::Color> cellBackgroundColor);
    static Orvex::RefPtr<Orvex::Image> renderActionAsImage(const Orvex::RefPtr<KPActionBase>&, const Orvex::RefPtr<KPGlance>&,
        int64_t actionIconSize, double cellDimension, Orvex::RefPtr<Orvex::Color> textColor, Orvex::RefPtr<Orvex::Color> cellBackgroundColor,
        uint32_t columns, uint32_t rows, bool hideTitle, double iconScale);
    // A 44-point white square with the icon's image centred on it.
    static Orvex::RefPtr<Orvex::Image> thumbnailForActionIcon(const KPActionIcon&);

    KPActionIconView& icon() const { return *m_icon; }
    Orvex::Label& caption() const { return *m_caption; }
    KPActionCellViewV2_Background* backgroundView() const { return m_backgroundView.get(); }
    KPActionIconView& decorationIcon();
    KPCustomIcon& shareButton();
    KPCustomIcon& closeButton();
    KPCustomIcon& statusIcon();
    Orvex::ImageView& appDecorationRight();
    Orvex::ImageView& appDecorationLeft();
    KPGlanceBadge& badge();
    KPGlanceView& glanceView();
    // Whether the lazily made subviews exist and show.
    bool isShowing(const Orvex::View*) const;
    bool hasBadge() const { return m_badge != nullptr; }
    bool hasGlanceView() const { return m_glanceView != nullptr; }
    bool hasDecorationIcon() const { return m_decorationIcon != nullptr; }
    bool hasStatusIcon() const { return m_statusIcon != nullptr; }

    // The glance shown, a copy of the one prepared; null when the tile shows none.
    const Orvex::RefPtr<KPGlance>& glance() const { return m_glance; }
    const Orvex::RefPtr<Orvex::Color>& textColor() const { return m_textColor; }
    int64_t actionIconSize() const { return m_actionIconSize; }
    bool doubleHeight() const { return m_doubleHeight; }
    bool highlighted() const { return m_highlighted; }
    void setHighlighted(bool);
    const Orvex::RefPtr<Orvex::Color>& highlightColor() const { return m_highlightColor; }
    // Kept at alpha 0.25.
    void setHighlightColor(const Orvex::RefPtr<Orvex::Color>&);
    const Orvex::RefPtr<Orvex::Color>& borderColor() const { return m_borderColor; }
    void setBorderColor(Orvex::RefPtr<Orvex::Color> color) { m_borderColor = std::move(color); }
    bool showBorder() const { return m_showBorder; }
    void setShowBorder(bool show) { m_showBorder = show; }
    bool showGlanceBorders() const { return m_showGlanceBorders; }
    void setShowGlanceBorders(bool show) { m_showGlanceBorders = show; }
    bool hideTitle() const { return m_hideTitle; }
    void setHideTitle(bool);
    double iconScale() const { return m_iconScale; }
    void setIconScale(double scale) { m_iconScale = scale; }
    bool pressed() const;
    // Presses the icon, the decoration icon and, with a glance, the button group under the grid's tap.
    void setPressed(bool);
    // With a glance, the bounds less 16 points; otherwise the icon's frame with a shown decoration's.
    Orvex::Rect iconsFrame() const;
    // The status mark of the action's location trigger and enabled schedule.
    void setupStatusIcon(const KPActionBase&);

protected:
    void layoutSubviews() override;
    void drawRect(Orvex::GraphicsContext&, Orvex::Rect) override;

private:
    void setUp(Orvex::Rect frame);
    void prepareDecorations(const Preparation&);
    Orvex::RefPtr<Orvex::Image> roundAppIcon(const Orvex::String& appUID) const;
    bool showsDecorationIcon() const;

    Orvex::RefPtr<KPActionCellViewV2_Background> m_backgroundView;
    Orvex::RefPtr<KPActionIconView> m_icon;
    Orvex::RefPtr<Orvex::Label> m_caption;
    Orvex::RefPtr<KPActionIconView> m_decorationIcon;
    Orvex::RefPtr<KPCustomIcon> m_shareButton;
    Orvex::RefPtr<KPCustomIcon> m_closeButton;
    Orvex::RefPtr<KPCustomIcon> m_statusIcon;
    Orvex::RefPtr<Orvex::ImageView> m_appDecorationRight;
    Orvex::RefPtr<Orvex::ImageView> m_appDecorationLeft;
    Orvex::RefPtr<KPGlanceBadge> m_badge;
    Orvex::RefPtr<KPGlanceView> m_glanceView;
    Orvex::RefPtr<KPGlance> m_glance;
    Orvex::RefPtr<Orvex::Color> m_textColor;
    Orvex::RefPtr<Orvex::Color> m_highlightColor;
    Orvex::RefPtr<Orvex::Color> m_borderColor;
    int64_t m_actionIconSize { Small };
    bool m_doubleHeight { false };
    bool m_highlighted { false };
    bool m_showBorder { false };
    bool m_showGlanceBorders { false };
    bool m_hideTitle { false };
    double m_iconScale { 0 };
};
