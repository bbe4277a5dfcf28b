/*
 * Picks from the general pasteboard the content that an action can take as input. The types
 * present on the pasteboard are collected first, then the action, or failing that its first task,
 * chooses one of them, and finally the value of that type is read from each item. No match at any
 * stage gives an empty result.
 */
#include "engine/KPActionPerformer.h"

#include "engine/KPTask.h"
#include "engine/KPTasks.h"
#include "model/KPAction.h"
#include "runtime/Array.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "ui/Pasteboard.h"
#include "utilities/KPDataValueHolder.h"
#include <algorithm>

using namespace Orvex;

String KPActionPerformer::supportedUTIForAction(const KPAction& action, const std::vector<String>& types)
{
    String type = action.supportedUTI(types);
    // The action's own choice wins; the first task is asked only when the action names no type, as
    // it is the one to receive the input.
    if (type.isEmpty()) {
        RefPtr<KPTasks> workflow = action.runtimeTasks();
        auto tasks = workflow ? workflow->flattenedTasks() : std::vector<RefPtr<KPTask>> {};
        if (!tasks.empty())
            type = tasks.front()->supportedUTI(types);
    }
    return type;
}

Value KPActionPerformer::clipboardDataForAction(const KPAction& action)
{
    std::vector<RefPtr<Dictionary>> items = Pasteboard::generalPasteboard()->items();
    std::vector<String> types;
    for (const auto& item : items) {
        for (const auto& [key, value] : item->entries()) {
            // Types keep the order in which they are first met, without duplicates.
            if (key.isString() && std::find(types.begin(), types.end(), key.string()) == types.end())
                types.push_back(key.string());
        }
    }
    String type = supportedUTIForAction(action, types);
    if (type.isEmpty())
        return {};

    auto values = Array::create();
    for (const auto& item : items) {
        Value value = item->get(type);
        if (value.isNil())
            continue;
        // Raw bytes do not tell their type, so they travel in a holder together with it.
        if (value.as<Data>())
            value = KPDataValueHolder::holderWithData(value, type);
        values->append(value);
    }
    // One match is returned bare, several as an array in pasteboard order: three items of which
    // one has the type give that single value, not an array of one.
    if (values->count() == 1)
        return values->first();
    return values->count() ? Value(values) : Value();
}
