/*
 * Builds one shared table of reserved variable names on the first call of shared(), so that
 * callers such as the reference parser compare and copy ready texts.
 */
#include "engine/KPVariableNames.h"

#include "engine/KPActionContextConstants.h"

using namespace Orvex;

// Names given as literals here do not follow KPActionContextConstants.h, so a change of such a
// spelling has to be made here too.
KPVariableNames::KPVariableNames()
    : current(String::constant(VAR_CURRENT))
    , input(String::constant(VAR_IN_ALT))
    , actionIn(String::constant(VAR_ACTION_IN))
    , uid(String::constant(VAR_UID))
    , actionUID(String::constant(VAR_ACTION_UID))
    , localActionUID(String::constant(VAR_LOCAL_ACTION_UID))
    , errors(String::constant(VAR_ERRORS))
    , element(String::constant(VAR_ELEMENT))
    , self(String::constant(VAR_SELF))
    , choiceValue(String::constant(VAR_CHOICE_VALUE))
    , choiceName(String::constant(VAR_CHOICE_NAME))
    , nextTask(String::constant("$nextTask"))
    , currentTaskIndex(String::constant("$currentTaskIndex"))
    , actionPerformType(String::constant("$actionPerformType"))
    , workflowUID(String::constant("$workflowUID"))
    , workflowDisplayName(String::constant("$workflowDisplayName"))
    , glance(String::constant("$glance"))
    , actionEditor(String::constant("$actionEditor"))
    , scheduledTimesCount(String::constant("a:$scheduledTimesCount"))
    , noAnimation(String::constant("$noAnimation"))
    , voidName(String::constant(VAR_VOID))
    , timestampKey(String::constant("@timestamp"))
{
}

const KPVariableNames& KPVariableNames::shared()
{
    // A function-local static is constructed once, even when several threads make the first call
    // together.
    static const KPVariableNames names;
    return names;
}
