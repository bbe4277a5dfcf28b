/*
 * Defines the runtime class for KPGlanceView, which adds no behaviour of its own.
 */
#include "glance/KPGlanceView.h"

#include "runtime/ClassBuilder.h"

ORVEX_DEFINE_CLASS(KPGlanceView)
