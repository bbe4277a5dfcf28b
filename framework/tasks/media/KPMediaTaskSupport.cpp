/*
 * Turns loosely typed task input into a valid option number or a list of items, falling back to
 * the stored option or null.
 */
#include "tasks/media/KPMediaTaskSupport.h"

#include "engine/KPActionContext.h"
#include "engine/KPTask.h"
#include "runtime/Array.h"
#include "utilities/NSStringExtended.h"

using namespace Orvex;

int64_t KPMediaTaskSupport::optionWithOverride(const KPTask& task, const String& variable, int64_t stored, int64_t count)
{
    if (variable.isEmpty())
        return stored;
    auto context = task.actionContext();
    if (!context)
        return stored;
    Value value = context->valueForVariable(variable, Value(stored));
    Value number = NSStringExtended::parseInt(value ? value.description() : String::empty());
    int64_t chosen = number ? number.longLongValue() : 0;
    // With count 3 and stored 1, "2" gives 2, "5" gives 1, and "abc" gives 0 because a failed
    // parse became 0 above.
    return chosen >= 0 && chosen < count ? chosen : stored;
}

RefPtr<Array> KPMediaTaskSupport::inputAsList(const Value& input)
{
    // An empty array becomes null too, so callers have one test for no items.
    if (auto* list = input.asArray())
        return list->isEmpty() ? nullptr : RefPtr<Array>(list);
    if (!input || (input.isString() && input.string().isEmpty()))
        return nullptr;
    return Array::create({ input });
}
