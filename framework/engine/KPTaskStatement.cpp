// KPTask: the text form of tasks and task lists, what a user gets as plain text when copying a workflow.

#include "engine/KPTask.h"

#include "runtime/Array.h"
#include "runtime/Format.h"
#include "tasks/flow/KPTask_ControlFlowBlockEnd.h"
#include "tasks/flow/KPTask_ControlFlowBlockStart.h"
#include "utilities/NSStringExtended.h"

using namespace Orvex;

namespace {

// The separator goes before each piece but the first, so an empty list gives empty text and a
// single piece stands alone.
String joined(const std::vector<String>& pieces, const char* separator)
{
    StringBuilder text;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i)
            text.appendUTF8(separator);
        text.append(pieces[i]);
    }
    return text.toString();
}

// Four spaces a level: level 2 writes eight.
void appendIndent(StringBuilder& text, size_t indentLevel)
{
    for (size_t i = 0; i < indentLevel * 4; ++i)
        text.append(u' ');
}

bool isBlockStartOrEnd(const KPTask& task)
{
    return task.isKindOf(KPTask_ControlFlowBlockStart::staticClass())
        || task.isKindOf(KPTask_ControlFlowBlockEnd::staticClass());
}

} // namespace

// Only variables that were set are written, the input before the output; a task on its defaults
// gives no arguments here. Names are quoted and escaped, since they may hold commas or other signs
// of the statement form.
std::vector<String> KPTask::dslStatementArguments() const
{
    std::vector<String> arguments;
    if (!m_localInVariable.isEmpty())
        arguments.push_back(dslArgumentAsString("in", NSStringExtended::escapeAndQuote(m_localInVariable)));
    if (!m_localOutVariable.isEmpty())
        arguments.push_back(dslArgumentAsString("out", NSStringExtended::escapeAndQuote(m_localOutVariable)));
    return arguments;
}

// The level is ignored because this form is a single line, and dslStatementForTasks has already
// written the indent in front of it.
String KPTask::dslStatementWithIndentLevel(size_t) const
{
    return format(DSL_STATEMENT_BASIC_FORMAT, { taskFunctionName(), joined(dslStatementArguments(), ", ") });
}

// A title equal to the default one says nothing new, so the result is null and the caller writes
// no comment.
String KPTask::dslStatementComment() const
{
    String title = displayTitle();
    if (title == defaultTitle())
        return {};
    return dslStatementComment(title);
}

String KPTask::dslStatementComment(const String& text)
{
    if (text.isEmpty())
        return {};
    return format(DSL_STATEMENT_COMMENT_FORMAT, { text });
}

// A value without a name is passed back bare, as a positional argument.
String KPTask::dslArgumentAsString(const String& name, const String& value)
{
    if (name.isEmpty())
        return value;
    return format(DSL_STATEMENT_ARGUMENT_FORMAT, { name, value });
}

String KPTask::dslStatement(const std::vector<Value>& arguments) const
{
    std::vector<String> texts;
    // Null and nil still take a place as "nil"; dropping them would shift the later arguments.
    for (const auto& argument : arguments)
        texts.push_back(argument.isNull() || argument.isNil() ? String("nil") : argument.description().trimmed());
    return format(DSL_STATEMENT_BASIC_FORMAT, { taskFunctionName(), joined(texts, ", ") });
}

// Brackets stand at indentLevel and tasks one level deeper: at level 1 that is four spaces before
// "[" and "]" and eight before a task.
String KPTask::dslStatementForTasks(const Array& tasks, size_t indentLevel, const String& comment)
{
    StringBuilder text;
    appendIndent(text, indentLevel);
    text.append(u"[");
    if (!comment.isEmpty())
        text.append(comment);
    text.append(u'\n');
    size_t taskCount = 0;
    for (const auto& element : tasks)
        taskCount += element.as<KPTask>() ? 1 : 0;
    size_t written = 0;
    for (const auto& element : tasks) {
        auto* task = element.as<KPTask>();
        // Elements that are not KPTask objects and block markers get no line.
        if (!task || isBlockStartOrEnd(*task))
            continue;
        appendIndent(text, indentLevel + 1);
        text.append(task->dslStatementWithIndentLevel(indentLevel + 1));
        if (++written < taskCount)
            text.append(u',');
        // A control-flow task gets no comment at this point; the comment parameter can put one
        // behind an opening bracket instead.
        if (!task->isControlFlowTask()) {
            String taskComment = task->dslStatementComment();
            if (!taskComment.isEmpty())
                text.append(taskComment);
        }
        text.append(u'\n');
    }
    appendIndent(text, indentLevel);
    text.append(u"]");
    return text.toString();
}
