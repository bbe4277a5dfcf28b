#pragma once

#include "launcher/KPActionsViewContext.h"
#include "ui/CollectionView.h"
#include "ui/CollectionViewDataSource.h"
#include "ui/CollectionViewDelegate.h"

namespace Orvex {
class Image;
class ImageView;
class PagedFlowLayout;
class TapGestureRecognizer;
} // namespace Orvex
class KPActionCellBase;
class KPActionsViewDelegate;
class KPDataSource;
class KPPulldownSearchView;

// The launcher grid: the actions and folders of one container of a source (the top level, or a folder)
// in numbered slots, a page of slots at a time, empty slots included. A tap runs an action or opens a
// folder; edit mode removes, edits and adds; every decision goes to the delegate.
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

    // Geometry of the shown container on this device.
    int32_t pageSize() const { return m_pageSize; }
    void setPageSize(int32_t size) { m_pageSize = size; }
    virtual Orvex::Size itemSize() const;
    // Pages: every used slot, a page more when the last is not full, and one more to drop onto.
    virtual int32_t getPageCount() const;
    int32_t pageCount() const { return m_pageCount; }
    virtual void updatePageCount();
    int32_t currentPage() const { return m_currentPage; }
    void setCurrentPage(int32_t page, bool animated = true);
    int32_t freePage() const;
    virtual void scrollToFreePage();

    Orvex::RefPtr<KPActionBase> actionForIndexPath(Orvex::IndexPath) const;
    Orvex::RefPtr<KPActionBase> actionForPoint(Orvex::Point);
    // The slot whose place holds the point: places move between rows and columns within a page, so
    // they are looked up by their own frames.
    virtual std::optional<Orvex::IndexPath> indexPathForSlotAtPoint(Orvex::Point);
    Orvex::Rect cellRectForAction(const KPActionBase&);
    void refresh();

    bool editingMode() const override { return m_editingMode; }
    void setEditingMode(bool);
    const Orvex::RefPtr<KPActionBase>& highlightedAction() const { return m_highlightedAction; }
    void setHighlightedAction(Orvex::RefPtr<KPActionBase> action) { m_highlightedAction = std::move(action); }

    // What a tap, a double tap and a long press at a point of the grid do.
    void tapAtPoint(Orvex::Point);
    void doubleTapAtPoint(Orvex::Point);
    void longPressAtPoint(Orvex::Point);
    // A tap on the place of an action or folder: runs the action or opens the folder.
    virtual void performActionOnTap(const Orvex::RefPtr<KPActionBase>&, Orvex::Point tapPoint, Orvex::Rect actionCellRect,
        KPActionCellBase* actionCell, Orvex::IndexPath);
    // "Add Action": how a new action is to be added from now on (tap or double tap), then added.
    void askAddActionAtIndexPath(Orvex::IndexPath);

    // Look.
    Orvex::RefPtr<Orvex::Color> textColor() const override;
    void setTextColor(Orvex::RefPtr<Orvex::Color>);
    Orvex::RefPtr<Orvex::Image> backgroundImage() const { return m_backgroundImage; }
    void setBackgroundImage(Orvex::RefPtr<Orvex::Image>);
    // Black captions over a light background (mean of red, green and blue above 0.6), else white.
    static Orvex::RefPtr<Orvex::Color> textColorForBackground(const Orvex::Color*);
    Orvex::RefPtr<Orvex::Color> cellBackgroundColor() const override { return m_cellBackgroundColor; }
    void setCellBackgroundColor(Orvex::RefPtr<Orvex::Color> color) { m_cellBackgroundColor = std::move(color); }
    int64_t actionDecorationStyle() const override;
    void setActionDecorationStyle(int64_t);
    bool showRoundButtons() const override;
    KPPulldownSearchView* pulldownSearchView() const { return m_searchView.get(); }

    // KPActionsViewContext
    Orvex::RefPtr<KPActionBase> draggedAction() const override { return nullptr; }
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

    void layoutSubviews() override;
    void touchesBegan(const Orvex::Touch&) override;

private:
    void setUp();
    bool isFolder() const { return static_cast<bool>(m_actionFolder); }
    void reload();

    KPDataSource* m_source { nullptr };
    KPActionsViewDelegate* m_delegate { nullptr };
    Orvex::RefPtr<KPActionBase> m_actionFolder;
    Orvex::RefPtr<Orvex::PagedFlowLayout> m_layout;
    Orvex::RefPtr<Orvex::TapGestureRecognizer> m_tapRecognizer;
    Orvex::RefPtr<KPPulldownSearchView> m_searchView;
    Orvex::RefPtr<KPActionBase> m_highlightedAction;
    Orvex::RefPtr<Orvex::Color> m_textColor;
    mutable Orvex::RefPtr<Orvex::Color> m_derivedTextColor;
    Orvex::RefPtr<Orvex::Color> m_cellBackgroundColor;
    Orvex::RefPtr<Orvex::Image> m_backgroundImage;
    mutable Orvex::RefPtr<KPActionIcon> m_plusIcon;
    std::optional<int64_t> m_actionDecorationStyle;
    int32_t m_pageSize { 16 };
    int32_t m_pageCount { 2 };
    int32_t m_currentPage { 0 };
    bool m_editingMode { false };
    Orvex::Point m_tapPoint;
};
