/*
 * Gathers entries and nested groups into one node and builds menus from them recursively. Both
 * menu forms walk the members left by shownActions() and call the same virtual method on each, so
 * an entry adds one element and a group adds a whole menu. The parent link set at construction
 * decides whether a group counts as the top level.
 */
#include "services/KPContextMenuActionGroup.h"

#include "image/Image.h"
#include "runtime/ClassBuilder.h"
#include "ui/Menu.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPContextMenuActionGroup)

KPContextMenuActionGroup::KPContextMenuActionGroup(
    const String& title, RefPtr<Image> image, std::vector<RefPtr<KPContextMenuAction>> actions)
    : KPContextMenuAction(title, std::move(image), Default, Handler())
    , m_actions(std::move(actions))
{
    // The shared marker belongs to no group.
    for (auto& action : m_actions) {
        // The marker is one object shared by every menu, so a parent set on it would show up
        // everywhere. An entry placed in two groups keeps the later one as its parent.
        if (action && !action->isNoAction())
            action->setParent(this);
    }
}

KPContextMenuActionGroup::~KPContextMenuActionGroup() = default;

RefPtr<KPContextMenuActionGroup> KPContextMenuActionGroup::actionGroupWithTitle(
    const String& title, std::vector<RefPtr<KPContextMenuAction>> actions)
{
    return make<KPContextMenuActionGroup>(title, nullptr, std::move(actions));
}

RefPtr<KPContextMenuActionGroup> KPContextMenuActionGroup::actionGroupWithTitle(
    const String& title, RefPtr<Image> image, std::vector<RefPtr<KPContextMenuAction>> actions)
{
    return make<KPContextMenuActionGroup>(title, std::move(image), std::move(actions));
}

std::vector<RefPtr<KPContextMenuAction>> KPContextMenuActionGroup::shownActions() const
{
    std::vector<RefPtr<KPContextMenuAction>> shown;
    for (auto& action : m_actions) {
        // Null members are dropped here too, which lets the loops below dereference each member
        // without a check.
        if (action && !action->isNoAction())
            shown.push_back(action);
    }
    return shown;
}

RefPtr<Menu> KPContextMenuActionGroup::previewActionGroup()
{
    std::vector<RefPtr<MenuElement>> children;
    for (auto& member : shownActions())
        children.push_back(member->previewAction());
    return Menu::create(title(), std::move(children));
}

RefPtr<MenuElement> KPContextMenuActionGroup::previewAction()
{
    return previewActionGroup();
}

RefPtr<MenuElement> KPContextMenuActionGroup::uiMenuElement()
{
    std::vector<RefPtr<MenuElement>> children;
    for (auto& member : shownActions())
        children.push_back(member->uiMenuElement());
    // The parent link is weak, so the outer group must be alive while a nested menu is built, or
    // the nested one loses its title as a top level does.
    return make<Menu>(parent() ? title() : String(), image(), String(), displaysInline() ? Menu::DisplayInline : 0,
        std::move(children));
}
