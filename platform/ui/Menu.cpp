/*
 * Builds a menu from its title, options and children, and finds an entry by following titles down
 * through its submenus.
 */
#include "ui/Menu.h"

#include "runtime/ClassBuilder.h"

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(Menu, "UIMenu")

Menu::Menu(const String& title, RefPtr<Image> image, const String& identifier, uint8_t options,
    std::vector<RefPtr<MenuElement>> children)
    : MenuElement(title, std::move(image), identifier)
    , m_options(options)
    , m_children(std::move(children))
{
}

// An empty path answers null, and so does one that goes on past an action, which has no entries to
// search.
RefPtr<MenuElement> Menu::elementAtTitlePath(const std::vector<String>& titles) const
{
    const Menu* menu = this;
    RefPtr<MenuElement> found;
    for (auto& title : titles) {
        if (!menu)
            return nullptr;
        found = nullptr;
        // Inline submenus show their children in this list.
        std::vector<const Menu*> lists { menu };
        for (size_t index = 0; index < lists.size() && !found; ++index) {
            for (auto& child : lists[index]->children()) {
                auto* submenu = child->isKindOf(Menu::staticClass()) ? static_cast<const Menu*>(child.get()) : nullptr;
                // The list grows while it is walked, so nested inline menus are searched too,
                // after the direct entries. An inline menu cannot be found by its own title.
                if (submenu && (submenu->options() & DisplayInline))
                    lists.push_back(submenu);
                else if (child->title() == title) {
                    found = child;
                    break;
                }
            }
        }
        if (!found)
            return nullptr;
        menu = found->isKindOf(Menu::staticClass()) ? static_cast<const Menu*>(found.get()) : nullptr;
    }
    return found;
}

} // namespace Orvex
