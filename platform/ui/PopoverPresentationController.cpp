/*
 * Decides whether a presentation shows as a popover, places it beside its anchor and handles taps
 * outside it. The presented controller and the source view are held weakly, so each use takes a
 * strong reference first and copes with their being gone.
 */
#include "ui/PopoverPresentationController.h"

#include "runtime/ClassBuilder.h"
#include "ui/BarButtonItem.h"
#include "ui/DeviceProfile.h"
#include <algorithm>

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(PopoverPresentationController, "UIPopoverPresentationController")

namespace {

// Kept between a popover and the window's edges, and its size when the screen prefers none.
constexpr double margin = 10;
constexpr Size defaultSize { 320, 480 };

} // namespace

PopoverPresentationController::PopoverPresentationController(ViewController& presented) : m_presented(&presented)
{
}

PopoverPresentationController::~PopoverPresentationController() = default;

RefPtr<BarButtonItem> PopoverPresentationController::barButtonItem() const
{
    return m_barButtonItem;
}

void PopoverPresentationController::setBarButtonItem(RefPtr<BarButtonItem> item)
{
    m_barButtonItem = std::move(item);
}

bool PopoverPresentationController::showsAsPopover() const
{
    if (DeviceProfile::current().idiom == UserInterfaceIdiom::Pad)
        return true;
    auto* self = const_cast<PopoverPresentationController*>(this);
    auto adapted = m_delegate ? m_delegate->adaptivePresentationStyleForPresentationController(*self) : std::nullopt;
    // Without a delegate, or when it names no style, `adapted` is empty and equals neither, so the
    // answer is false.
    return adapted == ModalPresentationStyle::None || adapted == ModalPresentationStyle::Popover;
}

Rect PopoverPresentationController::anchorInWindow() const
{
    // A bar button item takes precedence; the source view serves when the item has no view on
    // show.
    if (m_barButtonItem) {
        if (RefPtr<View> shown = m_barButtonItem->shownView())
            return shown->convertRectToView(shown->bounds(), nullptr);
    }
    if (RefPtr<View> source = m_sourceView.strongRef())
        return source->convertRectToView(m_sourceRect, nullptr);
    return {};
}

Rect PopoverPresentationController::frameInWindowBounds(Rect bounds) const
{
    RefPtr<ViewController> presented = m_presented.strongRef();
    Size size = presented ? presented->preferredContentSize() : Size {};
    // One missing dimension replaces both: 300 × 0 becomes 320 × 480.
    if (size.width <= 0 || size.height <= 0)
        size = defaultSize;
    size = { std::min(size.width, bounds.size.width - 2 * margin), std::min(size.height, bounds.size.height - 2 * margin) };
    Rect anchor = anchorInWindow();
    // In a window 800 high, an anchor from 600 to 640 leaves 150 below. A popover 300 high does
    // not fit there and goes above, at y = 300.
    double below = bounds.origin.y + bounds.size.height - margin - (anchor.origin.y + anchor.size.height);
    double y = below >= size.height ? anchor.origin.y + anchor.size.height
                                    : std::max(bounds.origin.y + margin, anchor.origin.y - size.height);
    double x = anchor.origin.x + anchor.size.width / 2 - size.width / 2;
    // The size was limited to the window less both margins, so the upper bound is not below the
    // lower one, as `std::clamp` requires.
    x = std::clamp(x, bounds.origin.x + margin, bounds.origin.x + bounds.size.width - margin - size.width);
    return { { x, y }, size };
}

void PopoverPresentationController::dismissFromOutsideTap()
{
    RefPtr<ViewController> presented = m_presented.strongRef();
    if (!presented)
        return;
    // The delegate or the dismissal may drop the last reference to this object, which is still
    // used afterwards.
    RefPtr<PopoverPresentationController> protect(this);
    if (m_delegate && !m_delegate->popoverPresentationControllerShouldDismissPopover(*this))
        return;
    presented->dismissViewController(true);
    if (m_delegate)
        m_delegate->popoverPresentationControllerDidDismissPopover(*this);
}

} // namespace Orvex
