#pragma once

#include "ui/MenuElement.h"
#include <vector>

namespace Orvex {

// A titled list of actions and submenus ("UIMenu"); an inline menu shows its children in its
// parent's list, set apart.
class Menu final : public MenuElement {
    ORVEX_OBJECT(Menu, MenuElement)
public:
    // The platform's bits ("UIMenuOptions").
    enum Option : uint8_t { DisplayInline = 1, Destructive = 2, SingleSelection = 32 };

    Menu() = default;
    Menu(const String& title, RefPtr<Image>, const String& identifier, uint8_t options,
        std::vector<RefPtr<MenuElement>> children);
    static RefPtr<Menu> create(const String& title, std::vector<RefPtr<MenuElement>> children, uint8_t options = 0)
    {
        return make<Menu>(title, nullptr, String(), options, std::move(children));
    }

    uint8_t options() const { return m_options; }
    const std::vector<RefPtr<MenuElement>>& children() const { return m_children; }
    // The action reached by following the titles from this menu down (one title per level); null for
    // none. What a person does when choosing from a shown menu.
    RefPtr<MenuElement> elementAtTitlePath(const std::vector<String>& titles) const;

private:
    uint8_t m_options { 0 };
    std::vector<RefPtr<MenuElement>> m_children;
};

} // namespace Orvex
