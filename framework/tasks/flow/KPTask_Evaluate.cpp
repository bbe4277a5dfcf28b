#include "tasks/flow/KPTask_Evaluate.h"

#include "engine/KPActionContext.h"
#include "engine/KPMacroText.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPVariableReference.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "runtime/Exception.h"
#include "runtime/Format.h"
#include "runtime/NumberText.h"
#include "text/MathExpression.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_Evaluate,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Evaluate", .taskFunctionName = "evaluate" });
    table.hide(KPTaskRows::input | KPTaskRows::alwaysPrompt);
    table.redescribe(KPPropertyRecipe("defaultValue", "Expression", KPEditors::note("'input' if left blank", 2)).ofClass("NSString")))

// The expression as stored: its macros, and, when it has none, the expression parsed once with a reader
// for each variable it names.
struct KPTask_Evaluate::Compiled final : KPCompiledForm {
    bool isBlank { true };
    RefPtr<KPMacroText> source;
    MathExpression expression;
    std::vector<RefPtr<KPVariableReference>> references;
};

namespace {

MathExpression::VariableValue numberOf(const Value& value, const String& name)
{
    if (value.isNumber())
        return { value.doubleValue(), {} };
    if (value.isString()) {
        String text = value.string().trimmed();
        std::string digits = text.utf8();
        size_t consumed = 0;
        double number = digits.empty() ? 0 : NumberText::parseDouble(digits, &consumed);
        if (!digits.empty() && consumed == digits.size())
            return { number, {} };
        return { std::nullopt, format("'%@' is not a number: %@", { name, value.string() }) };
    }
    if (!value)
        return { std::nullopt, format("'%@' has no value", { name }) };
    return { std::nullopt, format("'%@' is not a number", { name }) };
}

// Names of the expression read as run variables. A "$(...)" left in the expanded text came from a
// variable's value: it is not expanded a second time.
class BoundVariables final : public MathExpression::VariableValues {
public:
    BoundVariables(KPActionContext& context, const std::vector<RefPtr<KPVariableReference>>& references)
        : m_context(context)
        , m_references(references)
    {
    }

    MathExpression::VariableValue valueOf(size_t slot, const MathExpression::Variable& variable) const override
    {
        if (!m_references[slot])
            return { std::nullopt, format("'%@' is not a number", { variable.name }) };
        return numberOf(m_context.valueForVariable(*m_references[slot], {}, false), variable.name);
    }

private:
    KPActionContext& m_context;
    const std::vector<RefPtr<KPVariableReference>>& m_references;
};

// Parses text whose macros, if it had any, are already expanded.
void compileEvaluatedText(KPTask_Evaluate::Compiled& compiled, const String& text)
{
    compiled.expression = MathExpression::compile(text.replaceAll("\n", " ").view(), true);
    compiled.references.clear();
    for (const auto& variable : compiled.expression.variables())
        compiled.references.push_back(variable.isMacro ? nullptr : KPVariableReference::compile(variable.name));
}

RefPtr<KPTask_Evaluate::Compiled> compile(const String& source)
{
    auto compiled = make<KPTask_Evaluate::Compiled>();
    compiled->isBlank = source.trimmed().isEmpty();
    compiled->source = KPMacroText::compile(source);
    if (!compiled->source->hasMacros())
        compileEvaluatedText(*compiled, source);
    return compiled;
}

} // namespace

KPTask_Evaluate::KPTask_Evaluate() = default;

KPTask_Evaluate::~KPTask_Evaluate() = default;

const KPTask_Evaluate::Compiled& KPTask_Evaluate::compiled() const
{
    return compiledForm<Compiled>([&] {
        const Value& expression = defaultValue();
        return compile(expression.isString() ? expression.string() : (expression ? expression.description() : String::empty()));
    });
}

KPTaskResult KPTask_Evaluate::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    try {
        const Compiled* program = &compiled();
        // The task's own macros are expanded as text, so "$(formula) * 2" computes with the formula;
        // an expression that comes to nothing gives way to the input, which is read as it stands.
        RefPtr<Compiled> forThisRun;
        if (program->source->hasMacros() || program->isBlank) {
            String text = program->source->hasMacros() ? run->expandMacro(*program->source, true) : String();
            if (text.trimmed().isEmpty()) {
                Value input = valueForInVariable();
                text = input.isString() ? input.string() : (input ? input.description() : String());
            }
            if (text.trimmed().isEmpty()) {
                if (!mandatory())
                    return KPTaskResult::Success;
                showMandatoryMessageAndWait();
                return KPTaskResult::Failed;
            }
            forThisRun = make<Compiled>();
            compileEvaluatedText(*forThisRun, text);
            program = forThisRun.get();
        }
        BoundVariables variables(*run, program->references);
        auto result = program->expression.run(&variables);
        if (!result.value) {
            showMessageWithTitleAndWait("Unable to evaluate expression", result.error);
            return KPTaskResult::Failed;
        }
        setValueForOutVariable(Value(*result.value));
        return KPTaskResult::Success;
    } catch (const Exception&) {
        return KPTaskResult::Failed;
    } catch (const std::exception&) {
        return KPTaskResult::Failed;
    }
}

RefPtr<KPVariableClass> KPTask_Evaluate::primaryVariableType() const
{
    return KPVariableClass::variableClass(&Classes::NSNumber());
}

bool KPTask_Evaluate::takesInput() const
{
    if (!defaultValue() || defaultValue().description().isEmpty())
        return true;
    return takesInputInText(defaultValue().description());
}

String KPTask_Evaluate::description() const
{
    String expression = defaultValue() ? defaultValue().description() : String::empty();
    return format("%@=%@(%@)", { outVariable(), taskFunctionName(), expression });
}

String KPTask_Evaluate::descriptionMarkup() const
{
    String expression = defaultValue() ? defaultValue().description() : String();
    String operand = expression.isEmpty() ? taggedVariable(Value(encodeExpression(inVariableTitle())))
                                          : taggedText(encodeExpression(expression));
    return format("Evaluate %@ math expression and assign result to %@",
        { operand, taggedVariable(Value(encodeExpression(outVariableTitle()))) });
}
