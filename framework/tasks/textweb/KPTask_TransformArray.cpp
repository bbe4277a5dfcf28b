/*
 * Evaluates one expression against each element of the input and collects what it yields in a new
 * array. perform() compiles the expression once, as a macro text, a list of references or a single
 * reference, then binds each element to "self" and "$element" and evaluates it. The bindings are
 * cleared after each element and on an exception. progressCancelled() reaches the loop through the
 * atomic m_cancelled, which is checked between elements.
 */
#include "tasks/textweb/KPTask_TransformArray.h"

#include "engine/KPActionContext.h"
#include "engine/KPMacroText.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTaskProgress.h"
#include "engine/KPVariableReference.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "runtime/Array.h"
#include "runtime/Exception.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "tasks/textweb/KPTextTaskSupport.h"
#include "utilities/KPValueHolder.h"
#include "utilities/NSStringExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_TransformArray,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Transform Array", .taskFunctionName = "transformArray", .canCancel = true });
    table.hide(KPTaskRows::prompting);
    table.show(KPTaskRows::showProgress);
    table.redescribe(KPPropertyRecipe("defaultValue", "Expression", KPEditors::note(nullptr, 7), KPPropertyRecipe::Mandatory).ofClass("NSString"));
    table.inGroup(1);
    table.field<&KPTask_TransformArray::m_macro>("macro").form("Macro", KPEditors::boolean(), 0, "NSNumber"))

void KPTask_TransformArray::progressCancelled()
{
    // Just a flag: the element in progress is finished first. The run's result is set too,
    // provided there still is a run context.
    m_cancelled = true;
    if (auto* run = runtimeContext().get())
        run->setTaskResult(KPTaskResult::Cancelled);
}

bool KPTask_TransformArray::isValid() const
{
    // The expression lives in the default value, so a blank one makes the task invalid.
    return KPTask::isValid() && NSStringExtended::notEmptyText(KPTextTaskSupport::textForm(defaultValue()));
}

KPTaskResult KPTask_TransformArray::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    // A flag left from an earlier cancelled run would end this one after its first element.
    m_cancelled = false;
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    // A blank expression ends with Success before the input is read, and the output variable is
    // not touched.
    String expression = NSStringExtended::trim(defaultValue() ? KPTextTaskSupport::textForm(defaultValue()) : String::empty());
    if (expression.isEmpty())
        return KPTaskResult::Success;
    Value input = valueForInVariable();
    // Brings the input to one shape for the loop: nothing becomes an empty array and a single
    // value an array of one.
    RefPtr<Array> elements;
    if (!input)
        elements = Array::create();
    else if (auto* list = input.asArray())
        elements = list;
    else
        elements = Array::create({ input });

    RefPtr<KPTaskProgress> shown = elements->count() && showProgress() ? progress() : nullptr;
    // Hides the display on each way out from here on, including the early return after an
    // exception.
    struct HideAtEnd {
        RefPtr<KPTaskProgress> progress;
        ~HideAtEnd()
        {
            if (progress)
                progress->hide();
        }
    } hideAtEnd { shown };
    if (shown) {
        shown->setTitle(NSStringExtended::isEmptyText(title()) ? String("Transforming Array") : displayTitle());
        shown->setProgress(0);
        shown->show();
    }

    // Compiled once for the whole array.
    RefPtr<KPMacroText> macroText;
    std::vector<RefPtr<KPVariableReference>> references;
    // "[a, b]" is cut to "a, b" and split into two references. The two brackets are different
    // characters, so the text has at least two and the length below cannot go negative. In macro
    // mode brackets are ordinary text.
    bool listForm = !m_macro && expression.startsWith("[") && expression.endsWith("]");
    if (m_macro) {
        macroText = KPMacroText::compile(expression);
    } else if (listForm) {
        for (const String& part : NSStringExtended::trim(expression.substring(1, expression.length() - 2)).split(","))
            references.push_back(KPVariableReference::compile(NSStringExtended::trim(part)));
    } else {
        references.push_back(KPVariableReference::compile(expression));
    }

    auto results = Array::create();
    try {
        size_t done = 0;
        for (const Value& element : *elements) {
            Value value = KPValueHolder::value(element);
            run->setValueForVariable("$element", value);
            run->setValueForVariable("self", value);
            if (m_macro) {
                // An expansion that is null adds nothing, while an empty text is kept as a result.
                String text = run->expandMacro(*macroText, true);
                if (!text.isNull())
                    results->append(Value(text));
            } else if (listForm) {
                // Gives one inner array per element, even an empty one. References without a value
                // are skipped, so if "a" yields nothing, "[a, b]" gives an array holding just the
                // value of "b".
                auto values = Array::create();
                for (const auto& reference : references) {
                    if (Value found = run->valueForVariable(*reference, {}, false))
                        values->append(found);
                }
                results->append(Value(values));
            } else if (Value found = run->valueForVariable(*references[0], {}, false)) {
                // An element for which the reference finds nothing is left out, so the results can
                // be fewer than the input and their positions can shift.
                results->append(found);
            }
            ++done;
            // After the first of four elements the display stands at 0.25.
            if (shown)
                shown->setProgress(float(done) / float(elements->count()));
            // Cleared before the cancel check, so leaving the loop early does not leave the last
            // element bound.
            run->setValueForVariable("self", Value());
            run->setValueForVariable("$element", Value());
            if (m_cancelled)
                break;
        }
    } catch (const Exception& exception) {
        // The exception skipped the clearing in the loop. Results gathered so far are dropped and
        // the output variable is not written.
        run->setValueForVariable("self", Value());
        run->setValueForVariable("$element", Value());
        Log::exception(exception);
        return KPTaskResult::Failed;
    }
    // After a cancel this still stores the results of the elements already handled.
    setValueForOutVariable(Value(results));
    return m_cancelled ? KPTaskResult::Cancelled : KPTaskResult::Success;
}

RefPtr<KPVariableClass> KPTask_TransformArray::primaryVariableType() const
{
    return KPVariableClass::variableClass(&Array::staticClass(), &Object::staticClass());
}

String KPTask_TransformArray::descriptionMarkup() const
{
    String expression = defaultValue() ? KPTextTaskSupport::textForm(defaultValue()) : String();
    // A blank expression appears in the description as an error marker instead of an empty
    // operand.
    String operand = NSStringExtended::isEmptyText(expression) ? taggedError(Value(String("UNSPECIFIED")))
                                                               : format("<text>%@</text>", { encodeExpression(expression) });
    String markup = format("Transform %@ array using %@ expression", { taggedVariable(Value(encodeExpression(inVariableTitle()))), operand });
    if (!isInAndOutSame())
        markup = markup + format(" and assign results to <var>%@</var>", { encodeExpression(outVariableTitle()) });
    return markup;
}
