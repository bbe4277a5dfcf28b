/*
 * Turns a row index into a name and a value and back, the value being the index itself as a
 * number, so row 2 gives "Right" and 2, and the value 2 gives row 2.
 */
#include "forms/KPTextAlignmentChoiceModel.h"

#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTextAlignmentChoiceModel)

namespace {

constexpr const char* textAlignmentNames[] = { "Left", "Center", "Right", "Justified" };
constexpr int32_t textAlignmentCount = 4;

} // namespace

KPTextAlignmentChoiceModel::KPTextAlignmentChoiceModel(bool showJustified)
    : m_showJustified(showJustified)
{
}

RefPtr<KPTextAlignmentChoiceModel> KPTextAlignmentChoiceModel::modelWithShowJustified(bool showJustified)
{
    return make<KPTextAlignmentChoiceModel>(showJustified);
}

String KPTextAlignmentChoiceModel::choiceNameAtIndex(int32_t index) const
{
    return index >= 0 && index < textAlignmentCount ? String(textAlignmentNames[index]) : String();
}

Value KPTextAlignmentChoiceModel::choiceValueAtIndex(int32_t index) const
{
    return index >= 0 && index < textAlignmentCount ? Value(index) : Value();
}

int32_t KPTextAlignmentChoiceModel::choiceIndexForValue(const Value& value) const
{
    for (int32_t index = 0; index < textAlignmentCount; ++index) {
        if (value.isEqual(Value(index)))
            return index;
    }
    // The two lookups by index reject -1 and answer a default String or Value, so an unmatched
    // value never reads outside the table.
    return -1;
}
