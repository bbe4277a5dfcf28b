#include "glance/KPTask_ClearGlance.h"

#include "model/KPFieldTableBuilder.h"

ORVEX_DEFINE_CLASS(KPTask_ClearGlance,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Clear Glance", .taskFunctionName = "clearGlance" }))
