/*
 * Passes a switch's value to and from the base editor, negating it in both directions when
 * inversion is on, so that a flag written and read back comes out unchanged.
 */
#include "forms/KPPropertyEditor_Boolean.h"

#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPPropertyEditor_Boolean)

KPPropertyEditor_Boolean::KPPropertyEditor_Boolean(bool invertValue)
    : m_invertValue(invertValue)
{
}

RefPtr<KPPropertyEditor_Boolean> KPPropertyEditor_Boolean::booleanWithInvertValue(bool invertValue)
{
    return make<KPPropertyEditor_Boolean>(invertValue);
}

void KPPropertyEditor_Boolean::setPropertyValue(KPPropertyDescriptor& descriptor, const Value& object, const Value& value)
{
    if (!m_invertValue)
        return KPPropertyEditor::setPropertyValue(descriptor, object, value);
    // With inversion the flag is written as an integer: switch on gives 0, off gives 1.
    KPPropertyEditor::setPropertyValue(descriptor, object, Value(int32_t(!value.boolValue())));
}

Value KPPropertyEditor_Boolean::propertyValue(KPPropertyDescriptor& descriptor, const Value& object)
{
    Value value = KPPropertyEditor::propertyValue(descriptor, object);
    if (!m_invertValue)
        return value;
    // A stored 0 reads as 1, the reverse of the write above.
    return int32_t(!value.boolValue());
}
