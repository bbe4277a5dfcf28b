#pragma once

#include "runtime/Color.h"
#include "ui/View.h"

namespace Orvex {
class Image;
class ImageView;
class Label;
} // namespace Orvex

class KPActionBase;
class KPActionIcon;
class KPActionIconView;
class KPActionsFavoritesView;
class KPActionsViewContext;
class KPCustomIcon;

// The classic launcher cell's content: an icon over a caption, with the close and share marks above the
// icon, the status mark of a schedule or location trigger, up to two app decorations over the icon's
// lower corners, and the highlight ring or thin border around the icon. It stands alone too: the grid's
// drag shows one under the finger, and the radial favorites menu shows each favorite in one. Main thread
// only.
class KPActionCellView : public Orvex::View {
    ORVEX_OBJECT(KPActionCellView, Orvex::View)
public:
    KPActionCellView();
    // The frame given does not survive the set-up: every view starts at its default square (80 points,
    // 100 on a tablet) and the owner sets the frame afterwards.
    explicit KPActionCellView(Orvex::Rect);
    ~KPActionCellView() override;

    // The icon side for a cell of 80 points.
    static double actionIconViewDimension() { return 60; }
    static Orvex::RefPtr<Orvex::Color> newMarkColor();
    static Orvex::RefPtr<Orvex::Color> importedMarkColor();
    // The wobble of edit mode, to be added under "quivering", the key `reset` and the prepare calls remove.
    static Orvex::LayerAnimation getQuiveringAnimation();
    static constexpr const char* quiveringAnimationKey = "quivering";

    // Fills the view from a slot of a grid: an action, a folder, or an empty slot (null, or the entry being
    // dragged in its own slot), which shows the grid's plus icon in edit mode.
    void prepareForActionsView(const KPActionsViewContext&, const Orvex::RefPtr<KPActionBase>&, bool dragging);
    // Fills the view with a favorite of the radial menu: a round icon with a thin border, and in edit mode
    // the pin mark (filled when the favorite is pinned, a ring when not).
    void prepareForFavorite(const Orvex::RefPtr<KPActionBase>&, KPActionsFavoritesView&);
    // One app icon with its name in grey.
    void prepareForAppIcon(const Orvex::RefPtr<KPActionIcon>&);
    // Back to an empty slot.
    void reset();
    // The schedule or location mark of the action; none for a folder or null.
    void setupStatusIcon(const KPActionBase*);
    // A 36-point image of the icon, as an app decoration shows it.
    static Orvex::RefPtr<Orvex::Image> thumbnailForActionIcon(const Orvex::RefPtr<KPActionIcon>&);

    Orvex::View* backgroundView() const { return m_backgroundView.get(); }
    KPActionIconView& icon() const { return *m_icon; }
    Orvex::Label& caption() const { return *m_caption; }
    KPCustomIcon& closeButton() const { return *m_closeButton; }
    KPCustomIcon& shareButton() const { return *m_shareButton; }
    KPCustomIcon& statusIcon() const { return *m_statusIcon; }
    Orvex::ImageView& appDecorationRight() const { return *m_appDecorationRight; }
    Orvex::ImageView& appDecorationLeft() const { return *m_appDecorationLeft; }

    bool highlighted() const { return m_highlighted; }
    void setHighlighted(bool);
    bool pressed() const;
    void setPressed(bool);
    const Orvex::RefPtr<Orvex::Color>& highlightColor() const { return m_highlightColor; }
    // Kept at alpha 0.25.
    void setHighlightColor(const Orvex::RefPtr<Orvex::Color>&);
    const Orvex::RefPtr<Orvex::Color>& borderColor() const { return m_borderColor; }
    void setBorderColor(Orvex::RefPtr<Orvex::Color> color) { m_borderColor = std::move(color); }
    bool showBorder() const { return m_showBorder; }
    void setShowBorder(bool show) { m_showBorder = show; }
    bool hideTitle() const { return m_hideTitle; }
    // Hides the caption and centres the icon.
    void setHideTitle(bool);

protected:
    void layoutSubviews() override;
    void drawRect(Orvex::GraphicsContext&, Orvex::Rect) override;

private:
    void setUp();

    Orvex::RefPtr<Orvex::View> m_backgroundView;
    Orvex::RefPtr<KPActionIconView> m_icon;
    Orvex::RefPtr<Orvex::Label> m_caption;
    Orvex::RefPtr<KPCustomIcon> m_shareButton;
    Orvex::RefPtr<KPCustomIcon> m_closeButton;
    Orvex::RefPtr<KPCustomIcon> m_statusIcon;
    Orvex::RefPtr<Orvex::ImageView> m_appDecorationRight;
    Orvex::RefPtr<Orvex::ImageView> m_appDecorationLeft;
    Orvex::RefPtr<Orvex::Color> m_highlightColor;
    Orvex::RefPtr<Orvex::Color> m_borderColor;
    bool m_highlighted { false };
    bool m_showBorder { false };
    bool m_hideTitle { false };
};
