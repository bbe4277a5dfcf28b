#pragma once

#include "services/KPContextMenuAction.h"
#include <vector>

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

private:
    std::vector<Orvex::RefPtr<KPContextMenuAction>> m_actions;
};
