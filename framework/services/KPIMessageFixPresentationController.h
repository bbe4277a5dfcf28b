#pragma once

#include "runtime/Color.h"
#include "runtime/Object.h"
#include "runtime/WeakPtr.h"

namespace Orvex {
class ViewController;
}

// Keeps a screen presented inside the Messages extension clear of the Messages app's bars: 44 points
// off the bottom, and on a tablet 86 more off the top when the container is as tall as the screen.
class KPIMessageFixPresentationController final : public Orvex::Object {
    ORVEX_OBJECT(KPIMessageFixPresentationController, Orvex::Object)
public:
    static constexpr double bottomBarHeight = 44;
    static constexpr double tabletTopBarHeight = 86;

    KPIMessageFixPresentationController(
        Orvex::RefPtr<Orvex::ViewController> presented, Orvex::RefPtr<Orvex::ViewController> presenting);

    Orvex::RefPtr<Orvex::ViewController> presentedViewController() const { return m_presented.strongRef(); }
    Orvex::RefPtr<Orvex::ViewController> presentingViewController() const { return m_presenting.strongRef(); }

    // The platform's frame for the presented view, shortened by the bars.
    static Orvex::Rect frameOfPresentedViewInContainerView(
        Orvex::Rect platformFrame, bool isTablet, double mainScreenHeight);
    // The presented view's frame after the container's layout.
    static Orvex::Rect presentedViewFrame(Orvex::Rect containerBounds, bool isTablet, double mainScreenHeight);
    // Places the presented controller's view in a container of those bounds.
    void containerViewDidLayoutSubviews(Orvex::Rect containerBounds) const;
    bool shouldPresentInFullscreen() const { return true; }

private:
    Orvex::WeakPtr<Orvex::ViewController> m_presented;
    Orvex::WeakPtr<Orvex::ViewController> m_presenting;
};
