/*
 * Draws a ring around the bottom corner of the radial menu it is added to and moves it with a
 * repeating timer on the main run loop. didMoveToSuperview() starts the timer only if the menu is
 * already open temporarily, tick() changes radius and alpha, and drawRect() paints them.
 */
#include "launcher/KPRadialMenuTemporarilyModeAnimationView.h"

#include "image/GraphicsContext.h"
#include "launcher/KPRadialMenu.h"
#include "loop/RunLoop.h"
#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPRadialMenuTemporarilyModeAnimationView)

KPRadialMenuTemporarilyModeAnimationView::KPRadialMenuTemporarilyModeAnimationView()
{
    setOpaque(false);
    setBackgroundColor(Color::create(0, 0, 0, 0));
    setUserInteractionEnabled(false);
}

KPRadialMenuTemporarilyModeAnimationView::~KPRadialMenuTemporarilyModeAnimationView() = default;

void KPRadialMenuTemporarilyModeAnimationView::didMoveToSuperview()
{
    RefPtr<View> above = superview();
    if (!above) {
        m_timer.invalidate();
        m_menu = nullptr;
        return;
    }
    auto* menu = dynamic_cast<KPRadialMenu*>(above.get());
    m_menu = menu;
    if (!menu || !menu->expandedTemporarily())
        return;
    // The timer's block holds the view weakly, so a running animation does not keep a discarded
    // view alive.
    WeakPtr<KPRadialMenuTemporarilyModeAnimationView> weakSelf(this);
    m_timer = RunLoop::main().scheduleTimer(RunLoop::Seconds(0.01), true, [weakSelf] {
        if (auto self = weakSelf.strongRef())
            self->tick();
    });
}

void KPRadialMenuTemporarilyModeAnimationView::tick()
{
    // Alpha falls from 0.9 by 0.01 a step, so it runs out after about 90 steps, with m_radius near
    // 100.
    if (m_radius <= 200 && m_ringAlpha > 0) {
        m_radius += 1;
        m_ringAlpha -= 0.01;
    } else {
        // Radius 0 makes drawRect() return early, so the last redraw clears the ring.
        m_timer.invalidate();
        m_radius = 0;
    }
    setNeedsDisplay();
}

void KPRadialMenuTemporarilyModeAnimationView::drawRect(GraphicsContext& context, Rect)
{
    RefPtr<KPRadialMenu> menu = m_menu.strongRef();
    if (!menu || !menu->expandedTemporarily() || m_radius < 1)
        return;
    double r = m_radius;
    Size size = bounds().size;
    // The box is 4r wide and starts 2r before the corner, which centres the ring there with radius
    // 2r: m_radius 10 draws 20 points.
    double x = menu->leftAligned() ? -2 * r : size.width - 2 * r;
    context.setStrokeColor(*Color::create(1, 1, 1, m_ringAlpha));
    context.setLineWidth(4);
    context.beginPath();
    context.addEllipse({ { x, size.height - 2 * r }, { 4 * r, 4 * r } });
    context.strokePath();
}
