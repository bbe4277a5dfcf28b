/*
 * Draws a centred card over a host view and places an indicator, two texts and a button in it.
 * `bezelRect` sizes the card from the mode, the texts and the button; `progressRect`,
 * `layoutSubviews` and `drawRect` start from that rectangle, so the child views and the drawn card
 * agree. Showing and hiding share a generation counter: `show` and `hide` raise it, and a delayed
 * callback acts only if it has not moved since the callback was posted.
 */
#include "ui/ProgressOverlay.h"

#include "image/GraphicsContext.h"
#include "loop/RunLoop.h"
#include "runtime/ClassBuilder.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/Appearance.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include <algorithm>
#include <cmath>
#include <numbers>

namespace Orvex {

ORVEX_DEFINE_CLASS(ProgressOverlay)

namespace {

constexpr double overlayIndicatorSide = 37;
constexpr double overlayPadding = 20;
constexpr double overlaySpacing = 4;
constexpr double overlayMinimumBezelSide = 100;

} // namespace

ProgressOverlay::ProgressOverlay()
    : m_label(make<Label>())
    , m_detailsLabel(make<Label>())
    , m_button(make<Button>())
{
    m_label->setFont(Font::named("System-Bold", 16));
    m_label->setTextAlignment(TextAlignment::Center);
    m_detailsLabel->setFont(Font::named("System-Bold", 12));
    m_detailsLabel->setTextAlignment(TextAlignment::Center);
    m_detailsLabel->setNumberOfLines(0);
    m_button->setTitle("Cancel");
    m_button->setHidden(true);
    addSubview(m_label);
    addSubview(m_detailsLabel);
    addSubview(m_button);
    // Starts hidden, so that `create` can add the overlay to its host without anything appearing
    // before `show`.
    setHidden(true);
}

ProgressOverlay::~ProgressOverlay() = default;

RefPtr<ProgressOverlay> ProgressOverlay::create(View& host)
{
    auto overlay = make<ProgressOverlay>();
    overlay->setFrame(host.bounds());
    host.addSubview(overlay);
    return overlay;
}

RefPtr<ProgressOverlay> ProgressOverlay::showOnView(View& host, bool animated)
{
    auto overlay = create(host);
    overlay->show(animated);
    return overlay;
}

void ProgressOverlay::setMode(Mode mode)
{
    m_mode = mode;
    // The mode affects both steps: layout moves the texts and adds or removes the custom view,
    // drawing picks the indicator.
    setNeedsLayout();
    setNeedsDisplay();
}

void ProgressOverlay::setProgress(double progress)
{
    // Keeps the ring in `drawRect` between nothing and one full turn.
    m_progress = std::clamp(progress, 0.0, 1.0);
    setNeedsDisplay();
}

bool ProgressOverlay::isDark() const
{
    if (m_style == Style::System)
        return Appearance::currentInterfaceStyle() == InterfaceStyle::Dark;
    return m_style == Style::Dark;
}

RefPtr<Color> ProgressOverlay::contentColor() const
{
    // An explicit colour wins over the style; without one, the content is 70 % white on a dark
    // card or 70 % black on a light one.
    if (m_contentColor)
        return m_contentColor;
    return isDark() ? Color::create(1, 1, 1, 0.7) : Color::create(0, 0, 0, 0.7);
}

void ProgressOverlay::setContentColor(RefPtr<Color> color)
{
    m_contentColor = std::move(color);
    // The labels get their colour in `layoutSubviews` and the indicator gets it in `drawRect`, so
    // a new colour needs both.
    setNeedsLayout();
    setNeedsDisplay();
}

void ProgressOverlay::setCustomView(RefPtr<View> view)
{
    // The old view leaves at once; the new one is added by the next layout, and only in
    // `CustomView` mode.
    if (m_customView)
        m_customView->removeFromSuperview();
    m_customView = std::move(view);
    setNeedsLayout();
}

void ProgressOverlay::show(bool)
{
    // Raising the generation also outdates a delayed hide posted before this show, so it cannot
    // close the overlay that was just asked for again.
    uint64_t generation = ++m_generation;
    m_isFinished = false;
    if (m_graceTime <= 0) {
        setHidden(false);
        return;
    }
    // The posted callback holds a reference, so the overlay still exists when the grace time ends,
    // even if its host has dropped it.
    RefPtr<ProgressOverlay> protect(this);
    RunLoop::main().postAfter(RunLoop::Seconds(m_graceTime), [protect, generation] {
        if (protect->m_generation == generation && !protect->m_isFinished)
            protect->setHidden(false);
    });
}

void ProgressOverlay::hide(bool)
{
    ++m_generation;
    m_isFinished = true;
    setHidden(true);
    // `completion` or the removal from the host may drop the last other reference; this one keeps
    // the members valid to the end of the method.
    RefPtr<ProgressOverlay> protect(this);
    if (completion)
        completion(*this);
    if (m_removeOnHide)
        removeFromSuperview();
}

void ProgressOverlay::hideAfterDelay(bool animated, double seconds)
{
    // The generation is read, not raised: a show or hide in the meantime cancels this hide. Of two
    // delayed hides, the first to fire raises the counter in `hide` and so outdates the second.
    uint64_t generation = m_generation;
    RefPtr<ProgressOverlay> protect(this);
    RunLoop::main().postAfter(RunLoop::Seconds(seconds), [protect, generation, animated] {
        if (protect->m_generation == generation)
            protect->hide(animated);
    });
}

Rect ProgressOverlay::bezelRect() const
{
    double width = overlayMinimumBezelSide;
    // Height grows from the top padding downwards in the order `layoutSubviews` places things. A
    // 37-point indicator and a 20-point title give 20 + 37 + 4 + 20 + 20 = 101; the indicator
    // alone gives 77 and is raised to 100.
    double height = overlayPadding;
    bool indicator = m_mode != Mode::Text;
    Size indicatorSize { overlayIndicatorSide, overlayIndicatorSide };
    if (m_mode == Mode::CustomView)
        indicatorSize = m_customView ? m_customView->frame().size : Size {};
    if (indicator) {
        width = std::max(width, indicatorSize.width + 2 * overlayPadding);
        height += indicatorSize.height;
    }
    // Leaves 20 points free on both sides of the widest card. In a 320-point overlay the card's
    // texts can widen it to 280, and they are measured within 240.
    double maximum = std::max(0.0, bounds().size.width - 40);
    for (Label* label : { m_label.get(), m_detailsLabel.get() }) {
        if (label->text().isEmpty())
            continue;
        Size size = label->sizeThatFits({ maximum - 2 * overlayPadding, 0 });
        width = std::max(width, std::min(maximum, size.width + 2 * overlayPadding));
        height += overlaySpacing + size.height;
    }
    if (!m_button->isHidden())
        height += overlaySpacing + m_button->sizeThatFits({}).height;
    height = std::max(height + overlayPadding, overlayMinimumBezelSide);
    return { { (bounds().size.width - width) / 2, (bounds().size.height - height) / 2 }, { width, height } };
}

Rect ProgressOverlay::progressRect() const
{
    Rect bezel = bezelRect();
    if (m_mode == Mode::Text)
        return {};
    Size size { overlayIndicatorSide, overlayIndicatorSide };
    if (m_mode == Mode::CustomView)
        size = m_customView ? m_customView->frame().size : Size {};
    return { { bezel.origin.x + (bezel.size.width - size.width) / 2, bezel.origin.y + overlayPadding }, size };
}

void ProgressOverlay::layoutSubviews()
{
    Rect bezel = bezelRect();
    Rect indicator = progressRect();
    // `y` is the bottom of what has been placed so far. Text mode has no indicator, and its empty
    // rectangle would put the texts at the overlay's origin, so it starts below the card's
    // padding.
    double y = m_mode == Mode::Text ? bezel.origin.y + overlayPadding : indicator.origin.y + indicator.size.height;
    if (m_customView) {
        if (m_mode == Mode::CustomView) {
            m_customView->setFrame(indicator);
            if (m_customView->superview().get() != this)
                addSubview(m_customView);
        } else {
            m_customView->removeFromSuperview();
        }
    }
    RefPtr<Color> color = contentColor();
    double width = bezel.size.width - 2 * overlayPadding;
    for (Label* label : { m_label.get(), m_detailsLabel.get() }) {
        label->setTextColor(color);
        if (label->text().isEmpty()) {
            // An empty text gets no area and leaves `y` alone, as `bezelRect` counted neither
            // height nor spacing for it.
            label->setFrame({});
            continue;
        }
        Size size = label->sizeThatFits({ width, 0 });
        label->setFrame({ { bezel.origin.x + overlayPadding, y + overlaySpacing }, { width, size.height } });
        y += overlaySpacing + size.height;
    }
    if (!m_button->isHidden()) {
        Size size = m_button->sizeThatFits({});
        m_button->setFrame({ { bezel.origin.x + (bezel.size.width - size.width) / 2, y + overlaySpacing }, size });
    }
}

void ProgressOverlay::drawRect(GraphicsContext& context, Rect)
{
    Rect bezel = bezelRect();
    context.setFillColor(*(isDark() ? Color::create(0.1, 0.1, 0.1, 0.9) : Color::create(0.9, 0.9, 0.9, 0.9)));
    context.fillRoundedRect(bezel, 5);
    Rect indicator = progressRect();
    RefPtr<Color> color = contentColor();
    Point centre { indicator.origin.x + indicator.size.width / 2, indicator.origin.y + indicator.size.height / 2 };
    double radius = overlayIndicatorSide / 2 - 2;
    switch (m_mode) {
    case Mode::Indeterminate:
        ActivityIndicatorView::drawSpokes(context, centre, radius, 3, *color);
        break;
    case Mode::Determinate:
    case Mode::DeterminateHorizontalBar:
    case Mode::AnnularDeterminate: {
        context.setLineWidth(2);
        // The whole circle is drawn first as a faint track in the content colour; the filled part
        // goes over it.
        context.setStrokeColor(*Color::create(color->red(), color->green(), color->blue(), 0.1));
        context.beginPath();
        context.addEllipse({ { centre.x - radius, centre.y - radius }, { 2 * radius, 2 * radius } });
        context.strokePath();
        if (m_progress <= 0)
            break;
        // The filled part of the ring, clockwise from the top.
        context.setStrokeColor(*color);
        context.beginPath();
        // The arc is made of straight pieces, 64 for a full turn: half progress takes 32, and very
        // small values still get two.
        int steps = std::max(2, static_cast<int>(64 * m_progress));
        for (int step = 0; step <= steps; ++step) {
            // Starts at -π/2, the top of the ring. At progress 0.25 the last step reaches angle 0,
            // the rightmost point.
            double angle = -std::numbers::pi / 2 + 2 * std::numbers::pi * m_progress * step / steps;
            Point point { centre.x + std::cos(angle) * radius, centre.y + std::sin(angle) * radius };
            if (step == 0)
                context.moveTo(point);
            else
                context.lineTo(point);
        }
        context.strokePath();
        break;
    }
    case Mode::CustomView:
    case Mode::Text:
        break;
    }
}

} // namespace Orvex
