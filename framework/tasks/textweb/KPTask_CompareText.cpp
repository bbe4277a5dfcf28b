/*
 * Checks the input's text against an argument with one of nine functions and stores the yes or no
 * in the output variable. The function number ties the parts together: it is the saved field, the
 * index into the name table and the case chosen in perform. The functions for several phrases
 * split the argument into lines, and the regular expression case goes through matches, which
 * reports trouble by changing the run's result. The remaining methods build the editor's choices
 * and the descriptions from the same name table.
 */
#include "tasks/textweb/KPTask_CompareText.h"

#include "engine/KPActionContext.h"
#include "engine/KPRuntimeActionContext.h"
#include "forms/KPBasicChoiceModel.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "runtime/Array.h"
#include "runtime/Format.h"
#include "tasks/textweb/KPTextTaskSupport.h"
#include "utilities/NSStringExtended.h"

using namespace Orvex;

namespace {

RefPtr<KPBasicChoiceModel> compareTextFunctionModel()
{
    return KPBasicChoiceModel::modelWithValues(KPTask_CompareText::functionValues(), KPTask_CompareText::functionNames());
}

} // namespace

ORVEX_DEFINE_CLASS(KPTask_CompareText,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Compare Text" });
    table.hide(KPTaskRows::prompting | KPTaskRows::defaultValue);
    table.group(nullptr, "If you want to search for some or all words or phrases - choose an appropriate function and specify individual search words and phrases by putting each of them on a new line");
    table.field<&KPTask_CompareText::m_function>("function").form("Function", KPEditors::choice([] { return compareTextFunctionModel(); }, 0), 0, "NSNumber");
    table.field<&KPTask_CompareText::m_argument>("argument").expanded().form("Text", KPEditors::note(nullptr, 2), KPPropertyRecipe::Mandatory);
    table.field<&KPTask_CompareText::m_ignoreCase>("ignoreCase").form("Ignore Case", KPEditors::boolean(), 0, "NSNumber"))

namespace {

// The position is the saved function number, so the order must match the constants used in
// perform. New names belong at the end; one inserted earlier would change the meaning of saved
// tasks.
const char* const compareTextFunctionNames[] = {
    "Begins with",
    "Ends with",
    "Contains",
    "Matches",
    "Like",
    "Begins with Any",
    "Ends with Any",
    "Contains Any",
    "Contains All",
};

String compareTextOrEmpty(const String& text)
{
    return text.isNull() ? String::empty() : text;
}

} // namespace

size_t KPTask_CompareText::functionCount()
{
    return std::size(compareTextFunctionNames);
}

RefPtr<Array> KPTask_CompareText::functionValues()
{
    auto values = Array::create(false);
    for (size_t i = 0; i < functionCount(); ++i)
        values->append(Value(int64_t(i)));
    return values;
}

RefPtr<Array> KPTask_CompareText::functionNames()
{
    auto names = Array::create(false);
    for (const char* name : compareTextFunctionNames)
        names->append(Value(String::constant(name)));
    return names;
}

String KPTask_CompareText::functionName(int64_t function)
{
    // The number comes from saved data and may be out of range. With nine names, 9 or -1 gives a
    // null string, which callers that need text replace with an empty one.
    if (function < 0 || function >= int64_t(functionCount()))
        return {};
    return String::constant(compareTextFunctionNames[function]);
}

RefPtr<Array> KPTask_CompareText::splitSearchArgument(const String& text)
{
    auto lines = Array::create();
    // Each line is one phrase, so "red\nblue" gives two. Spaces around a phrase are not trimmed
    // here and therefore count in the comparison.
    for (String& line : compareTextOrEmpty(text).split("\n"))
        lines->append(Value(std::move(line)));
    return lines;
}

bool KPTask_CompareText::matches(const String& text, const String& pattern)
{
    String error;
    auto bound = KPTextTaskSupport::regexBoundForRun(runtimeContext());
    auto found = KPTextTaskSupport::regexFind(text, pattern, &error, &bound);
    // A value means that the search ran to its end, whether it matched or not. No value means a
    // bad pattern or a search that was stopped, sorted out below.
    if (found)
        return *found;
    // Tested before the error path, so that a cancelled run ends quietly and shows no regex
    // message.
    if (bound.stop == KPTextTaskSupport::RegexBound::Stop::Cancelled) {
        if (auto* run = runtimeContext().get())
            run->setTaskResult(KPTaskResult::Cancelled);
        return false;
    }
    if (auto* run = runtimeContext().get()) {
        // The result is set before the message, which blocks until it is dismissed. perform then
        // sees that the run did not succeed and leaves the output variable alone, so the false
        // returned here is not taken for an answer.
        run->setTaskResult(KPTaskResult::Failed);
        run->setFailMessage(error);
    }
    showMessageWithTitleAndWait("Unable to compare text. Regex error: ", error);
    return false;
}

KPTaskResult KPTask_CompareText::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    Value input = valueForInVariable();
    bool answer = false;
    // Set before comparing, since matches can only lower the result from here and the check at the
    // end depends on it.
    run->setTaskResult(KPTaskResult::Success);
    // Without input the answer stays false and is still stored as a successful result.
    if (input) {
        String text = KPTextTaskSupport::textForm(input);
        // Macros are expanded before the argument is split, so a variable that holds several lines
        // supplies several phrases.
        String pattern = compareTextOrEmpty(run->expandMacro(compareTextOrEmpty(m_argument), true));
        String search = pattern;
        // Both sides are lowercased for the plain comparisons. The pattern is kept apart because
        // case carries meaning in a regular expression: lowercasing would turn \D into \d.
        if (m_ignoreCase) {
            text = text.lowercased();
            search = search.lowercased();
        }
        switch (m_function) {
        case BeginsWith:
            answer = NSStringExtended::startsWith(text, search);
            break;
        case EndsWith:
            answer = NSStringExtended::endsWith(text, search);
            break;
        case Contains:
            answer = NSStringExtended::contains(text, search);
            break;
        case Matches:
            answer = matches(text, pattern);
            break;
        case Like:
            answer = NSStringExtended::like(text, search);
            break;
        case BeginsWithAny:
            answer = NSStringExtended::startsWithAny(text, splitSearchArgument(search).get());
            break;
        case EndsWithAny:
            answer = NSStringExtended::endsWithAny(text, splitSearchArgument(search).get());
            break;
        case ContainsAny:
            answer = NSStringExtended::containsAny(text, splitSearchArgument(search).get());
            break;
        case ContainsAll:
            answer = NSStringExtended::containsAll(text, splitSearchArgument(search).get());
            break;
        // An unknown function number compares nothing and answers false.
        default:
            break;
        }
    }
    // After a failure or a cancel the output variable keeps its earlier value.
    if (run->taskResult() == KPTaskResult::Success)
        setValueForOutVariable(Value(answer));
    return run->taskResult();
}

bool KPTask_CompareText::isValid() const
{
    return KPTask::isValid() && !NSStringExtended::isEmptyText(m_argument);
}

String KPTask_CompareText::taskFunctionName() const
{
    return KPTextTaskSupport::functionNameForDisplayName(functionName(m_function));
}

RefPtr<KPVariableClass> KPTask_CompareText::primaryVariableType() const
{
    return KPVariableClass::variableClass(&Classes::NSNumber());
}

String KPTask_CompareText::description() const
{
    if (descriptionSet())
        return KPTask::description();
    // The cast is needed because rawValueForInVariable cannot be called on a const task. When
    // there is no value, the variable's name is shown in its place.
    Value input = const_cast<KPTask_CompareText*>(this)->rawValueForInVariable();
    String argument;
    if (auto context = actionContext())
        argument = context->expandMacro(compareTextOrEmpty(m_argument), true);
    // The argument is still null if there was no context to expand it, and then the unexpanded
    // text is shown. An expansion that came out empty stays empty.
    return format("%@ = %@(%@, \"%@\")", { outVariable(), taskFunctionName(),
        input ? KPTextTaskSupport::textForm(input) : inVariable(), compareTextOrEmpty(argument.isNull() ? m_argument : argument) });
}

String KPTask_CompareText::descriptionMarkup() const
{
    String name = functionName(m_function);
    String argumentPart;
    // The range test relies on the functions for several phrases having consecutive numbers, from
    // BeginsWithAny to ContainsAll.
    if (m_function >= BeginsWithAny && m_function <= ContainsAll) {
        StringBuilder joined;
        bool first = true;
        for (const String& line : compareTextOrEmpty(m_argument).split("\n")) {
            // The lines "red" and "blue" read as "of red or blue", or as "of red and blue" for
            // ContainsAll, where every phrase has to occur.
            if (!first)
                joined.append(String(m_function == ContainsAll ? " and " : " or "));
            joined.append(taggedText(encodeExpression(line)));
            first = false;
        }
        argumentPart = String("of ") + joined.toString();
    } else {
        argumentPart = taggedText(encodeExpression(compareTextOrEmpty(m_argument)));
    }
    return format("Check if %@ text %@ %@ and assign result to %@",
        { taggedVariable(Value(encodeExpression(inVariableTitle()))), taggedProp(Value(name.isNull() ? String::empty() : name.lowercased())),
            argumentPart, taggedVariable(Value(encodeExpression(outVariableTitle()))) });
}
