/*
 * Releases the run's current glance, if there is one, then unsets its variable and resets the
 * container state.
 */
#include "glance/KPTask_ClearGlance.h"

#include "engine/KPRuntimeActionContext.h"
#include "glance/KPGlance.h"
#include "glance/KPGlanceRelease.h"
#include "glance/KPGlanceRunVariables.h"
#include "model/KPFieldTableBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_ClearGlance,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Clear Glance", .taskFunctionName = "clearGlance" });
    table.hide(KPTaskRows::value))

KPTaskResult KPTask_ClearGlance::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Success;
    // Must come before the variable is unset, since the glance is found through the run;
    // afterwards there would be nothing left to release.
    if (RefPtr<KPGlance> root = KPGlanceRunVariables::currentGlance(*run))
        KPGlanceRelease::release({ root }, *run, nullptr);
    run->setValueForVariable(KPGlanceRunVariables::glance, Value());
    // A current container belongs to the root just dropped, so it may not outlive it.
    KPGlanceRunVariables::resetContainers(*run);
    return KPTaskResult::Success;
}

String KPTask_ClearGlance::descriptionMarkup() const
{
    return "Clears glance";
}
