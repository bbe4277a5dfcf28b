/*
 * Reads the input map, swaps its keys and values through NSDictionaryExtended and stores the
 * result in the output variable.
 */
#include "tasks/textweb/KPTask_SwapDictionary.h"

#include "model/KPFieldTableBuilder.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include "utilities/NSDictionaryExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_SwapDictionary,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Swap Map", .taskFunctionName = "swapMap", .isVoidTaskFunction = false });
    table.hide(KPTaskRows::prompting | KPTaskRows::defaultValue))

KPTaskResult KPTask_SwapDictionary::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    if (!keepRunContext(context))
        return KPTaskResult::Failed;
    Value input = valueForInVariable();
    // Input that is no map is passed over without an error: the output variable keeps its value
    // and the task still ends with Success.
    if (auto* map = input.asDictionary())
        setValueForOutVariable(Value(NSDictionaryExtended::dictionaryBySwappingKeysAndValues(*map)));
    return KPTaskResult::Success;
}

String KPTask_SwapDictionary::descriptionMarkup() const
{
    String markup = format("Swap keys and values for <var>%@</var> map", { encodeExpression(inVariableTitle()) });
    // The target is named only where it differs from the input.
    if (!isInAndOutSame())
        markup = markup + format(" and assign results to <var>%@</var>", { encodeExpression(outVariableTitle()) });
    return markup;
}
