/*
 * Defines the runtime class of a view that leaves layout to a callback.
 */
#include "engine/KPControllerRootView.h"

#include "runtime/ClassBuilder.h"

ORVEX_DEFINE_CLASS(KPControllerRootView)
