/*
 * Makes an inline group from a title and its actions, passing null for the constructor's second
 * argument and moving the actions in.
 */
#include "services/KPInlineContextMenuActionGroup.h"

#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPInlineContextMenuActionGroup)

RefPtr<KPInlineContextMenuActionGroup> KPInlineContextMenuActionGroup::actionGroupWithTitle(
    const String& title, std::vector<RefPtr<KPContextMenuAction>> actions)
{
    return make<KPInlineContextMenuActionGroup>(title, nullptr, std::move(actions));
}
