// Ordering values by an order-by text: keys read from each value as variable paths in a context.

#include "engine/KPActionContext.h"
#include "engine/KPTask.h"
#include "engine/KPVariableNames.h"
#include "runtime/Array.h"
#include "utilities/KPValueHolder.h"
#include <algorithm>

using namespace Orvex;

namespace {

// The texts of the keys read with "$element", "self" and "$choiceValue" bound to the value.
std::vector<String> orderByTexts(const Value& value, const std::vector<String>& keys, KPActionContext& context)
{
    auto& names = KPVariableNames::shared();
    const String bound[] = { names.element, names.self, names.choiceValue };
    for (const String& name : bound)
        context.setValueForVariable(name, value);
    std::vector<String> texts;
    texts.reserve(keys.size());
    for (const String& key : keys) {
        Value read = context.valueForVariable(key, Value());
        texts.push_back(read ? read.description() : String::empty());
    }
    for (const String& name : bound)
        context.setValueForVariable(name, Value());
    return texts;
}

std::vector<String> orderByKeys(const String& orderBy)
{
    return orderBy.split(",");
}

// The first key in the asked direction, every later one ascending.
std::strong_ordering compareOrderByTexts(const std::vector<String>& first, const std::vector<String>& second, bool ascending)
{
    for (size_t index = 0; index < first.size() && index < second.size(); ++index) {
        auto order = ascending || index > 0 ? first[index] <=> second[index] : second[index] <=> first[index];
        if (order != 0)
            return order;
    }
    return std::strong_ordering::equal;
}

} // namespace

std::strong_ordering KPTask::compareValues(
    const Value& value1, const Value& value2, const String& orderBy, bool ascending, KPActionContext& context)
{
    auto keys = orderByKeys(orderBy);
    return compareOrderByTexts(orderByTexts(KPValueHolder::value(value1), keys, context),
        orderByTexts(KPValueHolder::value(value2), keys, context), ascending);
}

RefPtr<Array> KPTask::sortedArray(const Array& list, const String& orderBy, bool ascending, KPActionContext& context)
{
    // Each element's keys are read once, not at every comparison.
    auto keys = orderByKeys(orderBy);
    std::vector<std::pair<Value, std::vector<String>>> entries;
    entries.reserve(list.count());
    for (const Value& element : list.items())
        entries.emplace_back(element, orderByTexts(KPValueHolder::value(element), keys, context));
    std::stable_sort(entries.begin(), entries.end(), [&](const auto& a, const auto& b) {
        return compareOrderByTexts(a.second, b.second, ascending) < 0;
    });
    auto sorted = Array::create();
    for (auto& [element, texts] : entries)
        sorted->append(element);
    return sorted;
}
