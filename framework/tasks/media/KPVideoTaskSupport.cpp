/*
 * Turns a task's input value into a list to loop over, with null for an empty one so that callers
 * need only one test.
 */
#include "tasks/media/KPVideoTaskSupport.h"

#include "runtime/Array.h"

using namespace Orvex;

RefPtr<Array> KPVideoTaskSupport::inputAsList(const Value& input)
{
    if (auto* list = input.asArray())
        return list->isEmpty() ? nullptr : RefPtr<Array>(list);
    if (!input || (input.isString() && input.string().isEmpty()))
        return nullptr;
    return Array::create({ input });
}
