#pragma once

#include "model/KPActionIconHolder.h"
#include "runtime/Color.h"
#include "ui/View.h"

namespace Orvex {
class Image;
class ImageView;
} // namespace Orvex

class KPActionIcon;

// Shows one action icon at any size, wherever an icon is shown (tiles, cells, choosers, editors,
// glances): app, contact and photo icons as their image with corners rounded in proportion to the view
// (`radius` for a 60-point view), glyph icons as the glyph tinted with the foreground colour (or
// `defaultForegroundColor`) over a rounded square filled flat or with a vertical gradient from a lighter
// shade of `gradientColor`. A pressed icon is darkened. Main thread only.
class KPActionIconView : public Orvex::View {
    ORVEX_OBJECT(KPActionIconView, Orvex::View)
public:

    KPActionIconView();
    explicit KPActionIconView(Orvex::Rect frame);
    ~KPActionIconView() override;

    const Orvex::RefPtr<KPActionIcon>& actionIcon() const { return m_actionIcon; }
    // Shows the icon by its kind; null empties the view.
    void setActionIcon(Orvex::RefPtr<KPActionIcon>);
    // Shows the image, tinted and rounded as the current icon asks.
    void setImage(Orvex::RefPtr<Orvex::Image>);
    Orvex::ImageView& imageView() const { return *m_imageView; }
    // Empties the view: no image or icon, scale 1, clear background, no colours, not pressed; `flat`
    // and `fit` stay.
    void reset();

    bool fit() const { return m_fit; }
    void setFit(bool);
    double radius() const { return m_radius; }
    void setRadius(double);
    // The corner radius at the current width.
    double cornerRadius() const;
    const Orvex::RefPtr<Orvex::Color>& foregroundColor() const { return m_foregroundColor; }
    void setForegroundColor(Orvex::RefPtr<Orvex::Color>);
    const Orvex::RefPtr<Orvex::Color>& defaultForegroundColor() const { return m_defaultForegroundColor; }
    // Takes effect with the next image.
    void setDefaultForegroundColor(Orvex::RefPtr<Orvex::Color> color) { m_defaultForegroundColor = std::move(color); }
    const Orvex::RefPtr<Orvex::Color>& gradientColor() const { return m_gradientColor; }
    void setGradientColor(Orvex::RefPtr<Orvex::Color>);
    bool flat() const { return m_flat; }
    void setFlat(bool);
    double imageScale() const { return m_imageScale; }
    void setImageScale(double);
    bool pressed() const { return m_pressed; }
    void setPressed(bool);
    // The darkening view, made on the first press.
    Orvex::View* pressedOverlay() const { return m_overlay.get(); }

    // Whether the icon shown is a glyph (kind 1).
    bool showsGlyph() const;
    // The image shown after tinting and rounding.
    Orvex::RefPtr<Orvex::Image> shownImage() const;

protected:
    void layoutSubviews() override;
    void drawRect(Orvex::GraphicsContext&, Orvex::Rect) override;

private:
    void prepare();
    void applyBaseImage();

    Orvex::RefPtr<KPActionIcon> m_actionIcon;
    Orvex::RefPtr<Orvex::ImageView> m_imageView;
    Orvex::RefPtr<Orvex::Image> m_baseImage;
    Orvex::RefPtr<Orvex::View> m_overlay;
    Orvex::RefPtr<Orvex::Color> m_foregroundColor;
    Orvex::RefPtr<Orvex::Color> m_defaultForegroundColor;
    Orvex::RefPtr<Orvex::Color> m_gradientColor;
    bool m_fit { true };
    bool m_flat { false };
    bool m_pressed { false };
    double m_radius { ACTION_ICON_RADIUS };
    double m_imageScale { 1 };
};
