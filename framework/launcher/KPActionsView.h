#pragma once

#include "launcher/KPActionsViewContext.h"
#include "loop/Timer.h"
#include "notify/NotificationObserver.h"
#include "ui/CollectionView.h"
#include "ui/CollectionViewDataSource.h"
#include "ui/CollectionViewDelegate.h"
#include <functional>
#include <map>
#include <optional>

namespace Orvex {
class GestureRecognizer;
class Image;
class ImageView;
class PageControl;
class PagedFlowLayout;
class PanGestureRecognizer;
class TapGestureRecognizer;
class Window;
} // namespace Orvex
class KPActionCellBase;
class KPActionEntry;
class KPActionsViewDelegate;
class KPDataSource;
class KPPulldownSearchView;

// The launcher grid: the actions and folders of one container of a source (the top level, or a folder)
// in numbered slots, a page of slots at a time, empty slots included. A tap runs an action or opens a
// folder; edit mode removes, edits and adds; every decision goes to the delegate. In edit mode an action
// lifted by its icon is dragged: the others make room where it rests, a folder it rests on opens, leaving
// the grid closes the shown folder, the edges turn pages, and the drop is written to the source.
class KPActionsView : public Orvex::CollectionView,
                      public Orvex::CollectionViewDataSource,
                      public Orvex::CollectionViewDelegate,
                      public KPActionsViewContext {
    ORVEX_OBJECT(KPActionsView, Orvex::CollectionView)
public:
    KPActionsView();
    explicit KPActionsView(Orvex::Rect frame);
    ~KPActionsView() override;

    KPDataSource* actionDataSource() const { return m_source; }
    void setActionDataSource(KPDataSource*);
    KPActionsViewDelegate* actionsViewDelegate() const { return m_delegate; }
    void setActionsViewDelegate(KPActionsViewDelegate* delegate) { m_delegate = delegate; }
    const Orvex::RefPtr<KPActionBase>& actionFolder() const { return m_actionFolder; }
    virtual void setActionFolder(Orvex::RefPtr<KPActionBase>);

    // Geometry of the shown container on this device. Pages hold the slots the layout places on them: the
    // container's page size in the current orientation, unless the hosting screen set one.
    int32_t pageSize() const;
    void setPageSize(int32_t size) { m_pageSizeOverride = size; }
    virtual Orvex::Size itemSize() const;
    // Pages: every used slot, a page more when the last is not full, and one more to drop onto.
    virtual int32_t getPageCount() const;
    int32_t pageCount() const;
    virtual void updatePageCount();
    // The page indicator: the grid keeps its pages and colours, the hosting screen places it.
    const Orvex::RefPtr<Orvex::PageControl>& pageControl() const { return m_pageControl; }
    void updatePageCountLater();
    int32_t currentPage() const;
    void setCurrentPage(int32_t page, bool animated = true);
    int32_t freePage() const;
    virtual void scrollToFreePage();
    // Turns to the action's page; with highlight, highlights it for 2 seconds once there.
    virtual void scrollToAction(const Orvex::RefPtr<KPActionBase>&, bool highlight);
    void toggleHighlightedAction(const Orvex::RefPtr<KPActionBase>&);

    Orvex::RefPtr<KPActionBase> actionForIndexPath(Orvex::IndexPath) const;
    Orvex::RefPtr<KPActionBase> actionForPoint(Orvex::Point);
    // The slot whose place holds the point: places move between rows and columns within a page, so
    // they are looked up by their own frames.
    virtual std::optional<Orvex::IndexPath> indexPathForSlotAtPoint(Orvex::Point);
    Orvex::Rect cellRectForAction(const KPActionBase&);
    Orvex::Rect actionIconRectForAction(const KPActionBase&);
    void refresh();

    bool editingMode() const override { return m_editingMode; }
    void setEditingMode(bool);
    const Orvex::RefPtr<KPActionBase>& highlightedAction() const { return m_highlightedAction; }
    // Redraws the old and the new highlight; a highlighted folder opens after resting 1 second.
    void setHighlightedAction(Orvex::RefPtr<KPActionBase>);

    // What a tap, a double tap and a long press at a point of the grid do.
    void tapAtPoint(Orvex::Point);
    void doubleTapAtPoint(Orvex::Point);
    void longPressAtPoint(Orvex::Point);
    // A tap on the place of an action or folder: runs the action or opens the folder.
    virtual void performActionOnTap(const Orvex::RefPtr<KPActionBase>&, Orvex::Point tapPoint, Orvex::Rect actionCellRect,
        KPActionCellBase* actionCell, Orvex::IndexPath);
    // Targets for the recognizers the hosting screen attaches: `doubleTap` when a double tap ended,
    // `longTap` when a long press began.
    void doubleTap(Orvex::GestureRecognizer&);
    void longTap(Orvex::GestureRecognizer&);
    // The screen's long-press recognizer: it waits for a drag to fail.
    void setLongTapRecognizer(Orvex::RefPtr<Orvex::GestureRecognizer>);
    const Orvex::RefPtr<Orvex::TapGestureRecognizer>& tapRecognizer() const { return m_tapRecognizer; }
    const Orvex::RefPtr<Orvex::PanGestureRecognizer>& dragRecognizer() const { return m_dragRecognizer; }

    // Dragging. The drag-scroll zones reach this far beyond the page, and a drag within this margin of
    // the grid does not close a folder.
    int32_t autoscrollInset() const { return m_autoscrollInset; }
    void setAutoscrollInset(int32_t inset) { m_autoscrollInset = inset; }
    // While set, a drop waits until it is cleared.
    bool animationInProgress() const { return m_animationInProgress; }
    void setAnimationInProgress(bool);
    // The view that follows the finger (a prepared cell); a grid kind may draw its own.
    virtual Orvex::RefPtr<Orvex::View> createDraggedView(const Orvex::RefPtr<KPActionBase>&);
    // The floating view of the drag under way, null outside a drag.
    const Orvex::RefPtr<Orvex::View>& draggedView() const { return m_draggedView; }
    // Ends a drag's use of the folder's place and asks the delegate to open the folder.
    void openFolder(const Orvex::RefPtr<KPActionBase>&, std::optional<Orvex::IndexPath>);
    // "Add Action": how a new action is to be added from now on (tap or double tap), then added.
    void askAddActionAtIndexPath(Orvex::IndexPath);

    // Look.
    Orvex::RefPtr<Orvex::Color> textColor() const override;
    void setTextColor(Orvex::RefPtr<Orvex::Color>);
    // Drawn behind the cells over the shown page; null shows none. Captions follow its average colour.
    Orvex::RefPtr<Orvex::Image> backgroundImage() const { return m_backgroundImage; }
    void setBackgroundImage(Orvex::RefPtr<Orvex::Image>);
    Orvex::ImageView* backgroundImageView() const { return m_backgroundImageView.get(); }
    // Black captions over a light background (mean of red, green and blue above 0.6), else white.
    static Orvex::RefPtr<Orvex::Color> textColorForBackground(const Orvex::Color*);
    Orvex::RefPtr<Orvex::Color> cellBackgroundColor() const override { return m_cellBackgroundColor; }
    void setCellBackgroundColor(Orvex::RefPtr<Orvex::Color> color) { m_cellBackgroundColor = std::move(color); }
    int64_t actionDecorationStyle() const override;
    void setActionDecorationStyle(int64_t);
    bool showRoundButtons() const override;
    KPPulldownSearchView* pulldownSearchView() const { return m_searchView.get(); }

    // KPActionsViewContext
    Orvex::RefPtr<KPActionBase> draggedAction() const override { return m_draggedAction; }
    bool isNewAction(const Orvex::String& uid) const override;
    Orvex::RefPtr<KPActionIcon> plusActionIcon() const override;
    Orvex::Point tapPoint() const override { return m_tapPoint; }

    // CollectionViewDataSource, CollectionViewDelegate
    using Orvex::CollectionView::cellForItemAtIndexPath;
    size_t numberOfItemsInSection(Orvex::CollectionView&, size_t) override;
    Orvex::RefPtr<Orvex::CollectionViewCell> cellForItemAtIndexPath(Orvex::CollectionView&, Orvex::IndexPath) override;
    void scrollViewDidScroll(Orvex::ScrollView&) override;
    void scrollViewDidEndDecelerating(Orvex::ScrollView&) override;
    void scrollViewWillEndDragging(Orvex::ScrollView&, Orvex::Point velocity, Orvex::Point& targetContentOffset) override;
    bool shouldHighlightItemAtIndexPath(Orvex::CollectionView&, Orvex::IndexPath) override;
    bool shouldSelectItemAtIndexPath(Orvex::CollectionView&, Orvex::IndexPath) override;
    Orvex::RefPtr<Orvex::ContextMenuConfiguration> contextMenuConfigurationForItemAtIndexPath(
        Orvex::CollectionView&, Orvex::IndexPath, Orvex::Point) override;
    // Several items at once get the menu of the first of them.
    Orvex::RefPtr<Orvex::ContextMenuConfiguration> contextMenuConfigurationForItemsAtIndexPaths(
        Orvex::CollectionView&, const std::vector<Orvex::IndexPath>&, Orvex::Point) override;
    void willPerformPreviewActionForMenuWithConfiguration(
        Orvex::CollectionView&, Orvex::ContextMenuConfiguration&, Orvex::ContextMenuAnimator&) override;

    void layoutSubviews() override;
    void touchesBegan(const Orvex::Touch&) override;
    // Entering a window: the source is read afresh, and once there the colours follow what lies behind.
    void willMoveToWindow(Orvex::Window*) override;
    void didMoveToWindow() override;

protected:
    // While an action is dragged: the live arrangement of the shown container, by decimal slot key.
    Orvex::RefPtr<Orvex::Dictionary> reorderedActionsBySlot();
    // The places a drag shows for the places of its arrangement: whole pages, since the paged layout
    // places an item only among the items of a full page, and at least the pages shown.
    virtual int32_t dragPlaceCount(int32_t places) const;
    // Where a drag held near an edge scrolls the grid on (in the grid's coordinates), whether it can, and
    // the scrolling itself: a page sideways here.
    virtual Orvex::Rect leadingAutoScrollBounds() const;
    virtual Orvex::Rect trailingAutoScrollBounds() const;
    virtual bool canAutoScrollLeading() const;
    virtual bool canAutoScrollTrailing() const;
    virtual void incrementPageOnDrag();
    virtual void decrementPageOnDrag();

private:
    void setUp();
    bool isFolder() const { return static_cast<bool>(m_actionFolder); }
    void reload();
    void pageControlChanged(bool animated);
    void textColorChanged();
    void updatePageControlColors();
    void settingsChanged(const Orvex::String& key);
    void appIconRefreshed(const Orvex::String& appUID);
    Orvex::Rect itemFrame(Orvex::IndexPath);


    // Dragging (KPActionsViewDrag.cpp).
    void drag(Orvex::GestureRecognizer&);
    bool dragShouldBegin(Orvex::GestureRecognizer&);
    void setReorderedActionsBySlot(Orvex::RefPtr<Orvex::Dictionary>);
    void removeActionEntryFromReorderedActionsBySlot();
    Orvex::RefPtr<KPActionEntry> draggedEntry();
    void reorderActions(Orvex::IndexPath);
    void startReorderActionsTimer(std::optional<Orvex::IndexPath>);
    void stopReorderActionsTimer();
    void dragEndedAtPoint(Orvex::Point, std::optional<Orvex::IndexPath>);
    void endDrag(bool reloadAll);
    // The place the grid shows the action at (during a drag, in the live arrangement); -1 for none.
    int32_t shownSlotForAction(const KPActionBase*);
    void setHighlightedActionForLocation(Orvex::Point);
    void openHighlightedFolder();
    void startCloseFolderTimerForLocation(Orvex::Point);
    void startCloseFolderTimer();
    void stopCloseFolderTimer();
    void closeFolder();
    void checkAutoScrollForLocation(Orvex::Point);
    void stopAutoScroll();
    void updatePageOnDrag(int32_t step);

    KPDataSource* m_source { nullptr };
    KPActionsViewDelegate* m_delegate { nullptr };
    Orvex::RefPtr<KPActionBase> m_actionFolder;
    Orvex::RefPtr<Orvex::PagedFlowLayout> m_layout;
    Orvex::RefPtr<Orvex::TapGestureRecognizer> m_tapRecognizer;
    Orvex::RefPtr<Orvex::PanGestureRecognizer> m_dragRecognizer;
    Orvex::RefPtr<Orvex::GestureRecognizer> m_longTapRecognizer;
    Orvex::RefPtr<Orvex::PageControl> m_pageControl;
    Orvex::NotificationObserver m_appIconObserver;
    Orvex::NotificationObserver m_settingsObserver;
    Orvex::Timer m_highlightTimer;
    Orvex::RefPtr<KPActionBase> m_previewedAction;
    mutable std::optional<bool> m_roundButtons;
    Orvex::RefPtr<KPPulldownSearchView> m_searchView;
    Orvex::RefPtr<KPActionBase> m_highlightedAction;
    Orvex::RefPtr<Orvex::Color> m_textColor;
    mutable Orvex::RefPtr<Orvex::Color> m_derivedTextColor;
    Orvex::RefPtr<Orvex::Color> m_cellBackgroundColor;
    Orvex::RefPtr<Orvex::Image> m_backgroundImage;
    Orvex::RefPtr<Orvex::ImageView> m_backgroundImageView;
    mutable Orvex::RefPtr<KPActionIcon> m_plusIcon;
    std::optional<int64_t> m_actionDecorationStyle;
    std::optional<int32_t> m_pageSizeOverride;
    bool m_editingMode { false };
    Orvex::Point m_tapPoint;

    // The drag under way.
    Orvex::RefPtr<KPActionBase> m_draggedAction;
    Orvex::RefPtr<Orvex::View> m_draggedView;
    Orvex::Size m_dragOffset;
    Orvex::Point m_dragLocation;
    Orvex::RefPtr<Orvex::Dictionary> m_reorderedTopLevel;
    std::map<Orvex::String, Orvex::RefPtr<Orvex::Dictionary>> m_reorderedFolders;
    std::optional<Orvex::IndexPath> m_reorderedIndexPath;
    int64_t m_draggedItemCount { -1 };
    Orvex::Timer m_reorderTimer;
    Orvex::Timer m_openFolderTimer;
    Orvex::Timer m_closeFolderTimer;
    Orvex::Timer m_autoScrollTimer;
    bool m_closeFolderReady { false };
    bool m_animationInProgress { false };
    std::function<void()> m_deferredDrop;
    int32_t m_autoscrollInset { 5 };
};
