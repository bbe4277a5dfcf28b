/*
 * Supplies the class definition for the abstract base of launcher cells.
 */
#include "launcher/KPActionCellBase.h"

#include "runtime/ClassBuilder.h"

ORVEX_DEFINE_CLASS(KPActionCellBase)
