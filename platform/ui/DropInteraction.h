#pragma once

#include "runtime/WeakPtr.h"
#include "ui/ItemProvider.h"
#include "ui/View.h"
#include <vector>

namespace Orvex {

class DropInteraction;

// What a drop proposes to do with the items ("UIDropOperation").
enum class DropOperation : uint8_t { Cancel = 0, Forbidden = 1, Copy = 2, Move = 3 };

// Items dragged over a view and let go there ("UIDropSession"): one item provider per dragged item, in
// the order they were dragged, and the point where the pointer is.
class DropSession final : public Object {
    ORVEX_OBJECT(DropSession, Object)
public:
    DropSession(std::vector<RefPtr<ItemProvider>>, Point locationInWindow);

    const std::vector<RefPtr<ItemProvider>>& items() const { return m_items; }
    // The pointer's place in the view's coordinates (the window's for none).
    Point locationInView(const View*) const;
    // Whether some item holds one of the types or a type conforming to one.
    bool hasItemsConformingToTypeIdentifiers(const std::vector<String>&) const;

private:
    std::vector<RefPtr<ItemProvider>> m_items;
    Point m_location;
};

// What a view's drop interaction asks and tells ("UIDropInteractionDelegate"); the optional methods
// have the platform's defaults.
class DropInteractionDelegate {
public:
    virtual ~DropInteractionDelegate() = default;
    virtual bool dropInteractionCanHandleSession(DropInteraction&, DropSession&) { return true; }
    virtual void dropInteractionSessionDidEnter(DropInteraction&, DropSession&) { }
    // What would happen if the items were let go now.
    virtual DropOperation dropInteractionSessionDidUpdate(DropInteraction&, DropSession&) { return DropOperation::Cancel; }
    virtual void dropInteractionSessionDidExit(DropInteraction&, DropSession&) { }
    // The items were let go over the view and the last update proposed a copy or a move.
    virtual void dropInteractionPerformDrop(DropInteraction&, DropSession&) = 0;
    virtual void dropInteractionSessionDidEnd(DropInteraction&, DropSession&) { }
};

// Lets a view take items dropped on it ("UIDropInteraction"). The window hands a drop to the innermost
// view under the pointer that has an interaction whose delegate can handle the session; that delegate
// decides with its update whether the drop happens. The delegate is not owned; the view is held weakly.
class DropInteraction final : public Object {
    ORVEX_OBJECT(DropInteraction, Object)
public:
    explicit DropInteraction(DropInteractionDelegate*);

    DropInteractionDelegate* delegate() const { return m_delegate; }
    void setDelegate(DropInteractionDelegate* delegate) { m_delegate = delegate; }
    RefPtr<View> view() const { return m_view.strongRef(); }
    void setView(View* view) { m_view = view; }

    // What the window does when items are let go over the view: asks, proposes and performs. Answers
    // the operation the delegate proposed (Cancel when it cannot handle the session).
    DropOperation deliver(DropSession&);

private:
    DropInteractionDelegate* m_delegate { nullptr };
    WeakPtr<View> m_view;
};

} // namespace Orvex
