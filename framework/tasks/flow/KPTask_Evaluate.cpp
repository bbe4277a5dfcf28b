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
#include <algorithm>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_Evaluate,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Evaluate", .taskFunctionName = "evaluate" });
    table.hide(KPTaskRows::input | KPTaskRows::alwaysPrompt);
    table.redescribe(KPPropertyRecipe("defaultValue", "Expression", KPEditors::note("'input' if left blank", 2)).ofClass("NSString")))

// The expression as stored, parsed once: its macros, and the expression with a reader for each variable
// it names. With macros, it is parsed with them as variables too: when each macro stands alone between
// operators and gives a plain number, that number bound in its place computes what the expanded text
// does, without parsing the text again.
struct KPTask_Evaluate::Compiled final : KPCompiledForm {
    bool isBlank { true };
    RefPtr<KPMacroText> source;
    MathExpression expression;
    std::vector<RefPtr<KPVariableReference>> references;
    // Per variable slot: the macro it stands for, when it is one.
    std::vector<RefPtr<KPMacroText>> macros;
    bool bindsMacros { false };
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

// The number of a text that is one plain number literal ("0", "42", "3.25"): nothing a neighbour
// could join (a sign, an exponent, "0x"), so it parses as one operand wherever an operand stands.
std::optional<double> plainNumberLiteral(const String& text)
{
    auto units = text.view();
    size_t position = 0;
    auto digits = [&] {
        size_t start = position;
        while (position < units.size() && units[position] >= '0' && units[position] <= '9')
            ++position;
        return position - start;
    };
    size_t whole = digits();
    if (!whole || (whole > 1 && units[0] == '0'))
        return std::nullopt;
    if (position < units.size() && units[position] == '.') {
        ++position;
        if (!digits())
            return std::nullopt;
    }
    if (position != units.size())
        return std::nullopt;
    // Whole numbers of up to 15 digits are exact in a double: read at once, as most values are.
    if (whole == units.size() && whole <= 15) {
        int64_t number = 0;
        for (char16_t digit : units)
            number = number * 10 + (digit - '0');
        return double(number);
    }
    return NumberText::parseDouble(text.utf8());
}

bool isExpressionSpace(char16_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Whether each macro of the text stands, wherever it occurs, between operators (or the text's ends):
// there a plain number parses as one operand, as the macro bound to it does. Next to a number, a name,
// a point or another macro the text would read otherwise ("2$(n)", "$(n).5", "2 $(n)").
std::map<String, bool> standaloneMacros(const KPMacroText& text)
{
    static constexpr std::u16string_view before = u"+-*/%^(,\u00D7\u00F7\u2212";
    static constexpr std::u16string_view after = u"+-*/%^),!\u00D7\u00F7\u2212";
    std::map<String, bool> standalone;
    const auto& pieces = text.pieces();
    auto units = text.text().view();
    // The nearest character of the neighbouring literal that is no space; 0 at an end, 1 for a macro.
    auto neighbour = [&](size_t index, bool left) -> char16_t {
        for (size_t at = index; left ? at-- > 0 : ++at < pieces.size();) {
            const auto& piece = pieces[at];
            if (!piece.length)
                return 1;
            for (size_t offset = 0; offset < piece.length; ++offset) {
                char16_t c = units[piece.start + (left ? piece.length - 1 - offset : offset)];
                if (!isExpressionSpace(c))
                    return c;
            }
        }
        return 0;
    };
    for (size_t index = 0; index < pieces.size(); ++index) {
        if (pieces[index].length)
            continue;
        char16_t left = neighbour(index, true);
        char16_t right = neighbour(index, false);
        bool alone = (!left || before.find(left) != std::u16string_view::npos) && (!right || after.find(right) != std::u16string_view::npos);
        const String& name = text.macros()[pieces[index].macro].text;
        auto [entry, added] = standalone.emplace(name, alone);
        if (!added)
            entry->second = entry->second && alone;
    }
    return standalone;
}

// Names of the expression read as run variables; macros (when the expression was parsed with them)
// read from the numbers they gave. A "$(...)" left in an expanded text came from a variable's value: it
// is not expanded a second time.
class BoundVariables final : public MathExpression::VariableValues {
public:
    BoundVariables(KPActionContext& context, const std::vector<RefPtr<KPVariableReference>>& references,
        std::optional<std::span<const std::optional<double>>> macroNumbers = std::nullopt)
        : m_context(context)
        , m_references(references)
        , m_macroNumbers(macroNumbers)
    {
    }

    MathExpression::VariableValue valueOf(size_t slot, const MathExpression::Variable& variable) const override
    {
        if (m_references[slot])
            return numberOf(m_context.valueForVariable(*m_references[slot], {}, false), variable.name);
        if (m_macroNumbers && (*m_macroNumbers)[slot])
            return { (*m_macroNumbers)[slot], {} };
        return { std::nullopt, format("'%@' is not a number", { variable.name }) };
    }

private:
    KPActionContext& m_context;
    const std::vector<RefPtr<KPVariableReference>>& m_references;
    std::optional<std::span<const std::optional<double>>> m_macroNumbers;
};

// Parses the text with its macros, if it has any, as variables.
void compileExpression(KPTask_Evaluate::Compiled& compiled, const String& text)
{
    compiled.expression = MathExpression::compile(text.replaceAll("\n", " ").view(), true);
    compiled.references.clear();
    compiled.macros.clear();
    for (const auto& variable : compiled.expression.variables()) {
        compiled.references.push_back(variable.isMacro ? nullptr : KPVariableReference::compile(variable.name));
        compiled.macros.push_back(variable.isMacro ? KPMacroText::compile(variable.name) : nullptr);
    }
}

RefPtr<KPTask_Evaluate::Compiled> compile(const String& source)
{
    auto compiled = make<KPTask_Evaluate::Compiled>();
    compiled->isBlank = source.trimmed().isEmpty();
    compiled->source = KPMacroText::compile(source);
    compileExpression(*compiled, source);
    if (compiled->source->hasMacros() && compiled->expression.error().isEmpty()) {
        auto standalone = standaloneMacros(*compiled->source);
        compiled->bindsMacros = true;
        for (const auto& variable : compiled->expression.variables()) {
            if (!variable.isMacro)
                continue;
            auto found = standalone.find(variable.name);
            compiled->bindsMacros = compiled->bindsMacros && found != standalone.end() && found->second;
        }
    }
    return compiled;
}

// The numbers the stored expression's macros give, each a plain number, into `numbers` (one a slot);
// false when one gives anything else, and the expanded text must be parsed.
bool macroNumbers(const KPTask_Evaluate::Compiled& compiled, KPActionContext& context, std::span<std::optional<double>> numbers)
{
    for (size_t slot = 0; slot < compiled.macros.size(); ++slot) {
        numbers[slot].reset();
        if (!compiled.macros[slot])
            continue;
        // A whole number needs no text in between: it is the number its text reads as.
        String text;
        numbers[slot] = context.expandMacroToWholeNumber(*compiled.macros[slot], text);
        if (!numbers[slot])
            numbers[slot] = plainNumberLiteral(text);
        if (!numbers[slot])
            return false;
    }
    return true;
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
        // Most expressions bind a few macros: their numbers stay on the stack.
        constexpr size_t inlineSlots = 8;
        std::optional<double> inlineNumbers[inlineSlots];
        std::vector<std::optional<double>> manyNumbers;
        std::span<std::optional<double>> numbers(inlineNumbers, std::min(program->macros.size(), inlineSlots));
        if (program->macros.size() > inlineSlots) {
            manyNumbers.resize(program->macros.size());
            numbers = manyNumbers;
        }
        bool bound = program->bindsMacros && macroNumbers(*program, *run, numbers);
        RefPtr<Compiled> forThisRun;
        if ((program->source->hasMacros() && !bound) || program->isBlank) {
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
            compileExpression(*forThisRun, text);
            // Macros that the expanded text still holds came from values: they are no numbers.
            forThisRun->macros.assign(forThisRun->macros.size(), nullptr);
            program = forThisRun.get();
        }
        BoundVariables variables(*run, program->references,
            bound && !forThisRun ? std::optional<std::span<const std::optional<double>>>(numbers) : std::nullopt);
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
