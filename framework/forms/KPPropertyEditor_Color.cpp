/*
 * Holds the class definition macro of the colour editor, whose methods are inline in its header.
 */
#include "forms/KPPropertyEditor_Color.h"

#include "runtime/ClassBuilder.h"

ORVEX_DEFINE_CLASS(KPPropertyEditor_Color)
