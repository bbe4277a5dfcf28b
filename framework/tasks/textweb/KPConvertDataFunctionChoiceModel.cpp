/*
 * Lists the functions of Convert Date as choices, taking their count and names from the task
 * itself.
 */
#include "tasks/textweb/KPConvertDataFunctionChoiceModel.h"

#include "runtime/ClassBuilder.h"
#include "tasks/textweb/KPTask_ConvertDate.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPConvertDataFunctionChoiceModel)

uint32_t KPConvertDataFunctionChoiceModel::choiceCount() const
{
    return uint32_t(KPTask_ConvertDate::functionCount());
}

String KPConvertDataFunctionChoiceModel::choiceNameAtIndex(int32_t index) const
{
    // An index outside 0 to choiceCount() - 1 gives a null name.
    return index >= 0 && uint32_t(index) < choiceCount() ? KPTask_ConvertDate::functionName(index) : String();
}

Value KPConvertDataFunctionChoiceModel::choiceValueAtIndex(int32_t index) const
{
    return index >= 0 && uint32_t(index) < choiceCount() ? Value(index) : Value();
}

// The result is not checked against the count; the two methods above handle an index out of range.
int32_t KPConvertDataFunctionChoiceModel::choiceIndexForValue(const Value& value) const
{
    // The stored number itself: nothing reads as 0, as the function's default.
    return value.intValue();
}
