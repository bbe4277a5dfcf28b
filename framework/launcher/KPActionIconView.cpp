/*
 * Draws an action icon in two layers: the view's own content holds the coloured square behind a
 * glyph, and an image view above it holds the picture. setActionIcon clears the old state, takes
 * image and colours from the icon and passes the image to setImage. The untouched image is kept as
 * the base, and applyBaseImage derives the shown one from it whenever a tint changes. Sizes scale
 * with the view's width, so layout and drawing work out radius and inset from the current bounds.
 */
#include "launcher/KPActionIconView.h"

#include "image/GraphicsContext.h"
#include "image/Image.h"
#include "model/KPActionIcon.h"
#include "model/KPCustomActionIcon.h"
#include "runtime/ClassBuilder.h"
#include "ui/ImageView.h"
#include "utilities/UIColorExtended.h"
#include "utilities/UIImageExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPActionIconView)

KPActionIconView::KPActionIconView()
{
    prepare();
}

KPActionIconView::KPActionIconView(Rect frame)
    : View(frame)
{
    prepare();
}

KPActionIconView::~KPActionIconView() = default;

void KPActionIconView::prepare()
{
    // The corners outside the rounded shape must let the content behind show through.
    setOpaque(false);
    setClipsToBounds(true);
    m_imageView = make<ImageView>();
    m_imageView->setClipsToBounds(true);
    m_imageView->setContentMode(ContentMode::ScaleAspectFit);
    addSubview(m_imageView);
    m_defaultForegroundColor = Color::create(0, 0, 0, 1);
    setBackgroundColor(Color::create(0, 0, 0, 0));
}

bool KPActionIconView::showsGlyph() const
{
    return m_actionIcon && m_actionIcon->type() == KPActionIconTypeGlyph;
}

double KPActionIconView::cornerRadius() const
{
    // The radius is stated for the default size, so a view half that wide gets half the radius.
    return bounds().size.width * m_radius / ACTION_ICON_DEFAULT_SIZE;
}

void KPActionIconView::setActionIcon(RefPtr<KPActionIcon> icon)
{
    if (!icon) {
        m_actionIcon = nullptr;
        m_baseImage = nullptr;
        m_imageView->setImage(nullptr);
        m_gradientColor = nullptr;
        setNeedsLayout();
        setNeedsDisplay();
        return;
    }
    // reset() also drops the current icon, so it has to run before the new one is stored. The icon
    // must in turn be stored before setImage, because tinting and rounding depend on its type.
    reset();
    m_actionIcon = std::move(icon);
    switch (m_actionIcon->type()) {
    case KPActionIconTypeAppIcon:
    case KPActionIconTypeContactPhoto:
    case KPActionIconTypePhoto:
        setFit(true);
        setImage(m_actionIcon->icon());
        break;
    case KPActionIconTypeGlyph:
        setFit(true);
        // The tint is set before the image so that applyBaseImage already finds it.
        m_foregroundColor = m_actionIcon->foregroundColor();
        setImage(m_actionIcon->icon());
        m_gradientColor = m_actionIcon->backgroundColor();
        if (auto* custom = dynamic_cast<KPCustomActionIcon*>(m_actionIcon.get()))
            m_flat = custom->flat();
        break;
    default:
        break;
    }
    setNeedsLayout();
    setNeedsDisplay();
}

void KPActionIconView::setImage(RefPtr<Image> image)
{
    m_baseImage = std::move(image);
    applyBaseImage();
}

void KPActionIconView::applyBaseImage()
{
    // Starting from the base each time keeps one tint or rounding from being laid over another.
    RefPtr<Image> image = m_baseImage;
    RefPtr<Color> tint = m_foregroundColor;
    // A glyph is always tinted: with its own colour, else the default one, else black. Other
    // images are tinted only when a foreground colour is set.
    if (showsGlyph() && !tint)
        tint = m_defaultForegroundColor ? m_defaultForegroundColor : Color::create(0, 0, 0, 1);
    if (image && tint)
        image = UIImageExtended::imageWithTintColor(*image, *tint);
    // The radius follows the image's own width, not the view's, because the image is scaled
    // afterwards. An image twice the default width gets twice the radius and looks the same once
    // fitted. An image set without an icon keeps its square corners.
    if (image && m_actionIcon && !showsGlyph())
        image = UIImageExtended::roundedImage(*image, static_cast<float>(image->size().width * m_radius / ACTION_ICON_DEFAULT_SIZE));
    m_imageView->setImage(image);
}

RefPtr<Image> KPActionIconView::shownImage() const
{
    return m_imageView->image();
}

void KPActionIconView::reset()
{
    m_baseImage = nullptr;
    m_imageView->setImage(nullptr);
    m_imageScale = 1;
    setBackgroundColor(Color::create(0, 0, 0, 0));
    m_foregroundColor = nullptr;
    setPressed(false);
    m_actionIcon = nullptr;
    m_gradientColor = nullptr;
    setNeedsDisplay();
}

void KPActionIconView::setFit(bool fit)
{
    m_fit = fit;
    m_imageView->setContentMode(fit ? ContentMode::ScaleAspectFit : ContentMode::Center);
}

void KPActionIconView::setRadius(double radius)
{
    if (radius != m_radius) {
        m_radius = radius;
        setNeedsDisplay();
    }
    if (m_overlay)
        m_overlay->setCornerRadius(cornerRadius());
}

void KPActionIconView::setForegroundColor(RefPtr<Color> color)
{
    m_foregroundColor = std::move(color);
    // Without a base image there is nothing to tint yet; the colour is used by the next setImage.
    if (m_baseImage)
        applyBaseImage();
}

void KPActionIconView::setGradientColor(RefPtr<Color> color)
{
    m_gradientColor = std::move(color);
    setNeedsDisplay();
}

void KPActionIconView::setFlat(bool flat)
{
    if (flat == m_flat)
        return;
    m_flat = flat;
    setNeedsDisplay();
}

void KPActionIconView::setImageScale(double scale)
{
    m_imageScale = scale;
    if (m_baseImage)
        applyBaseImage();
}

void KPActionIconView::setPressed(bool pressed)
{
    if (pressed == m_pressed)
        return;
    m_pressed = pressed;
    // The overlay is made on the first press and only hidden or shown after that. Being added
    // after the image view, it darkens the picture as well as the background.
    if (pressed && !m_overlay) {
        m_overlay = make<View>();
        m_overlay->setBackgroundColor(Color::create(0, 0, 0, 0.2));
        m_overlay->setUserInteractionEnabled(false);
        m_overlay->setFrame(bounds());
        m_overlay->setCornerRadius(cornerRadius());
        addSubview(m_overlay);
    }
    if (m_overlay)
        m_overlay->setHidden(!pressed);
}

void KPActionIconView::layoutSubviews()
{
    Rect area = bounds();
    if (showsGlyph()) {
        // The glyph keeps a margin of 12 at the default width and 6 at half of it. The margin
        // comes from the width on all four sides.
        double inset = area.size.width * 12 / ACTION_ICON_DEFAULT_SIZE;
        area = { { area.origin.x + inset, area.origin.y + inset }, { area.size.width - 2 * inset, area.size.height - 2 * inset } };
    }
    m_imageView->setFrame(area);
    if (m_overlay) {
        // The overlay covers the whole bounds, not the inset glyph area, so the coloured square
        // darkens too.
        m_overlay->setFrame(bounds());
        m_overlay->setCornerRadius(cornerRadius());
    }
}

void KPActionIconView::drawRect(GraphicsContext& context, Rect)
{
    // Only glyphs have a painted background; for other icons the image is everything.
    if (!showsGlyph() || !m_gradientColor)
        return;
    Rect area = bounds();
    double radius = cornerRadius();
    if (m_flat) {
        context.setFillColor(*m_gradientColor);
        context.fillRoundedRect(area, radius);
        return;
    }
    RefPtr<Color> top = UIColorExtended::lighter(*m_gradientColor, static_cast<float>(ACTION_ICON_GRADIENT_RATIO));
    // The gradient itself has no shape, so the clip gives it round corners. Saving and restoring
    // the state keeps that clip from affecting later drawing.
    context.saveState();
    context.clipToRoundedRect(area, radius);
    double middle = area.origin.x + area.size.width / 2;
    // Both ends share one x, which makes the gradient vertical. If no lighter shade comes back,
    // both stops use the same colour and the fill is even.
    context.drawLinearGradient({ middle, area.origin.y }, { middle, area.origin.y + area.size.height },
        { { 0, top ? top : m_gradientColor }, { 1, m_gradientColor } });
    context.restoreState();
}
