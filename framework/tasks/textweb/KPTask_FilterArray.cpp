/*
 * Narrows the array of the input variable to the elements that meet a predicate, cuts the result
 * to an optional maximum and writes it to the output variable. The run takes a fixed path: keep
 * the run context, check the settings, read the input, filter, limit, then store. Input and output
 * go through valueForInVariable and setValueForOutVariable, which a subclass can replace to run
 * the same steps over another source. The two text settings stay unexpanded in the fields; the
 * limit is expanded when it is read, and the condition is handed over as text.
 */
#include "tasks/textweb/KPTask_FilterArray.h"

#include "engine/KPActionContext.h"
#include "engine/KPRuntimeActionContext.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "runtime/Array.h"
#include "runtime/Exception.h"
#include "runtime/Format.h"
#include "utilities/NSStringAttributed.h"
#include "utilities/NSStringExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_FilterArray,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Filter Array", .taskFunctionName = "filterArray" });
    table.hide(KPTaskRows::alwaysPrompt | KPTaskRows::defaultValue);
    table.inGroup(1);
    table.field<&KPTask_FilterArray::m_expression>("expression").expanded().form("Condition",
        KPEditors::note(nullptr, 1).allowSwitchKeyboardType());
    table.field<&KPTask_FilterArray::m_maxCount>("maxCount").expanded().form("Max Count",
        KPEditors::text("no limit if left blank", 2, 8)))

int32_t KPTask_FilterArray::maxCountAsInt() const
{
    // Blankness is judged on the typed text, before macros are expanded, so -1 stands for a
    // setting left blank and not for a macro that expands to nothing.
    if (NSStringExtended::isEmptyText(m_maxCount))
        return -1;
    auto context = actionContext();
    String expanded = context ? context->expandMacro(m_maxCount, true) : m_maxCount;
    Value number = NSStringExtended::parseInt(expanded.isNull() ? String::empty() : expanded);
    // Text that gives no number yields 0. The caller applies a limit only from 1 upward, so 0 and
    // negative numbers cut nothing, just like -1.
    return number ? number.intValue() : 0;
}

bool KPTask_FilterArray::isValid() const
{
    // One of the two settings is enough: a limit without a condition and a condition without a
    // limit are both accepted.
    return KPTask::isValid() && (!NSStringExtended::isEmptyText(expression()) || !NSStringExtended::isEmptyText(maxCount()));
}

KPTaskResult KPTask_FilterArray::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    if (!isValid()) {
        showMessageWithTitleAndWait(displayTitle(), "No condition or max count is specified");
        return KPTaskResult::Failed;
    }
    Value input;
    try {
        input = valueForInVariable();
        // An input that is not an array fails only for a mandatory task. Otherwise the task
        // succeeds here and leaves the output variable as it was.
        if (!input.asArray()) {
            if (mandatory()) {
                showMandatoryMessageAndWait();
                return KPTaskResult::Failed;
            }
            return KPTaskResult::Success;
        }
    } catch (const Exception& exception) {
        showMessageWithTitleAndWait("Unable to filter array", exception.reason());
        return KPTaskResult::Failed;
    }
    try {
        // The condition stays predicate text: macros in it are bound as literals by the context.
        auto kept = KPActionContext::filteredArray(*input.asArray(), expression().isNull() ? String::empty() : expression(), *run);
        int32_t limit = maxCountAsInt();
        // The limit counts elements that passed the condition, not elements examined. With 5 kept
        // and a limit of 2 the first two are copied in order; with a limit of 5 or more the array
        // is used as it is.
        if (limit >= 1 && size_t(limit) < kept->count()) {
            auto first = Array::create();
            for (size_t i = 0; i < size_t(limit); ++i)
                first->append((*kept)[i]);
            kept = first;
        }
        // Emptiness comes from the condition or the input, since a limit applied above is at least
        // 1 and leaves at least one element.
        if (kept->count() == 0 && mandatory()) {
            showMandatoryMessageAndWait();
            return KPTaskResult::Failed;
        }
        setValueForOutVariable(Value(kept->mutableCopy()));
    } catch (const Exception& exception) {
        showMessageWithTitleAndWait(displayTitle(), format("Unable to filter array: %@", { exception.description() }));
        return KPTaskResult::Failed;
    }
    return KPTaskResult::Success;
}

RefPtr<KPVariableClass> KPTask_FilterArray::primaryVariableType() const
{
    return KPVariableClass::variableClass(&Array::staticClass(), &Object::staticClass());
}

String KPTask_FilterArray::description() const
{
    if (descriptionSet())
        return KPTask::description();
    return format("%@(%@, %@)", { taskFunctionName(), inVariable(), m_expression.isNull() ? String::empty() : m_expression });
}

String KPTask_FilterArray::descriptionMarkup() const
{
    String markup = format("Filter <var>%@</var> array", { encodeExpression(inVariableTitle()) });
    bool hasCount = !NSStringExtended::isEmptyText(m_maxCount);
    // The condition phrase is dropped only when the expression is blank and a count is set, so the
    // text names at least one of the two settings.
    if (!(NSStringExtended::isEmptyText(m_expression) && hasCount))
        markup = markup + format(" using %@ condition", { taggedFormatExpression(encodeExpression(m_expression.isNull() ? String::empty() : m_expression)) });
    if (hasCount)
        markup = markup + format(", keeping max %@ elements", { taggedNumber(Value(encodeExpression(m_maxCount))) });
    if (!isInAndOutSame())
        markup = markup + format(" and assign results to <var>%@</var>", { encodeExpression(outVariableTitle()) });
    return markup;
}
