#include "glance/KPTask_ClearGlance.h"

#include "runtime/ClassBuilder.h"

ORVEX_DEFINE_CLASS(KPTask_ClearGlance)
