#pragma once

#include "launcher/KPActionsView.h"
#include "loop/Timer.h"
#include "ui/QuiltLayout.h"

class KPActionCellViewV2;
class KPActionsViewDropTarget;
class KPGlanceGroupView;

// The tile grid: the slots of a container as tiles of several sizes (an action's tile size decides the
// blocks it covers), packed by a quilt layout that scrolls vertically, one free slot after the last
// occupied one. A tap on a glance group that names a workflow runs that workflow with the group's
// arguments, as they were stored; a tap elsewhere on the tile runs the action. Outside items dropped
// onto a tile whose action takes them run it with them.
class KPActionsViewV2 : public KPActionsView, public Orvex::QuiltLayoutDelegate {
    ORVEX_OBJECT(KPActionsViewV2, KPActionsView)
public:
    KPActionsViewV2();
    explicit KPActionsViewV2(Orvex::Rect frame);
    ~KPActionsViewV2() override;

    // The fixed cell size of a small grid (84, or 95 on a 736-point phone) instead of one from the screen.
    bool useDefaultItemSize() const { return m_useDefaultItemSize; }
    void setUseDefaultItemSize(bool);
    Orvex::QuiltLayout& quiltLayout() const { return *m_quiltLayout; }
    // What takes outside items dropped onto the tiles.
    KPActionsViewDropTarget& dropTarget() const { return *m_dropTarget; }

    // One block of the quilt.
    Orvex::Size itemSize() const override;
    Orvex::Size itemSize(bool folderOpen) const;
    void setActionFolder(Orvex::RefPtr<KPActionBase>) override;
    int32_t getPageCount() const override { return 1; }
    void updatePageCount() override;
    // The highest slot + 1, and one free slot more when the container has entries; without a source the
    // highest slot reads 0, so one empty slot shows.
    int32_t calcNumberOfActions();
    std::optional<Orvex::IndexPath> indexPathForSlotAtPoint(Orvex::Point) override;
    // The count is counted again after the change, whoever makes it (a drag of the base grid too).
    void insertItemsAtIndexPaths(const std::vector<Orvex::IndexPath>&) override;
    void deleteItemsAtIndexPaths(const std::vector<Orvex::IndexPath>&) override;
    // The tile that follows the finger in a drag.
    Orvex::RefPtr<Orvex::View> createDraggedView(const Orvex::RefPtr<KPActionBase>&) override;

    // Scrolling: a drag ends with a whole row at the top edge (up) or the bottom edge (down).
    Orvex::Point adjustTargetContentOffset(Orvex::Point target, bool up) const;
    void scrollToFreePage() override;
    // Scrolls the tile into view; with highlight, highlights it for 2 seconds once there.
    void scrollToAction(const KPActionBase&, bool highlight);
    void scrollToAction(const Orvex::RefPtr<KPActionBase>& action, bool highlight) override
    {
        if (action)
            scrollToAction(*action, highlight);
    }
    // Auto-scroll while dragging: from the top and bottom edges, a row at a time, within the content.
    void incrementPageOnDrag() override;
    void decrementPageOnDrag() override;
    Orvex::Rect trailingAutoScrollBounds() const override;
    Orvex::Rect leadingAutoScrollBounds() const override;
    bool canAutoScrollLeading() const override;
    bool canAutoScrollTrailing() const override;

    // The outermost visible glance group with a workflow under the point (in the grid's coordinates) of the
    // cell at the rectangle; none when the point lies outside the tile's glance.
    static Orvex::RefPtr<KPGlanceGroupView> glanceGroupViewWithWorkflow(Orvex::View& cell, Orvex::Point tapPoint, Orvex::Rect actionCellRect);
    static bool glanceGroupViewContainsPoint(Orvex::Point, Orvex::Rect actionCellRect, Orvex::View& cell, KPGlanceGroupView&);
    // A glance button's arguments: one entry per stored argument, named by its variable name, holding the
    // stored text as it is (never evaluated again: the text may come from outside data); null for none.
    static Orvex::RefPtr<Orvex::Dictionary> argumentsForGlanceGroup(const KPGlanceGroupView&);
    void performActionOnTap(const Orvex::RefPtr<KPActionBase>&, Orvex::Point tapPoint, Orvex::Rect actionCellRect,
        KPActionCellBase* actionCell, Orvex::IndexPath) override;

    // QuiltLayoutDelegate
    Orvex::Size blockSizeForItemAtIndexPath(Orvex::CollectionView&, Orvex::QuiltLayout&, Orvex::IndexPath) override;
    // CollectionViewDataSource, ScrollViewDelegate
    size_t numberOfItemsInSection(Orvex::CollectionView&, size_t) override;
    void scrollViewWillBeginDragging(Orvex::ScrollView&) override;
    void scrollViewWillEndDragging(Orvex::ScrollView&, Orvex::Point velocity, Orvex::Point& targetContentOffset) override;
    void layoutSubviews() override;

protected:
    // The tiles are not paged: a drag shows the places of its arrangement as they are.
    int32_t dragPlaceCount(int32_t places) const override { return places; }

private:
    void initImpl();
    Orvex::EdgeInsets scrollInsets() const;
    double rowHeight() const { return itemSize().height; }

    Orvex::RefPtr<Orvex::QuiltLayout> m_quiltLayout;
    Orvex::RefPtr<KPActionsViewDropTarget> m_dropTarget;
    int32_t m_numberOfItems { -1 };
    Orvex::Point m_dragStartOffset;
    Orvex::Timer m_highlightTimer;
    bool m_useDefaultItemSize { false };
};
