/*
 * A single depth-first search walks the menu tree, and the two typed lookups reuse it, checking
 * the class of the one element it returns before they cast.
 */
#include "utilities/UIMenuExtended.h"

#include "ui/Menu.h"
#include "ui/MenuAction.h"

using namespace Orvex;

namespace UIMenuExtended {

RefPtr<MenuElement> menuElementWithIdentifier(const Menu& menu, const String& identifier)
{
    for (auto& child : menu.children()) {
        if (child->identifier() == identifier)
            return child;
        // The menu passed in is not compared itself, just what lies beneath it.
        if (child->isKindOf(Menu::staticClass())) {
            // A null from the submenu falls through to the next sibling, so a fruitless branch
            // does not end the search.
            if (auto found = menuElementWithIdentifier(static_cast<const Menu&>(*child), identifier))
                return found;
        }
    }
    return nullptr;
}

RefPtr<MenuAction> actionWithIdentifier(const Menu& menu, const String& identifier)
{
    RefPtr<MenuElement> found = menuElementWithIdentifier(menu, identifier);
    if (!found || !found->isKindOf(MenuAction::staticClass()))
        return nullptr;
    return RefPtr<MenuAction>(static_cast<MenuAction*>(found.get()));
}

RefPtr<Menu> menuWithIdentifier(const Menu& menu, const String& identifier)
{
    RefPtr<MenuElement> found = menuElementWithIdentifier(menu, identifier);
    if (!found || !found->isKindOf(Menu::staticClass()))
        return nullptr;
    return RefPtr<Menu>(static_cast<Menu*>(found.get()));
}

} // namespace UIMenuExtended
