/*
 * Builds a presentation controller from two strong references but stores weak ones, so keeping
 * either controller alive is left to others.
 */
#include "ui/PresentationController.h"

#include "runtime/ClassBuilder.h"

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(PresentationController, "UIPresentationController")

PresentationController::PresentationController(RefPtr<ViewController> presented, RefPtr<ViewController> presenting)
    : m_presented(presented.get())
    , m_presenting(presenting.get())
{
}

PresentationController::~PresentationController() = default;

} // namespace Orvex
