/*
 * Keeps the tabs as child controllers and tracks the selected one by index. Changing the selection
 * on screen runs paired appearance transitions on the old and new tabs, begun at once and ended
 * from the main run loop.
 */
#include "ui/TabBarController.h"

#include "loop/RunLoop.h"
#include "runtime/ClassBuilder.h"

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(TabBarController, "UITabBarController",
    b.property<&TabBarController::selectedIndex, &TabBarController::setSelectedIndex>("selectedIndex"))

void TabBarController::setViewControllers(const std::vector<RefPtr<ViewController>>& tabs)
{
    while (!childViewControllers().empty())
        childViewControllers().back()->removeFromParentViewController();
    for (auto& tab : tabs)
        addChildViewController(tab);
    // Going from four tabs with index 3 selected to two tabs resets the index to 0.
    if (m_selectedIndex >= tabs.size())
        m_selectedIndex = 0;
}

int64_t TabBarController::selectedIndex() const
{
    return childViewControllers().empty() ? -1 : static_cast<int64_t>(m_selectedIndex);
}

void TabBarController::setSelectedIndex(int64_t index)
{
    // The negative test comes first, since a cast would turn -1 into a huge index.
    if (index < 0 || static_cast<size_t>(index) >= childViewControllers().size()
        || static_cast<size_t>(index) == m_selectedIndex)
        return;
    RefPtr<ViewController> old = selectedViewController();
    bool shown = isOnScreen();
    if (shown)
        old->beginAppearanceTransition(false, false);
    // The index changes between the two begin calls, so the old tab is still the selected one
    // while its own begins.
    m_selectedIndex = static_cast<size_t>(index);
    RefPtr<ViewController> selected = selectedViewController();
    if (!shown)
        return;
    selected->beginAppearanceTransition(true, false);
    // The closure holds both controllers, so they outlive a change of tabs before it runs.
    RunLoop::main().post([old, selected] {
        old->endAppearanceTransition(false, false);
        selected->endAppearanceTransition(true, false);
    });
}

RefPtr<ViewController> TabBarController::selectedViewController() const
{
    auto& tabs = childViewControllers();
    return m_selectedIndex < tabs.size() ? tabs[m_selectedIndex] : nullptr;
}

} // namespace Orvex
