/*
 * Lays out a primary and a secondary navigation controller in one container view and moves screens
 * between them as the split collapses and expands. The container's layout pass calls
 * layoutColumns(), which first settles from the device and the width whether the split is
 * collapsed, then lets the delegate choose the column that stays, moves screens to match, and at
 * last sets the frames. Calls from outside and the edge swipe change the columns or the display
 * mode; they update the state and mark the view for layout, so the columns' frames are set in
 * layoutColumns() alone.
 */
#include "ui/SplitViewController.h"

#include "loop/RunLoop.h"
#include "runtime/ClassBuilder.h"
#include "ui/DeviceProfile.h"
#include "ui/NavigationController.h"
#include "ui/PanGestureRecognizer.h"
#include "ui/SystemColors.h"
#include <algorithm>

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(SplitViewController, "UISplitViewController")

namespace {

// The split's view, which places the columns whenever it lays out.
class SplitColumnsView final : public View {
    ORVEX_OBJECT(SplitColumnsView, View)
public:
    explicit SplitColumnsView(SplitViewController& controller) : m_controller(&controller) { }

protected:
    void layoutSubviews() override
    {
        if (RefPtr<SplitViewController> controller = m_controller.strongRef())
            controller->layoutColumns();
    }

private:
    // Weak so that the view does not keep its controller alive; layout does nothing once the
    // controller is gone.
    WeakPtr<SplitViewController> m_controller;
};

// A swipe that starts this close to the left edge reveals the primary column.
constexpr double revealEdgeWidth = 24;
constexpr double revealDistance = 40;

} // namespace

ORVEX_DEFINE_CLASS(SplitColumnsView)

SplitViewController::SplitViewController()
    : m_isCollapsed(DeviceProfile::current().idiom != UserInterfaceIdiom::Pad)
{
}
SplitViewController::~SplitViewController() = default;

void SplitViewController::loadView()
{
    auto container = make<SplitColumnsView>(*this);
    container->setBackgroundColor(SystemColors::systemBackground(Appearance::currentInterfaceStyle()));
    // The handler holds the split weakly because the split's own view holds the recognizer; a
    // strong reference would close a cycle.
    WeakPtr<SplitViewController> weak(this);
    auto reveal = make<PanGestureRecognizer>([weak](GestureRecognizer& gesture) {
        RefPtr<SplitViewController> split = weak.strongRef();
        if (!split || gesture.state() != GestureRecognizer::State::Ended)
            return;
        auto& pan = static_cast<PanGestureRecognizer&>(gesture);
        Point start = pan.firstTouchLocationInView(split->view().get());
        Point moved = pan.translationInView(split->view().get());
        if (!split->m_presentsWithGesture || split->m_isCollapsed || split->isPrimaryShown())
            return;
        // A drag from x = 10 to x = 55 counts; one from x = 30 does not, however far it goes.
        if (start.x <= revealEdgeWidth && moved.x >= revealDistance)
            split->showColumn(Column::Primary);
    });
    container->addGestureRecognizer(reveal);
    setView(container);
}

RefPtr<ViewController> SplitViewController::viewControllerForColumn(Column column) const
{
    RefPtr<NavigationController> navigation = navigationControllerForColumn(column);
    if (!navigation || navigation->viewControllers().empty())
        return nullptr;
    // The front of the stack is the root, so screens pushed over it do not change the answer.
    return navigation->viewControllers().front();
}

RefPtr<NavigationController> SplitViewController::navigationControllerForColumn(Column column) const
{
    switch (column) {
    case Column::Primary:
        return m_primary;
    case Column::Secondary:
        return m_secondary;
    case Column::Supplementary:
        break;
    }
    return nullptr;
}

void SplitViewController::setViewController(RefPtr<ViewController> controller, Column column)
{
    if (column == Column::Supplementary)
        return;
    RefPtr<NavigationController>& slot = column == Column::Primary ? m_primary : m_secondary;
    // A column replaced while it shows: the screen that goes disappears and the one that comes appears.
    bool shown = isOnScreen() && (column == Column::Secondary || isPrimaryShown());
    // The local reference keeps the old column alive through the end of its transition, after the
    // slot and its parent have let go.
    if (RefPtr<NavigationController> old = slot) {
        if (shown)
            old->beginAppearanceTransition(false, false);
        // Its view leaves the columns too, or it would stay over the one that comes.
        if (old->isViewLoaded() && isViewLoaded() && old->view()->superview() == view())
            old->view()->removeFromSuperview();
        old->removeFromParentViewController();
        if (shown)
            old->endAppearanceTransition(false, false);
    }
    slot = nullptr;
    if (controller) {
        // A navigation controller becomes the column itself; the kind check is what makes the cast
        // valid.
        if (controller->isKindOf(NavigationController::staticClass()))
            slot = RefPtr<NavigationController>(static_cast<NavigationController*>(controller.get()));
        else
            slot = NavigationController::create(std::move(controller));
        addChildViewController(slot);
        if (shown) {
            slot->beginAppearanceTransition(true, false);
            slot->endAppearanceTransition(true, false);
        }
    }
    if (isViewLoaded())
        view()->setNeedsLayout();
}

void SplitViewController::showDetailViewController(RefPtr<ViewController> controller)
{
    if (!controller)
        return;
    if (isCollapsedOntoPrimary() && m_primary) {
        m_primary->pushViewController(std::move(controller), true);
        return;
    }
    setViewController(std::move(controller), Column::Secondary);
}

void SplitViewController::collapseOntoPrimary()
{
    if (!m_secondary || !m_primary)
        return;
    RefPtr<NavigationController> secondary = m_secondary;
    bool handled = m_delegate && m_delegate->collapseSecondaryViewController(*this, *secondary, *m_primary);
    std::vector<RefPtr<ViewController>> moved;
    if (!handled) {
        // Taken off the old stack first so that no screen sits in two stacks. A primary of [list]
        // and a secondary of [a, b] end as [list, a, b] with no secondary column.
        moved = secondary->viewControllers();
        secondary->setViewControllers({}, false);
    }
    setViewController(nullptr, Column::Secondary);
    for (auto& controller : moved)
        m_primary->pushViewController(controller, false);
}

void SplitViewController::separateFromPrimary()
{
    if (!m_primary)
        return;
    RefPtr<ViewController> secondary = m_delegate ? m_delegate->separateSecondaryViewController(*this, *m_primary) : nullptr;
    if (!secondary && m_primary->viewControllers().size() > 1) {
        // Without an answer from the delegate the root stays and the rest moves: [list, a, b]
        // becomes [list] and [a, b]. The copy is made before the pop takes the screens off.
        std::vector<RefPtr<ViewController>> stack = m_primary->viewControllers();
        std::vector<RefPtr<ViewController>> above(stack.begin() + 1, stack.end());
        m_primary->popToRootViewController(false);
        auto navigation = make<NavigationController>();
        navigation->setViewControllers(above, false);
        secondary = navigation;
    }
    // With only a root on the stack and no answer, the secondary column is left as it is.
    if (secondary)
        setViewController(secondary, Column::Secondary);
}

void SplitViewController::setPreferredDisplayMode(int64_t mode)
{
    m_preferredDisplayMode = mode;
    if (!m_isCollapsed)
        changeDisplayMode(mode == Automatic ? OneBesideSecondary : mode);
}

int64_t SplitViewController::displayMode() const
{
    return m_isCollapsed ? SecondaryOnly : m_displayMode;
}

bool SplitViewController::isPrimaryShown() const
{
    return m_isCollapsed ? m_collapsedOntoPrimary : m_displayMode != SecondaryOnly;
}

void SplitViewController::showColumn(Column column)
{
    if (column != Column::Primary || m_isCollapsed)
        return;
    // Any preference but OneOverSecondary, SecondaryOnly included, reveals the primary beside the
    // secondary.
    if (m_displayMode == SecondaryOnly)
        changeDisplayMode(m_preferredDisplayMode == OneOverSecondary ? OneOverSecondary : OneBesideSecondary);
}

void SplitViewController::hideColumn(Column column)
{
    if (column != Column::Primary || m_isCollapsed)
        return;
    changeDisplayMode(SecondaryOnly);
}

void SplitViewController::changeDisplayMode(int64_t mode)
{
    if (mode == m_displayMode)
        return;
    RefPtr<SplitViewController> protect(this);
    // The delegate hears of the mode before it is stored, so displayMode() still gives the old one
    // during the call.
    if (m_delegate)
        m_delegate->splitViewControllerWillChangeToDisplayMode(*this, mode);
    bool wasShown = isPrimaryShown();
    m_displayMode = mode;
    // Going between beside and over keeps the primary shown, so no appearance calls are sent.
    if (wasShown != isPrimaryShown())
        primaryAppears(isPrimaryShown());
    if (isViewLoaded())
        view()->setNeedsLayout();
}

void SplitViewController::primaryAppears(bool appearing)
{
    if (!isOnScreen() || !m_primary)
        return;
    RefPtr<NavigationController> primary = m_primary;
    primary->beginAppearanceTransition(appearing, true);
    // The transition ends in a later run loop task, and the captured reference keeps the column
    // alive until then.
    RunLoop::main().post([primary, appearing] { primary->endAppearanceTransition(appearing, true); });
}

double SplitViewController::primaryColumnWidth() const
{
    double width = m_laidOutWidth > 0 ? m_laidOutWidth : DeviceProfile::current().screenSize.width;
    // At a fraction of 0.35 within 320 to 500, 1000 points give 350, 800 give 280 and so 320, 1600
    // give 560 and so 500. A minimum above the maximum wins.
    return std::clamp(width * m_primaryFraction, m_minimumPrimaryWidth, std::max(m_minimumPrimaryWidth, m_maximumPrimaryWidth));
}

bool SplitViewController::shouldCollapse(double width) const
{
    return DeviceProfile::current().idiom != UserInterfaceIdiom::Pad || width < minimumExpandedWidth;
}

void SplitViewController::layoutColumns()
{
    RefPtr<SplitViewController> protect(this);
    RefPtr<View> container = view();
    Rect bounds = container->bounds();
    m_laidOutWidth = bounds.size.width;
    bool collapse = shouldCollapse(bounds.size.width);
    bool first = !m_hasLaidOut;
    m_hasLaidOut = true;
    // The constructor has already set the collapsed state from the device, so the first layout
    // must enter here even without a change; otherwise the delegate would not be asked for the top
    // column.
    if (collapse != m_isCollapsed || first) {
        bool wasShown = isPrimaryShown();
        bool wasOntoPrimary = isCollapsedOntoPrimary();
        m_isCollapsed = collapse;
        m_collapsedOntoPrimary = collapse && m_delegate
            && m_delegate->topColumnForCollapsing(*this, Column::Secondary) == Column::Primary;
        if (wasShown != isPrimaryShown())
            primaryAppears(isPrimaryShown());
        if (m_collapsedOntoPrimary)
            collapseOntoPrimary();
        else if (wasOntoPrimary)
            separateFromPrimary();
        // Told after the screens have moved, so the delegate finds the columns already rearranged.
        if (m_delegate) {
            if (collapse)
                m_delegate->splitViewControllerDidCollapse(*this);
            else
                m_delegate->splitViewControllerDidExpand(*this);
        }
    }
    // Read only now, because collapsing or separating may have replaced or cleared the secondary
    // column.
    RefPtr<View> primaryView = m_primary ? m_primary->view() : nullptr;
    RefPtr<View> secondaryView = m_secondary ? m_secondary->view() : nullptr;
    bool showPrimary = isPrimaryShown() && primaryView;
    double primaryWidth = !showPrimary ? 0 : m_isCollapsed ? bounds.size.width : primaryColumnWidth();
    if (secondaryView) {
        if (secondaryView->superview() != container)
            container->insertSubview(secondaryView, 0);
        bool beside = showPrimary && m_displayMode == OneBesideSecondary;
        // The extra point leaves a gap between the columns: at 1000 wide the primary takes 350 and
        // the secondary starts at 351 with 649. In the over mode the secondary keeps the full
        // width and the primary covers part of it.
        double left = beside ? primaryWidth + 1 : 0;
        secondaryView->setFrame({ { bounds.origin.x + left, bounds.origin.y }, { std::max(0.0, bounds.size.width - left), bounds.size.height } });
        secondaryView->setSafeAreaInsets(container->safeAreaInsets());
    }
    if (primaryView) {
        if (!showPrimary) {
            if (primaryView->superview() == container)
                primaryView->removeFromSuperview();
        } else {
            container->addSubview(primaryView);
            primaryView->setFrame({ bounds.origin, { primaryWidth, bounds.size.height } });
            primaryView->setSafeAreaInsets(container->safeAreaInsets());
        }
    }
}

RefPtr<ViewController> SplitViewController::visibleChildViewController() const
{
    // Falls back to the primary when there is no secondary column; null when neither is set.
    if (isCollapsedOntoPrimary() || !m_secondary)
        return m_primary;
    return m_secondary;
}

std::vector<RefPtr<ViewController>> SplitViewController::visibleChildViewControllers() const
{
    std::vector<RefPtr<ViewController>> shown;
    // The primary comes first and only while shown; a secondary column is listed whenever it is
    // set.
    if (m_primary && isPrimaryShown())
        shown.push_back(m_primary);
    if (m_secondary)
        shown.push_back(m_secondary);
    return shown;
}

} // namespace Orvex
