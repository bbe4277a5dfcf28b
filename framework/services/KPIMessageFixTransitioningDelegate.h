#pragma once

#include "runtime/Object.h"

namespace Orvex {
class ViewController;
}

class KPIMessageFixPresentationController;

// Hands the Messages extension's screens their presentation controller.
class KPIMessageFixTransitioningDelegate final : public Orvex::Object {
    ORVEX_OBJECT(KPIMessageFixTransitioningDelegate, Orvex::Object)
public:
    KPIMessageFixTransitioningDelegate() = default;

    Orvex::RefPtr<KPIMessageFixPresentationController> presentationControllerForPresentedViewController(
        Orvex::RefPtr<Orvex::ViewController> presented, Orvex::RefPtr<Orvex::ViewController> presenting,
        Orvex::RefPtr<Orvex::ViewController> source) const;
};
