#pragma once

#include "loop/Timer.h"
#include "runtime/WeakPtr.h"
#include "ui/View.h"

class KPRadialMenu;

// A white ring that grows from the menu's corner and fades while the menu is open temporarily: added to
// such a menu it grows by a point and fades by a hundredth every 10 ms until it is 200 points or gone.
// Takes no touches. Main thread only.
class KPRadialMenuTemporarilyModeAnimationView final : public Orvex::View {
    ORVEX_OBJECT(KPRadialMenuTemporarilyModeAnimationView, Orvex::View)
public:
    KPRadialMenuTemporarilyModeAnimationView();
    ~KPRadialMenuTemporarilyModeAnimationView() override;

    int32_t radius() const { return m_radius; }
    double ringAlpha() const { return m_ringAlpha; }
    bool isAnimating() const { return m_timer.isValid(); }
    // One step of the animation.
    void tick();

protected:
    void didMoveToSuperview() override;
    void drawRect(Orvex::GraphicsContext&, Orvex::Rect) override;

private:
    Orvex::WeakPtr<KPRadialMenu> m_menu;
    Orvex::Timer m_timer;
    int32_t m_radius { 10 };
    double m_ringAlpha { 0.9 };
};
