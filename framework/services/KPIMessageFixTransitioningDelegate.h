/*
 * Declares a transitioning delegate whose one override supplies the presentation controller for a
 * screen. It has no fields, so an answer depends only on the controllers passed in, and one
 * instance can serve several screens.
 */
#pragma once

#include "runtime/Object.h"
#include "ui/PresentationController.h"

// Hands the Messages extension's screens their presentation controller.
class KPIMessageFixTransitioningDelegate final : public Orvex::Object, public Orvex::ViewControllerTransitioningDelegate {
    ORVEX_OBJECT(KPIMessageFixTransitioningDelegate, Orvex::Object)
public:
    KPIMessageFixTransitioningDelegate() = default;

    Orvex::RefPtr<Orvex::PresentationController> presentationControllerForPresentedViewController(
        Orvex::RefPtr<Orvex::ViewController> presented, Orvex::RefPtr<Orvex::ViewController> presenting,
        Orvex::RefPtr<Orvex::ViewController> source) const override;
};
