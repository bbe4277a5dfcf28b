#pragma once

#include "engine/KPActionPerformerDelegate.h"
#include "runtime/Color.h"
#include "runtime/Dictionary.h"
#include "ui/ContextMenuConfiguration.h"
#include "ui/IndexPath.h"
#include <optional>

class KPAction;
class KPActionBase;
class KPActionsView;
class KPTasks;

// What a launcher grid tells the screen that hosts it (held weakly). Optional calls have defaults that
// do nothing.
class KPActionsViewDelegate {
public:
    virtual ~KPActionsViewDelegate() = default;

    virtual void actionsViewAddActionAtIndexPath(KPActionsView&, Orvex::IndexPath) = 0;
    virtual void actionsViewRemoveAction(KPActionsView&, const Orvex::RefPtr<KPActionBase>&, Orvex::IndexPath) = 0;
    virtual void actionsViewEditAction(KPActionsView&, const Orvex::RefPtr<KPActionBase>&, Orvex::IndexPath) = 0;
    virtual void actionsViewShareAction(KPActionsView&, const Orvex::RefPtr<KPAction>&, Orvex::IndexPath) = 0;
    virtual void actionsViewShareActionFolder(KPActionsView&, const Orvex::RefPtr<KPActionBase>&, Orvex::IndexPath) = 0;
    // No index path for a folder opened from its context-menu preview.
    virtual void actionsViewOpenFolder(KPActionsView&, const Orvex::RefPtr<KPActionBase>&, std::optional<Orvex::IndexPath>) = 0;
    virtual void actionsViewCloseFolder(KPActionsView&) = 0;
    // A tap on an action (no workflow, no arguments) or on a tile's glance button.
    virtual void actionsViewPerformAction(KPActionsView&, const Orvex::RefPtr<KPAction>&, const Orvex::RefPtr<KPTasks>& workflow,
        const Orvex::RefPtr<Orvex::Dictionary>& arguments)
        = 0;
    virtual void actionsViewEditing(KPActionsView&, bool editing) = 0;

    // A tap on no item, in grid coordinates.
    virtual void actionsViewTapAtPoint(KPActionsView&, Orvex::Point) { }
    // A pull-down beyond the search threshold was released.
    virtual void actionsViewSearch(KPActionsView&) { }
    // Outside items are dragged over the grid (at a point of it), move, and leave or are let go.
    virtual void actionsViewDropStarted(KPActionsView&, Orvex::Point) { }
    virtual void actionsViewDropLocationChanged(KPActionsView&, Orvex::Point) { }
    virtual void actionsViewDropFinished(KPActionsView&) { }
    // Items let go over the action: run it with the variables ("$current" and "action_in" hold the
    // items), handing the run `runDelegate` (a KPActionPerformerDelegate that clears up after the run);
    // a delegate that runs nothing tells it with `performEnded`.
    virtual void scheduleActionToPerform(KPActionsView&, const Orvex::RefPtr<KPAction>&, const Orvex::RefPtr<Orvex::Dictionary>& variables,
        const Orvex::RefPtr<Orvex::Object>& runDelegate)
    {
        if (auto* run = dynamic_cast<KPActionPerformerDelegate*>(runDelegate.get()))
            run->performEnded(nullptr, 2);
    }
    // Dropped data for an action that must be installed first: install it (made ready when `initialize`)
    // with the variables, then run it when `perform`; `runDelegate` as above.
    virtual void scheduleInstallAction(KPActionsView&, const Orvex::RefPtr<KPAction>&, const Orvex::RefPtr<Orvex::Dictionary>& variables,
        bool initialize, bool perform, const Orvex::RefPtr<Orvex::Object>& runDelegate)
    {
        (void)initialize;
        (void)perform;
        if (auto* run = dynamic_cast<KPActionPerformerDelegate*>(runDelegate.get()))
            run->performEnded(nullptr, 2);
    }
    // The menu a long press on the action's place shows; null for none.
    virtual Orvex::RefPtr<Orvex::ContextMenuConfiguration> uiContextMenuConfigurationForAction(const Orvex::RefPtr<KPActionBase>&)
    {
        return nullptr;
    }
};
