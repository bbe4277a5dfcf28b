/*
 * Reads and writes the run variables that hold the glance under construction, checking the kind of
 * each value on every read, so that callers get a usable object or a defined fallback.
 */
#include "glance/KPGlanceRunVariables.h"

#include "engine/KPActionContext.h"
#include "glance/KPGlance.h"
#include "model/KPAction.h"
#include "runtime/Array.h"

using namespace Orvex;

namespace KPGlanceRunVariables {

RefPtr<KPGlance> currentGlance(KPActionContext& context)
{
    return RefPtr<KPGlance>(context.valueForVariable(glance).as<KPGlance>());
}

RefPtr<KPGlance> obtainGlance(KPActionContext& context, KPAction* action)
{
    if (RefPtr<KPGlance> root = currentGlance(context))
        return root;
    auto root = make<KPGlance>();
    if (action)
        root->setAction(action);
    context.setValueForVariable(glance, Value(root));
    return root;
}

RefPtr<KPGlanceGroup> currentContainer(KPActionContext& context, KPGlance& root)
{
    RefPtr<KPGlanceGroup> group(context.valueForVariable(glanceGroup).as<KPGlanceGroup>());
    // Objects are compared by identity: the group must be this very root or report it as its
    // glance.
    if (group && (group.get() == &root || group->glance().get() == &root))
        return group;
    return RefPtr<KPGlanceGroup>(&root);
}

RefPtr<Array> parentStack(KPActionContext& context)
{
    // The local keeps the array alive until the returned reference holds it. An immutable array
    // counts as no stack.
    Value value = context.valueForVariable(parentGlanceGroup);
    auto* stack = value.asArray();
    return stack && stack->isMutable() ? RefPtr<Array>(stack) : nullptr;
}

void resetContainers(KPActionContext& context)
{
    context.setValueForVariable(glanceGroup, Value());
    context.setValueForVariable(parentGlanceGroup, Value());
}

} // namespace KPGlanceRunVariables
