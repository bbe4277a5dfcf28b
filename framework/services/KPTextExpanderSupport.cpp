/*
 * Ties the snippet kit to the user's stored setting and hands out one shared expander. The setting
 * reaches the kit's process-wide switch when an expander is made and whenever the setting is
 * changed here.
 */
#include "services/KPTextExpanderSupport.h"

#include "engine/KPActionPerformer.h"
#include "model/KPSettings.h"
#include "net/URL.h"
#include "services/KPTextExpander.h"
#include <mutex>

using namespace Orvex;

RefPtr<KPTextExpander> KPTextExpanderSupport::textExpander()
{
    static std::once_flag once;
    static RefPtr<KPTextExpander> shared;
    std::call_once(once, [] { shared = newTextExpander(); });
    return shared;
}

RefPtr<KPTextExpander> KPTextExpanderSupport::newTextExpander()
{
    // Sets the switch for every expander, not just the new one.
    KPTextExpander::setExpansionEnabled(textExpanderEnabled());
    return make<KPTextExpander>();
}

void KPTextExpanderSupport::updateTextExpanderSnippets()
{
    RefPtr<KPTextExpander> expander = textExpander();
    expander->setCallbackScheme("orvex");
    expander->getSnippets();
}

bool KPTextExpanderSupport::textExpanderInstalled()
{
    return KPTextExpander::textExpanderInstalled();
}

bool KPTextExpanderSupport::textExpanderEnabled()
{
    // Answers from the stored setting, not from the kit's current switch.
    return KPSettings::getInstance().textExpanderEnabled();
}

void KPTextExpanderSupport::setTextExpanderEnabled(bool enabled)
{
    KPSettings::getInstance().setTextExpanderEnabled(enabled);
    KPTextExpander::setExpansionEnabled(enabled);
}

void KPTextExpanderSupport::maybeUpdateTextExpanderSnippets()
{
    // snippetsShared comes last because it reads and parses files, which the two earlier checks
    // can spare.
    if (textExpanderInstalled() && textExpanderEnabled() && !KPTextExpander::snippetsShared())
        KPActionPerformer::actionPerformer()->queueActionURL(KPActionPerformer::updateTextExpanderSnippetsURL());
}
