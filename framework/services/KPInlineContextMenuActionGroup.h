/*
 * Declares a variant of KPContextMenuActionGroup that differs in answering true to displaysInline;
 * it inherits the base constructors and adds a factory for groups with just a title and actions.
 */
#pragma once

#include "services/KPContextMenuActionGroup.h"

// A group whose members a system menu shows inline.
class KPInlineContextMenuActionGroup final : public KPContextMenuActionGroup {
    ORVEX_OBJECT(KPInlineContextMenuActionGroup, KPContextMenuActionGroup)
public:
    using KPContextMenuActionGroup::KPContextMenuActionGroup;
    static Orvex::RefPtr<KPInlineContextMenuActionGroup> actionGroupWithTitle(
        const Orvex::String& title, std::vector<Orvex::RefPtr<KPContextMenuAction>> actions);

    bool displaysInline() const override { return true; }
};
