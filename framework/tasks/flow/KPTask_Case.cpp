/*
 * Decides whether a value belongs to a case and holds the block of tasks that goes with it. The
 * expression is split at commas, each piece is resolved to a variable's value, a text or an
 * integer range, and accepts compares the value with these candidates until one fits. A new case
 * gets one block closed by its own end task, which steers the run out of the enclosing control
 * flow when the block is done.
 */
#include "tasks/flow/KPTask_Case.h"

#include "engine/KPActionContext.h"
#include "engine/KPRuntimeActionContext.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Array.h"
#include "runtime/Exception.h"
#include "runtime/Format.h"
#include "tasks/flow/KPCaseValueRange.h"
#include "tasks/flow/KPFlowSupport.h"
#include "tasks/flow/KPTask_ControlFlowBlock.h"
#include "text/AttributedString.h"
#include "utilities/NSStringExtended.h"
#include <charconv>
#include <limits>
#include <optional>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_Case,
    KPFieldTableBuilder table(b);
    table.answers({ .taskFunctionName = "case", .isVoidTaskFunction = true, .takesInput = false, .canInsertNewTaskBefore = false,
        .includeInFavorites = false });
    table.hide(KPTaskRows::title | KPTaskRows::value);
    table.group(nullptr, "Leave case expression blank to make a default case");
    table.field<&KPTask_Case::m_expression>("expression").form("Case", KPEditors::note("expression", 2).allowSwitchKeyboardType());
    table.group();
    table.field<&KPTask_Case::m_comment>("comment").form("Case Name", KPEditors::note(nullptr, 2)))
ORVEX_DEFINE_CLASS(KPTask_Case_BlockEnd)

namespace {

// The integer a text spells exactly as the integer prints: no blanks, no sign "+", no leading zeros.
std::optional<int32_t> exactCaseInteger(const String& text)
{
    // Parsing stops at the first character that is no digit, hence the check that it reached the
    // end: "12a" is refused. Printing the number back and comparing refuses "007", which prints as
    // "7". A number beyond 32 bits, such as 2147483648, is a parse error.
    std::string utf8 = text.utf8();
    int32_t value = 0;
    auto [end, error] = std::from_chars(utf8.data(), utf8.data() + utf8.size(), value);
    if (error != std::errc() || end != utf8.data() + utf8.size() || String::number(int64_t(value)) != text)
        return std::nullopt;
    return value;
}

int32_t caseIntegerOf(const Value& value)
{
    if (value.isNumber())
        return value.intValue();
    return exactCaseInteger(value.description()).value_or(-1);
}

} // namespace

// Relies on the new task already having its block, which initializeNewTask builds.
RefPtr<KPTask_Case> KPTask_Case::caseWithExpression(const String& expression, const std::vector<RefPtr<KPTask>>& tasks)
{
    auto task = KPTask::newTask<KPTask_Case>(1);
    task->setExpression(expression);
    KPFlowSupport::prependTasks(*task->caseBlock(), tasks, 0);
    return task;
}

// The end task is in the block before the block is stored, and linking comes last because it works
// on the blocks that the task then has.
void KPTask_Case::initializeNewTask(int64_t tasksType)
{
    KPTask_ControlFlow::initializeNewTask(tasksType);
    auto block = make<KPTask_ControlFlowBlock>();
    auto end = make<KPTask_Case_BlockEnd>();
    end->setTitle("Add Task to CASE");
    block->addTask(end);
    setBlocks(Array::create({ Value(block) }));
    KPFlowSupport::linkBlocks(*this);
}

// Null while the task has no blocks, so callers must expect that.
RefPtr<KPTask_ControlFlowBlock> KPTask_Case::caseBlock() const
{
    return blocks() && blocks()->count() ? blockAtIndex(0) : nullptr;
}

// "3..7" gives one range from 3 to 7, and "..5" one from the lowest 32-bit integer to 5. An empty
// array means no range: for "..", where both bounds are missing, for "7..3", which runs backwards,
// and for "1..2..3", which has three parts.
RefPtr<Array> KPTask_Case::caseValuesForSeries(const String& text)
{
    auto values = Array::create();
    auto parts = NSStringExtended::componentsSeparatedByString(text, "..");
    if (!parts || parts->count() != 2)
        return values;
    auto start = exactCaseInteger(parts->at(0).description());
    auto end = exactCaseInteger(parts->at(1).description());
    if (!start && !end)
        return values;
    if (start && end && *end < *start)
        return values;
    values->append(Value(KPCaseValueRange::rangeWithStartValue(
        start.value_or(std::numeric_limits<int32_t>::min()), end.value_or(std::numeric_limits<int32_t>::max()))));
    return values;
}

// A variable's value takes precedence over the piece's literal text. Blanks are trimmed before the
// quotes are removed, so blanks inside the quotes survive. Nothing left gives an empty value,
// which caseValues skips.
Value KPTask_Case::caseValue(KPActionContext& context, const String& piece)
{
    Value found;
    try {
        found = context.valueForVariable(piece);
    } catch (const Exception&) {
        // A piece that is no variable expression is read as text below.
    }
    if (found && !found.isNull())
        return found;
    String text = NSStringExtended::unQuote(NSStringExtended::trim(context.expandMacro(piece, true)));
    if (text.isEmpty())
        return {};
    return Value(text);
}

RefPtr<Array> KPTask_Case::caseValues(KPActionContext& context) const
{
    auto values = Array::create();
    String trimmed = NSStringExtended::trim(m_expression);
    auto pieces = NSStringExtended::componentsSeparatedByString(trimmed, ",");
    for (size_t index = 0; pieces && index < pieces->count(); ++index) {
        Value value = caseValue(context, pieces->at(index).description());
        if (!value)
            continue;
        // A text with ".." counts solely as a range: if it yields none, as "7..3" does, the piece
        // adds no candidate and is not compared as plain text either.
        if (value.isString() && value.string().contains("..")) {
            auto ranges = caseValuesForSeries(value.string());
            for (const auto& range : *ranges)
                values->append(range);
            continue;
        }
        values->append(value);
    }
    return values;
}

// A default case takes whatever value it is given. Otherwise equality is tried first, then the
// printed text, which lets the number 5 match the text "5", and last the ranges, so 6 is accepted
// by "5..7".
bool KPTask_Case::accepts(const Value& value, KPActionContext& context) const
{
    if (isDefault())
        return true;
    String valueText = value.description();
    auto candidates = caseValues(context);
    for (const auto& candidate : *candidates) {
        if (candidate.isEqual(value) || candidate.description() == valueText)
            return true;
        if (auto* range = candidate.as<KPCaseValueRange>(); range && range->includes(caseIntegerOf(value)))
            return true;
    }
    return false;
}

String KPTask_Case::description() const
{
    if (isDefault())
        return String::empty();
    if (!m_comment.isEmpty())
        return format("%@(%@)", { m_comment, m_expression });
    return m_expression;
}

// The name "Small" with the expression 1..3 reads "Small (1..3)", tags aside. A name equal to the
// expression is shown once.
String KPTask_Case::descriptionMarkup() const
{
    if (isDefault())
        return String::empty();
    if (m_comment.isEmpty())
        return taggedProp(Value(m_expression));
    if (m_comment == m_expression)
        return taggedText(m_expression);
    return format("%@ (%@)", { taggedText(m_comment), taggedProp(Value(m_expression)) });
}

String KPTask_Case::dslStatementComment() const
{
    if (isDefault())
        return KPTask::dslStatementComment("default");
    return m_comment.isEmpty() ? String::empty() : KPTask::dslStatementComment(m_comment);
}

String KPTask_Case::dslStatementWithIndentLevel(size_t indentLevel) const
{
    // A null expression is written as null and an empty one as a quoted empty string, so the two
    // stay distinct in the statement.
    Value expression = m_expression.isNull() ? Value::null() : Value(NSStringExtended::escapeAndQuote(m_expression));
    return dslStatement({ expression, Value(dslStatementForBlocks({ caseBlock() }, indentLevel)) });
}

KPTaskResult KPTask_Case_BlockEnd::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    RefPtr<KPTask_ControlFlow> owner = KPTask_ControlFlow::controlFlowTaskForTask(*this);
    if (!run || !owner)
        return KPTaskResult::Failed;
    // The case hears that its block has ended before the next task is worked out. That task is
    // sought from the closing end of the control flow around the case, not from the case itself,
    // so the run does not fall into the case below. With no such task, null is set as next and the
    // step fails.
    owner->controlFlowBlockEndedWithTask(*this, context);
    RefPtr<KPTask_ControlFlow> enclosing = KPTask_ControlFlow::controlFlowTaskForTask(*owner);
    RefPtr<KPTask> closing = enclosing ? enclosing->closingBlockEnd() : nullptr;
    RefPtr<KPTask> next = closing ? KPTask_ControlFlow::nextTaskForControlFlowBlockEnd(*closing, *enclosing, context) : nullptr;
    run->setNextTask(Value(next));
    return next ? KPTaskResult::Success : KPTaskResult::Failed;
}
