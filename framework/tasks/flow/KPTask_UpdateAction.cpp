#include "tasks/flow/KPTask_UpdateAction.h"

#include "model/KPAction.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"
#include "tasks/flow/KPRunActionSupport.h"
#include "text/AttributedString.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_UpdateAction)

int32_t KPTask_UpdateAction::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    keepRunContext(context);
    RefPtr<KPAction> action = valueForInVariable().asRef<KPAction>();
    if (!action)
        return 1;
    KPRunActionSupport::saveAction(action);
    return 0;
}

RefPtr<AttributedString> KPTask_UpdateAction::attributedDescription()
{
    return attributedDescriptionForString(format("Update %@ action", { taggedVariable(Value(inVariableTitle())) }));
}
