#pragma once

#include "runtime/WeakPtr.h"
#include "ui/ViewController.h"
#include <optional>

namespace Orvex {

class BarButtonItem;
class PopoverPresentationController;

// What a popover asks and tells ("UIPopoverPresentationControllerDelegate"); every method is optional.
class PopoverPresentationControllerDelegate {
public:
    virtual ~PopoverPresentationControllerDelegate() = default;
    // The style a popover takes where there is no room for one (a phone): nothing for full screen,
    // `None` to stay a popover.
    virtual std::optional<ModalPresentationStyle> adaptivePresentationStyleForPresentationController(
        PopoverPresentationController&)
    {
        return std::nullopt;
    }
    // The popover is about to be shown: the last moment to set its anchor.
    virtual void prepareForPopoverPresentation(PopoverPresentationController&) { }
    virtual bool popoverPresentationControllerShouldDismissPopover(PopoverPresentationController&) { return true; }
    // A tap outside the popover dismissed it (not told for dismissals in code).
    virtual void popoverPresentationControllerDidDismissPopover(PopoverPresentationController&) { }
};

// Where a popover points ("UIPopoverPresentationController"): a rectangle of a view or a bar button
// item. The popover takes the presented controller's preferred content size next to its anchor, below
// it when there is room and above otherwise, within the window. The source view and the delegate are
// not owned.
class PopoverPresentationController final : public Object {
    ORVEX_OBJECT(PopoverPresentationController, Object)
public:
    // The platform's bits ("UIPopoverArrowDirection").
    enum ArrowDirection : uint8_t { Up = 1, Down = 2, Left = 4, Right = 8, Any = 15 };

    explicit PopoverPresentationController(ViewController& presented);
    ~PopoverPresentationController() override;

    RefPtr<View> sourceView() const { return m_sourceView.strongRef(); }
    void setSourceView(View* view) { m_sourceView = view; }
    Rect sourceRect() const { return m_sourceRect; }
    void setSourceRect(Rect rect) { m_sourceRect = rect; }
    RefPtr<BarButtonItem> barButtonItem() const;
    void setBarButtonItem(RefPtr<BarButtonItem>);
    uint8_t permittedArrowDirections() const { return m_arrowDirections; }
    void setPermittedArrowDirections(uint8_t directions) { m_arrowDirections = directions; }
    PopoverPresentationControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(PopoverPresentationControllerDelegate* delegate) { m_delegate = delegate; }

    // Whether it shows as a popover here, rather than adapted to full screen.
    bool showsAsPopover() const;
    // The presented view's frame in a window of these bounds.
    Rect frameInWindowBounds(Rect) const;
    // A tap outside the popover: dismisses it when the delegate agrees, and tells the delegate.
    void dismissFromOutsideTap();

private:
    Rect anchorInWindow() const;

    WeakPtr<ViewController> m_presented;
    WeakPtr<View> m_sourceView;
    Rect m_sourceRect;
    RefPtr<BarButtonItem> m_barButtonItem;
    uint8_t m_arrowDirections { Any };
    PopoverPresentationControllerDelegate* m_delegate { nullptr };
};

} // namespace Orvex
