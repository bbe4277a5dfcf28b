/*
 * Serves choices by position from two lists and answers nil for a position outside a list, so the
 * lists may differ in length.
 */
#include "forms/KPBasicChoiceModel.h"

#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPBasicChoiceModel)

namespace {

// The sign is tested before the cast, which would turn -1 into a huge size_t. The -1 that
// choiceIndexForValue gives for an unknown value can thus be passed back in and yields nil.
Value choiceElementAt(const Array& list, int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= list.count())
        return {};
    return list[static_cast<size_t>(index)];
}

} // namespace

KPBasicChoiceModel::KPBasicChoiceModel()
    : KPBasicChoiceModel(nullptr, nullptr)
{
}

// A null list becomes an empty one, so the other methods can dereference both members without a
// check.
KPBasicChoiceModel::KPBasicChoiceModel(RefPtr<Array> values, RefPtr<Array> names)
    : m_values(values ? std::move(values) : Array::create(false))
    , m_names(names ? std::move(names) : Array::create(false))
{
}

KPBasicChoiceModel::~KPBasicChoiceModel() = default;

RefPtr<KPBasicChoiceModel> KPBasicChoiceModel::modelWithValues(RefPtr<Array> values, RefPtr<Array> names)
{
    return make<KPBasicChoiceModel>(std::move(values), std::move(names));
}

uint32_t KPBasicChoiceModel::choiceCount() const
{
    return static_cast<uint32_t>(m_values->count());
}

String KPBasicChoiceModel::choiceNameAtIndex(int32_t index) const
{
    Value name = choiceElementAt(*m_names, index);
    return name.isString() ? name.string() : (name ? name.description() : String());
}

Value KPBasicChoiceModel::choiceValueAtIndex(int32_t index) const
{
    return choiceElementAt(*m_values, index);
}

int32_t KPBasicChoiceModel::choiceIndexForValue(const Value& value) const
{
    // With duplicate values the first position wins.
    for (size_t i = 0; i < m_values->count(); ++i) {
        if ((*m_values)[i].isEqual(value))
            return static_cast<int32_t>(i);
    }
    return -1;
}
