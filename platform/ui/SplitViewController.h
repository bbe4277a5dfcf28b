#pragma once

#include "ui/ViewController.h"

namespace Orvex {

class NavigationController;
class SplitViewControllerDelegate;

// Two columns side by side, the primary (a list) at the left and the secondary (its detail) filling the
// rest ("UISplitViewController" in its double-column style). Each column is a navigation controller:
// a screen set for a column is put into one, as the platform does. A split shows both columns only on
// a tablet (`DeviceProfile`'s pad idiom) and when its view is at least 640 points wide; elsewhere it is
// collapsed and shows the secondary column alone. While expanded, the display mode says whether the
// primary column stands beside the secondary, lies over it, or is hidden; a swipe from the left edge
// reveals a hidden one when `presentsWithGesture` is set. A delegate may have the split collapse onto
// its primary column instead: the secondary column's screens are then pushed onto the primary's stack
// (unless the delegate takes care of them), a detail shown while collapsed is pushed there too, and
// expanding moves them back (unless the delegate gives the secondary column's screen). The delegate is
// not owned. Main thread only.
class SplitViewController : public ViewController {
    ORVEX_OBJECT(SplitViewController, ViewController)
public:
    // The platform's values ("UISplitViewControllerColumn", "UISplitViewControllerDisplayMode").
    enum class Column : uint8_t { Primary = 0, Supplementary = 1, Secondary = 2 };
    enum DisplayMode : int64_t { Automatic = 0, SecondaryOnly = 1, OneBesideSecondary = 2, OneOverSecondary = 3 };
    static constexpr double minimumExpandedWidth = 640;

    SplitViewController();
    ~SplitViewController() override;

    SplitViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(SplitViewControllerDelegate* delegate) { m_delegate = delegate; }

    // The column's screen (the top of its navigation controller); null when none was set.
    RefPtr<ViewController> viewControllerForColumn(Column) const;
    // Wraps the screen in a navigation controller unless it is one.
    void setViewController(RefPtr<ViewController>, Column);
    // The secondary column's screen; pushed onto the primary's stack while collapsed onto the primary.
    void showDetailViewController(RefPtr<ViewController>);
    // Whether the collapsed split shows its primary column, with the secondary's screens on its stack.
    bool isCollapsedOntoPrimary() const { return m_isCollapsed && m_collapsedOntoPrimary; }
    RefPtr<NavigationController> navigationControllerForColumn(Column) const;

    bool presentsWithGesture() const { return m_presentsWithGesture; }
    void setPresentsWithGesture(bool presents) { m_presentsWithGesture = presents; }
    int64_t preferredDisplayMode() const { return m_preferredDisplayMode; }
    void setPreferredDisplayMode(int64_t);
    // What the expanded split shows now; SecondaryOnly while collapsed.
    int64_t displayMode() const;
    bool isCollapsed() const { return m_isCollapsed; }
    // Shows or hides the primary column (the display mode changes; nothing while collapsed).
    void showColumn(Column);
    void hideColumn(Column);

    // The primary column's width: the fraction of the split's width, within the minimum and maximum.
    double preferredPrimaryColumnWidthFraction() const { return m_primaryFraction; }
    void setPreferredPrimaryColumnWidthFraction(double fraction) { m_primaryFraction = fraction; }
    double minimumPrimaryColumnWidth() const { return m_minimumPrimaryWidth; }
    void setMinimumPrimaryColumnWidth(double width) { m_minimumPrimaryWidth = width; }
    double maximumPrimaryColumnWidth() const { return m_maximumPrimaryWidth; }
    void setMaximumPrimaryColumnWidth(double width) { m_maximumPrimaryWidth = width; }
    double primaryColumnWidth() const;

    // Places the columns for the view's bounds, collapsing or expanding first when the width asks for it.
    void layoutColumns();

protected:
    void loadView() override;
    RefPtr<ViewController> visibleChildViewController() const override;
    std::vector<RefPtr<ViewController>> visibleChildViewControllers() const override;

private:
    bool shouldCollapse(double width) const;
    void collapseOntoPrimary();
    void separateFromPrimary();
    void changeDisplayMode(int64_t);
    bool isPrimaryShown() const;
    void primaryAppears(bool appearing);

    SplitViewControllerDelegate* m_delegate { nullptr };
    RefPtr<NavigationController> m_primary;
    RefPtr<NavigationController> m_secondary;
    bool m_presentsWithGesture { true };
    int64_t m_preferredDisplayMode { Automatic };
    int64_t m_displayMode { OneBesideSecondary };
    bool m_isCollapsed { false };
    bool m_collapsedOntoPrimary { false };
    bool m_hasLaidOut { false };
    double m_primaryFraction { 0.35 };
    double m_minimumPrimaryWidth { 320 };
    double m_maximumPrimaryWidth { 500 };
    double m_laidOutWidth { 0 };
};

// What a split view tells as its columns come and go ("UISplitViewControllerDelegate"); every method is
// optional. Main thread.
class SplitViewControllerDelegate {
public:
    virtual ~SplitViewControllerDelegate() = default;
    virtual void splitViewControllerWillChangeToDisplayMode(SplitViewController&, int64_t displayMode) { }
    virtual void splitViewControllerDidCollapse(SplitViewController&) { }
    virtual void splitViewControllerDidExpand(SplitViewController&) { }
    // The column the collapsed split shows alone: the proposed one (the secondary) unless answered.
    virtual SplitViewController::Column topColumnForCollapsing(SplitViewController&, SplitViewController::Column proposed)
    {
        return proposed;
    }
    // Collapsing onto the primary column: true when the delegate took care of the secondary column's
    // screen, false to have its screens pushed onto the primary's stack.
    virtual bool collapseSecondaryViewController(SplitViewController&, ViewController& /* secondary */, ViewController& /* primary */)
    {
        return false;
    }
    // Expanding from the primary column: the secondary column's screen, or null to have the screens
    // above the primary's root moved there.
    virtual RefPtr<ViewController> separateSecondaryViewController(SplitViewController&, ViewController& /* primary */)
    {
        return nullptr;
    }
};

} // namespace Orvex
