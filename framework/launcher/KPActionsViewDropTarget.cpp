/*
 * Turns a drag over a launcher grid into a run of the action under it. As the drag moves,
 * `dropInteractionSessionDidUpdate` stores the location and chooses `m_target`;
 * `dropInteractionPerformDrop` relies on that choice and does no hit test of its own. The items
 * are then read through `KPDroppedItems`, whose callback leads to `handOn`, and `performDrop`
 * gives the values to the grid's delegate in a later turn of the main loop. The grid is held
 * weakly, so each step that needs it looks it up again and copes with its absence.
 */
#include "launcher/KPActionsViewDropTarget.h"

#include "launcher/KPActionsView.h"
#include "launcher/KPActionsViewDelegate.h"
#include "launcher/KPDroppedItems.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "ui/AlertAction.h"
#include "ui/AlertController.h"
#include "utilities/UIAlertControllerExtended.h"
#include "utilities/UIViewControllerExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPActionsViewDropTarget)

KPActionsViewDropTarget::KPActionsViewDropTarget(KPActionsView& grid)
    : m_grid(&grid)
{
}

RefPtr<KPActionsViewDropTarget> KPActionsViewDropTarget::install(KPActionsView& grid)
{
    auto target = make<KPActionsViewDropTarget>(grid);
    // The interaction takes the finished target as its delegate, so it is made in a second step
    // and not in the constructor.
    target->m_interaction = make<DropInteraction>(target.get());
    grid.addDropInteraction(target->m_interaction);
    return target;
}

void KPActionsViewDropTarget::setDropTargetAction(RefPtr<KPActionBase> action)
{
    // Without this return, setting the same folder again would restart its one-second countdown.
    if (action == m_target)
        return;
    m_target = std::move(action);
    if (auto grid = m_grid.strongRef())
        grid->setHighlightedAction(m_target);
    // A target that is not a `KPAction` counts as a folder. A plain action or null goes to the
    // other branch, which cancels a countdown left from an earlier folder.
    if (m_target && !Value(m_target).asRef<KPAction>()) {
        WeakPtr<KPActionsViewDropTarget> weakSelf(this);
        m_folderOpenTimer = RunLoop::main().scheduleTimer(RunLoop::Seconds(1), false, [weakSelf] {
            if (auto self = weakSelf.strongRef())
                self->openDropTargetActionFolder();
        });
    } else {
        m_folderOpenTimer.invalidate();
    }
}

void KPActionsViewDropTarget::openDropTargetActionFolder()
{
    // This method is public and can run before the timer fires, so the pending timer is cancelled
    // to keep the folder from being opened a second time.
    m_folderOpenTimer.invalidate();
    RefPtr<KPActionBase> folder = m_target;
    if (!folder || Value(folder).asRef<KPAction>())
        return;
    // The folder and the location are copied because `m_target` and `m_dropLocation` may change
    // before the posted step runs.
    WeakPtr<KPActionsView> weakGrid = m_grid;
    Point location = m_dropLocation;
    RunLoop::main().post([weakGrid, folder, location] {
        if (auto grid = weakGrid.strongRef())
            grid->openFolder(folder, grid->indexPathForSlotAtPoint(location));
    });
}

void KPActionsViewDropTarget::dropInteractionSessionDidEnter(DropInteraction&, DropSession& session)
{
    auto grid = m_grid.strongRef();
    if (grid && grid->actionsViewDelegate())
        grid->actionsViewDelegate()->actionsViewDropStarted(*grid, session.locationInView(grid.get()));
}

DropOperation KPActionsViewDropTarget::dropInteractionSessionDidUpdate(DropInteraction&, DropSession& session)
{
    auto grid = m_grid.strongRef();
    if (!grid)
        return DropOperation::Forbidden;
    // Kept in a member because `openDropTargetActionFolder` needs the location later, when it has
    // no session to ask.
    m_dropLocation = session.locationInView(grid.get());
    if (grid->actionsViewDelegate())
        grid->actionsViewDelegate()->actionsViewDropLocationChanged(*grid, m_dropLocation);
    RefPtr<KPActionBase> under = grid->actionForPoint(m_dropLocation);
    if (!under)
        return DropOperation::Forbidden;
    RefPtr<KPAction> action = Value(under).asRef<KPAction>();
    if (action && KPDroppedItems::actionAcceptsSession(session, *action)) {
        setDropTargetAction(action);
        return DropOperation::Copy;
    }
    // Clearing the target removes the highlight and also ensures that a drop here cannot run the
    // action the drag passed over before.
    setDropTargetAction(nullptr);
    return DropOperation::Forbidden;
}

void KPActionsViewDropTarget::dropInteractionSessionDidExit(DropInteraction&, DropSession&)
{
    setDropTargetAction(nullptr);
    auto grid = m_grid.strongRef();
    if (grid && grid->actionsViewDelegate())
        grid->actionsViewDelegate()->actionsViewDropFinished(*grid);
}

void KPActionsViewDropTarget::dropInteractionSessionDidEnd(DropInteraction&, DropSession&)
{
    auto grid = m_grid.strongRef();
    if (grid && grid->actionsViewDelegate())
        grid->actionsViewDelegate()->actionsViewDropFinished(*grid);
}

void KPActionsViewDropTarget::dropInteractionPerformDrop(DropInteraction&, DropSession& session)
{
    // With no target the cast gives null and nothing runs, but the highlight is still cleared
    // below.
    if (RefPtr<KPAction> action = Value(m_target).asRef<KPAction>())
        performDropAction(action, session);
    setDropTargetAction(nullptr);
}

void KPActionsViewDropTarget::performDropAction(const RefPtr<KPAction>& action, DropSession& session)
{
    String type = KPDroppedItems::typeIdentifierForSession(session, *action);
    if (type.isEmpty())
        return;
    // The callback holds this strong reference, so the drop target outlives the reading of the
    // items even if the grid lets go of it meanwhile.
    RefPtr<KPActionsViewDropTarget> protect(this);
    KPDroppedItems::consume(session, action, type, [protect, action](const RefPtr<KPDroppedItems>& dropped) {
        protect->handOn(action, dropped);
    });
}

// Failures and values are handled separately. With three items of which one fails, the alert says
// "Some Items Were Not Dropped" and the action still runs with the other two. With no values at
// all, the action does not run.
void KPActionsViewDropTarget::handOn(const RefPtr<KPAction>& action, const RefPtr<KPDroppedItems>& dropped)
{
    if (!dropped->failures().empty()) {
        String message;
        for (const auto& failure : dropped->failures())
            message = message + (message.isEmpty() ? String() : String("\n")) + failure;
        auto alert = AlertController::create(dropped->values().empty() ? String("Nothing Dropped") : String("Some Items Were Not Dropped"),
            message, AlertController::Style::Alert);
        alert->addAction(AlertAction::create("OK", AlertAction::Style::Cancel));
        // With no controller to present on, the alert is skipped and the run goes ahead.
        if (auto top = UIAlertControllerExtended::presentedViewController())
            UIViewControllerExtended::presentViewController(*top, alert);
    }
    // No run will follow to use the items' folder, so it is removed here.
    if (dropped->values().empty()) {
        dropped->removeFolder();
        return;
    }
    performDrop(action, false, dropped->data(), false, true, dropped);
}

void KPActionsViewDropTarget::performDrop(const RefPtr<KPAction>& action, bool isDirectoryAction, const Value& data, bool install,
    bool perform, const RefPtr<Object>& runDelegate)
{
    // Every exit that starts no run has to call this, or the run delegate would wait for an end
    // that never comes. A null delegate, or one of another type, is ignored by the cast.
    auto endUnused = [runDelegate] {
        if (auto* run = dynamic_cast<KPActionPerformerDelegate*>(runDelegate.get()))
            run->performEnded(nullptr, 2);
    };
    if (!action) {
        endUnused();
        return;
    }
    WeakPtr<KPActionsView> weakGrid = m_grid;
    RunLoop::main().post([weakGrid, action, isDirectoryAction, data, install, perform, runDelegate, endUnused] {
        auto grid = weakGrid.strongRef();
        // The delegate is looked up only now, since the grid may have gone or changed its delegate
        // after the post.
        KPActionsViewDelegate* delegate = grid ? grid->actionsViewDelegate() : nullptr;
        if (!delegate) {
            endUnused();
            return;
        }
        auto variables = Dictionary::create({ { Value(String("$current")), data }, { Value(String("action_in")), data } });
        if (install) {
            delegate->scheduleInstallAction(*grid, action, variables, true, perform, runDelegate);
            return;
        }
        if (isDirectoryAction)
            action->setIncludeInFavorites(false);
        delegate->scheduleActionToPerform(*grid, action, variables, runDelegate);
    });
}
