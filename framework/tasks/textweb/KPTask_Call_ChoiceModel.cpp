/*
 * Feeds the call kinds to a choice editor straight from KPTask_Call's table, so a new template
 * shows up here by itself.
 */
#include "tasks/textweb/KPTask_Call_ChoiceModel.h"

#include "runtime/ClassBuilder.h"
#include "tasks/textweb/KPTask_Call.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_Call_ChoiceModel)

uint32_t KPTask_Call_ChoiceModel::choiceCount() const
{
    return uint32_t(KPTask_Call::callTypeCount());
}

String KPTask_Call_ChoiceModel::choiceNameAtIndex(int32_t index) const
{
    String name = KPTask_Call::callTypeName(index);
    return name.isNull() ? String::empty() : name;
}

Value KPTask_Call_ChoiceModel::choiceValueAtIndex(int32_t index) const
{
    return Value(int64_t(index));
}

// No search is needed: choiceValueAtIndex stores the index itself as the value.
int32_t KPTask_Call_ChoiceModel::choiceIndexForValue(const Value& value) const
{
    return value.intValue();
}
