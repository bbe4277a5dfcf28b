#pragma once

#include "loop/Timer.h"
#include "runtime/WeakPtr.h"
#include "ui/DropInteraction.h"

namespace Orvex {
class Dictionary;
}
class KPAction;
class KPActionBase;
class KPActionsView;
class KPDroppedItems;

// Outside items dragged over a launcher grid: an action that accepts them is highlighted as the target,
// anything else forbids the drop, and items let go over the target run it with their values as "$current"
// and "action_in" (through the grid delegate's `scheduleActionToPerform`). Items that could not be read
// are shown in an alert; the others still run the action. A folder made the target opens after resting
// there a second.
class KPActionsViewDropTarget final : public Orvex::Object, public Orvex::DropInteractionDelegate {
    ORVEX_OBJECT(KPActionsViewDropTarget, Orvex::Object)
public:
    explicit KPActionsViewDropTarget(KPActionsView&);
    // A drop target with its interaction, added to the grid.
    static Orvex::RefPtr<KPActionsViewDropTarget> install(KPActionsView&);

    const Orvex::RefPtr<KPActionBase>& dropTargetAction() const { return m_target; }
    // Highlights the target in the grid; a folder opens 1 second later unless the target changed.
    void setDropTargetAction(Orvex::RefPtr<KPActionBase>);
    void openDropTargetActionFolder();
    // Hands dropped data to the grid's delegate on the main loop, as "$current" and "action_in": to install
    // the action first (then run it when `perform`), else to run it; a directory action is taken out of the
    // favorites first. `runDelegate` is told when the run that used the data has ended.
    void performDrop(const Orvex::RefPtr<KPAction>&, bool isDirectoryAction, const Orvex::Value& droppedData, bool install,
        bool perform, const Orvex::RefPtr<Orvex::Object>& runDelegate = nullptr);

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
    Orvex::RefPtr<KPActionBase> m_target;
    Orvex::Point m_dropLocation;
    Orvex::Timer m_folderOpenTimer;
};
