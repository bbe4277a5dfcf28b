/*
 * Maps positions in a fixed table to data-type numbers and back. A position is not a type number,
 * so reordering the table changes what a stored index means but not what a stored value means.
 */
#include "forms/KPDataType_ChoiceModel.h"

#include "runtime/ClassBuilder.h"
#include "viewers/KPDataDescriptor.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDataType_ChoiceModel)

std::span<const int32_t> KPDataType_ChoiceModel::values()
{
    // The table is static because the returned span merely points at it.
    static constexpr int32_t table[] = { 0, 33, 6, 27, 13, 17, 32, 31, 35, 2, 9, 10, 11, 22, 21, 19, 18, 7, 15, 29,
        5, 4, 28, 26, 25, 24, 1, 12, 3, 20, 14, 30, 8, 16, 34 };
    return table;
}

String KPDataType_ChoiceModel::choiceNameAtIndex(int32_t index) const
{
    Value value = choiceValueAtIndex(index);
    return value ? KPDataDescriptor::dataDescriptorTypeName(value.intValue()) : String();
}

Value KPDataType_ChoiceModel::choiceValueAtIndex(int32_t index) const
{
    auto table = values();
    if (index < 0 || static_cast<size_t>(index) >= table.size())
        return {};
    return table[static_cast<size_t>(index)];
}

int32_t KPDataType_ChoiceModel::choiceIndexForValue(const Value& value) const
{
    auto table = values();
    // Position 1 holds 33, so looking up 33 gives 1; 23 is not in the table and gives -1.
    for (size_t i = 0; i < table.size(); ++i) {
        if (value.isEqual(Value(table[i])))
            return static_cast<int32_t>(i);
    }
    return -1;
}
