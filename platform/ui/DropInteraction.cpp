/*
 * Carries dropped items and their location, and takes a delegate through a whole drop in one call.
 * `deliver` asks whether the session is wanted, then reports enter and update, and the operation
 * returned by the update decides between drop and exit.
 */
#include "ui/DropInteraction.h"

#include "runtime/ClassBuilder.h"
#include "ui/ItemProvider.h"

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(DropSession, "UIDropSession")
ORVEX_DEFINE_CLASS_NAMED(DropInteraction, "UIDropInteraction")

DropSession::DropSession(std::vector<RefPtr<ItemProvider>> items, Point locationInWindow)
    : m_items(std::move(items))
    , m_location(locationInWindow)
{
}

Point DropSession::locationInView(const View* view) const
{
    // The location is kept in window coordinates, which the null source view stands for.
    return view ? view->convertPointFromView(m_location, nullptr) : m_location;
}

bool DropSession::hasItemsConformingToTypeIdentifiers(const std::vector<String>& types) const
{
    // One item matching one type is enough; an empty list on either side gives false.
    for (const auto& item : m_items) {
        for (const auto& type : types) {
            if (item->hasItemConformingToTypeIdentifier(type))
                return true;
        }
    }
    return false;
}

DropInteraction::DropInteraction(DropInteractionDelegate* delegate) : m_delegate(delegate) { }

DropOperation DropInteraction::deliver(DropSession& session)
{
    // Keeps the interaction alive if a delegate call releases it.
    RefPtr<DropInteraction> protect(this);
    DropInteractionDelegate* delegate = m_delegate;
    // A refused session gets no further calls, not even the end.
    if (!delegate || !delegate->dropInteractionCanHandleSession(*this, session))
        return DropOperation::Cancel;
    delegate->dropInteractionSessionDidEnter(*this, session);
    DropOperation operation = delegate->dropInteractionSessionDidUpdate(*this, session);
    // Any other operation counts as leaving without a drop; both ways are followed by the end
    // call.
    if (operation == DropOperation::Copy || operation == DropOperation::Move)
        delegate->dropInteractionPerformDrop(*this, session);
    else
        delegate->dropInteractionSessionDidExit(*this, session);
    delegate->dropInteractionSessionDidEnd(*this, session);
    return operation;
}

} // namespace Orvex
