#pragma once

#include "runtime/WeakPtr.h"
#include "ui/DropInteraction.h"

class KPAction;
class KPActionsView;
class KPDroppedItems;

// Outside items dragged over a launcher grid: an action that accepts them is highlighted as the target,
// anything else forbids the drop, and items let go over the target run it with their values as "$current"
// and "action_in" (through the grid delegate's `scheduleActionToPerform`). Items that could not be read
// are shown in an alert; the others still run the action.
class KPActionsViewDropTarget final : public Orvex::Object, public Orvex::DropInteractionDelegate {
    ORVEX_OBJECT(KPActionsViewDropTarget, Orvex::Object)
public:
    explicit KPActionsViewDropTarget(KPActionsView&);
    // A drop target with its interaction, added to the grid.
    static Orvex::RefPtr<KPActionsViewDropTarget> install(KPActionsView&);

    const Orvex::RefPtr<KPAction>& dropTargetAction() const { return m_target; }
    void setDropTargetAction(Orvex::RefPtr<KPAction>);

    bool dropInteractionCanHandleSession(Orvex::DropInteraction&, Orvex::DropSession&) override { return true; }
    void dropInteractionSessionDidEnter(Orvex::DropInteraction&, Orvex::DropSession&) override;
    Orvex::DropOperation dropInteractionSessionDidUpdate(Orvex::DropInteraction&, Orvex::DropSession&) override;
    void dropInteractionSessionDidExit(Orvex::DropInteraction&, Orvex::DropSession&) override;
    void dropInteractionPerformDrop(Orvex::DropInteraction&, Orvex::DropSession&) override;
    void dropInteractionSessionDidEnd(Orvex::DropInteraction&, Orvex::DropSession&) override;

private:
    void performDropAction(const Orvex::RefPtr<KPAction>&, Orvex::DropSession&);
    void handOn(const Orvex::RefPtr<KPAction>&, const Orvex::RefPtr<KPDroppedItems>&);

    Orvex::WeakPtr<KPActionsView> m_grid;
    Orvex::RefPtr<Orvex::DropInteraction> m_interaction;
    Orvex::RefPtr<KPAction> m_target;
    Orvex::Point m_dropLocation;
};
