#include "IntentsOrvexSupport.h"

#include "runtime/ClassBuilder.h"

ORVEX_DEFINE_CLASS(IntentsOrvexSupport)
