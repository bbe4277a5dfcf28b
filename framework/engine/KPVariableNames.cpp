#include "engine/KPVariableNames.h"

#include "engine/KPActionContextConstants.h"

using namespace Orvex;

KPVariableNames::KPVariableNames()
    : current(VAR_CURRENT)
    , input(VAR_IN_ALT)
    , actionIn(VAR_ACTION_IN)
    , uid(VAR_UID)
    , actionUID(VAR_ACTION_UID)
    , localActionUID(VAR_LOCAL_ACTION_UID)
    , errors(VAR_ERRORS)
    , element(VAR_ELEMENT)
    , self(VAR_SELF)
    , nextTask("$nextTask")
    , currentTaskIndex("$currentTaskIndex")
    , actionPerformType("$actionPerformType")
    , workflowUID("$workflowUID")
    , workflowDisplayName("$workflowDisplayName")
    , glance("$glance")
    , actionEditor("$actionEditor")
    , scheduledTimesCount("a:$scheduledTimesCount")
    , noAnimation("$noAnimation")
    , voidName(VAR_VOID)
    , timestampKey("@timestamp")
{
}

const KPVariableNames& KPVariableNames::shared()
{
    static const KPVariableNames names;
    return names;
}
