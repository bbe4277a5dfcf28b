#pragma once

#include "services/KPContextMenuAction.h"
#include <vector>

namespace Orvex {
class Menu;
}

// A titled group of entries and groups; it is the parent of each member it was made with.
class KPContextMenuActionGroup : public KPContextMenuAction {
    ORVEX_OBJECT(KPContextMenuActionGroup, KPContextMenuAction)
public:
    KPContextMenuActionGroup(const Orvex::String& title, Orvex::RefPtr<Orvex::Image>,
        std::vector<Orvex::RefPtr<KPContextMenuAction>> actions);
    ~KPContextMenuActionGroup() override;
    static Orvex::RefPtr<KPContextMenuActionGroup> actionGroupWithTitle(
        const Orvex::String& title, std::vector<Orvex::RefPtr<KPContextMenuAction>> actions);
    static Orvex::RefPtr<KPContextMenuActionGroup> actionGroupWithTitle(const Orvex::String& title,
        Orvex::RefPtr<Orvex::Image>, std::vector<Orvex::RefPtr<KPContextMenuAction>> actions);

    const std::vector<Orvex::RefPtr<KPContextMenuAction>>& actions() const { return m_actions; }
    // The members a menu shows: the `noAction` marker left out.
    std::vector<Orvex::RefPtr<KPContextMenuAction>> shownActions() const;
    // Shown inline in a system menu rather than as a submenu.
    virtual bool displaysInline() const { return false; }

    // The preview group: the title and the members' preview actions.
    Orvex::RefPtr<Orvex::Menu> previewActionGroup();
    Orvex::RefPtr<Orvex::MenuElement> previewAction() override;
    // A menu of the members' elements, titled only when nested: a menu's top level has no title.
    Orvex::RefPtr<Orvex::MenuElement> uiMenuElement() override;

private:
    std::vector<Orvex::RefPtr<KPContextMenuAction>> m_actions;
};
