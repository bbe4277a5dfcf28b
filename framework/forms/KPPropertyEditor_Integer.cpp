/*
 * Turns an edited value into a whole number before the base editor writes it.
 */
#include "forms/KPPropertyEditor_Integer.h"

#include "runtime/ClassBuilder.h"
#include "utilities/NSStringExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPPropertyEditor_Integer)

void KPPropertyEditor_Integer::setPropertyValue(KPPropertyDescriptor& descriptor, const Value& object, const Value& value)
{
    // Nil skips the parse and is written as nil; any other value, even a number, is parsed from
    // its text form.
    KPPropertyEditor::setPropertyValue(descriptor, object, value ? NSStringExtended::parseInt(value.description()) : Value());
}
