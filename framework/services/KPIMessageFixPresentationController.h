#pragma once

#include "ui/PresentationController.h"

// Keeps a screen presented inside the Messages extension clear of the Messages app's bars: 44 points
// off the bottom, and on a tablet 86 more off the top when the container is as tall as the screen.
class KPIMessageFixPresentationController final : public Orvex::PresentationController {
    ORVEX_OBJECT(KPIMessageFixPresentationController, Orvex::PresentationController)
public:
    static constexpr double bottomBarHeight = 44;
    static constexpr double tabletTopBarHeight = 86;

    KPIMessageFixPresentationController(
        Orvex::RefPtr<Orvex::ViewController> presented, Orvex::RefPtr<Orvex::ViewController> presenting);

    // The platform's frame for the presented view, shortened by the bars.
    static Orvex::Rect frameOfPresentedViewInContainerView(
        Orvex::Rect platformFrame, bool isTablet, double mainScreenHeight);
    // The presented view's frame after the container's layout.
    static Orvex::Rect presentedViewFrame(Orvex::Rect containerBounds, bool isTablet, double mainScreenHeight);

    // On the current device.
    Orvex::Rect frameOfPresentedViewInContainerView(Orvex::Rect containerBounds) const override;
    // Places the presented controller's view in a container of those bounds.
    void containerViewDidLayoutSubviews(Orvex::Rect containerBounds) override;
};
