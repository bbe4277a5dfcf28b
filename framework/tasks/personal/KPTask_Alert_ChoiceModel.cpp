/*
 * Serves the alert offsets of KPTask_AddReminder::listAlerts as choices addressed by position,
 * each call fetching the list anew.
 */
#include "tasks/personal/KPTask_Alert_ChoiceModel.h"

#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "tasks/personal/KPTask_AddReminder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_Alert_ChoiceModel)

uint32_t KPTask_Alert_ChoiceModel::choiceCount() const
{
    return uint32_t(KPTask_AddReminder::listAlerts()->count());
}

String KPTask_Alert_ChoiceModel::choiceNameAtIndex(int32_t index) const
{
    Value value = choiceValueAtIndex(index);
    return value ? KPTask_AddReminder::alertAsString(value.intValue()) : String();
}

Value KPTask_Alert_ChoiceModel::choiceValueAtIndex(int32_t index) const
{
    auto alerts = KPTask_AddReminder::listAlerts();
    // The sign is tested before the cast, as -1 cast to size_t would be huge. An index outside the
    // list gives an empty value, hence an empty name.
    return index >= 0 && size_t(index) < alerts->count() ? alerts->at(size_t(index)) : Value();
}

int32_t KPTask_Alert_ChoiceModel::choiceIndexForValue(const Value& value) const
{
    auto alerts = KPTask_AddReminder::listAlerts();
    for (size_t index = 0; index < alerts->count(); ++index) {
        if (alerts->at(index).isEqual(value))
            return int32_t(index);
    }
    // An index meaning "not listed", unlike the offset -1 of "None".
    return -1;
}
