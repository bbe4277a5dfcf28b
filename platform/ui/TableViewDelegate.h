#pragma once

#include "ui/ContextualAction.h"
#include "ui/ContextMenuConfiguration.h"
#include "ui/IndexPath.h"
#include "ui/ScrollViewDelegate.h"
#include "ui/SwipeActionsConfiguration.h"
#include <optional>
#include <vector>

namespace Orvex {

class TableView;
class TableViewCell;
class TableViewHeaderFooterView;
class View;

// What a table asks and tells as rows are shown and chosen ("UITableViewDelegate"); every method is
// optional. It hears the table's scrolling too.
class TableViewDelegate : public ScrollViewDelegate {
public:
    // Nothing for the table's row height; answering for one row means answering for all.
    virtual std::optional<double> heightForRowAtIndexPath(TableView&, IndexPath) { return std::nullopt; }
    // A section's footer view and its height; without a height the section has no footer.
    virtual RefPtr<View> viewForFooterInSection(TableView&, size_t) { return nullptr; }
    virtual std::optional<double> heightForFooterInSection(TableView&, size_t) { return std::nullopt; }
    virtual void willDisplayCell(TableView&, TableViewCell&, IndexPath) { }
    // Before a section's header shows, with the table's title, font and colour set: the place to restyle it.
    virtual void willDisplayHeaderView(TableView&, TableViewHeaderFooterView&, size_t) { }
    // The row to select instead, or nothing to veto the selection.
    virtual std::optional<IndexPath> willSelectRowAtIndexPath(TableView&, IndexPath path) { return path; }
    virtual void didSelectRowAtIndexPath(TableView&, IndexPath) { }
    virtual void didDeselectRowAtIndexPath(TableView&, IndexPath) { }
    virtual void accessoryButtonTappedForRowWithIndexPath(TableView&, IndexPath) { }
    virtual std::vector<RefPtr<ContextualAction>> trailingSwipeActionsForRowAtIndexPath(TableView&, IndexPath)
    {
        return {};
    }
    // The swipe configurations of a row's sides: null for the table's default (for the trailing side,
    // the actions above; for the leading side, none), an empty configuration for no actions.
    virtual RefPtr<SwipeActionsConfiguration> leadingSwipeActionsConfigurationForRowAtIndexPath(TableView&, IndexPath)
    {
        return nullptr;
    }
    virtual RefPtr<SwipeActionsConfiguration> trailingSwipeActionsConfigurationForRowAtIndexPath(TableView&, IndexPath)
    {
        return nullptr;
    }
    // A row's swipe actions show, and they went away; the row is numbered as when they showed.
    virtual void willBeginEditingRowAtIndexPath(TableView&, IndexPath) { }
    virtual void didEndEditingRowAtIndexPath(TableView&, IndexPath) { }
    // What a long press on the row shows; null for no menu.
    virtual RefPtr<ContextMenuConfiguration> contextMenuConfigurationForRowAtIndexPath(TableView&, IndexPath, Point)
    {
        return nullptr;
    }
    // What the shown menu lifts out of the table, and what goes back when it closes; null for the row.
    virtual RefPtr<TargetedPreview> previewForHighlightingContextMenu(TableView&, ContextMenuConfiguration&) { return nullptr; }
    virtual RefPtr<TargetedPreview> previewForDismissingContextMenu(TableView&, ContextMenuConfiguration&) { return nullptr; }
    virtual void willDisplayContextMenu(TableView&, ContextMenuConfiguration&, ContextMenuAnimator*) { }
    virtual void willEndContextMenuInteraction(TableView&, ContextMenuConfiguration&, ContextMenuAnimator*) { }
    // Where a row being moved lands when dropped at the proposed place.
    virtual IndexPath targetIndexPathForMove(TableView&, IndexPath, IndexPath proposed) { return proposed; }
};

} // namespace Orvex
