/*
 * Defines the runtime class of a type that has no instances.
 */
#include "model/KPCollectionElementClass.h"

#include "runtime/ClassBuilder.h"

ORVEX_DEFINE_CLASS(KPCollectionElementClass)
