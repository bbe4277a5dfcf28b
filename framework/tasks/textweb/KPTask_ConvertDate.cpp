/*
 * Moves a date by an amount of one unit, both unit and direction being chosen by a single function
 * number. That number is an index into one name table, and the labels, the function name and the
 * arithmetic all depend on the table's order. perform settles the date and the amount, leaves the
 * calculation to convertDate and writes the result to the out variable.
 */
#include "tasks/textweb/KPTask_ConvertDate.h"

#include "engine/KPActionContext.h"
#include "engine/KPRuntimeActionContext.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "runtime/Array.h"
#include "runtime/Clock.h"
#include "runtime/Format.h"
#include "tasks/textweb/KPConvertDataFunctionChoiceModel.h"
#include "tasks/textweb/KPTextTaskSupport.h"
#include "utilities/NSDateExtended.h"
#include "utilities/NSStringExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_ConvertDate,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Convert Date" });
    table.hide(KPTaskRows::prompting | KPTaskRows::defaultValue);
    table.group();
    table.field<&KPTask_ConvertDate::m_function>("function").form("Function", KPEditors::choice([] { return make<KPConvertDataFunctionChoiceModel>(); }, 0), 0, "NSNumber");
    table.group("Argument");
    table.field<&KPTask_ConvertDate::m_argument>("argument").expanded().form("Variable", KPEditors::text("variable", 1),
        KPPropertyRecipe::Mandatory | KPPropertyRecipe::Advanced);
    table.describe(KPPropertyRecipe("defaultValue", "Argument", KPEditors::text("number", 2), KPPropertyRecipe::Mandatory).ofClass("NSString")))

namespace {

// The order carries meaning: convertDate takes the unit from the index halved and the direction
// from its parity. An entry put in the middle would change what the later numbers do.
const char* const convertDateFunctionNames[] = {
    "Increment Year",
    "Decrement Year",
    "Increment Month",
    "Decrement Month",
    "Increment Day",
    "Decrement Day",
    "Increment Hour",
    "Decrement Hour",
    "Increment Minute",
    "Decrement Minute",
    "Increment Second",
    "Decrement Second",
};

// A missing value becomes the empty text, so the validity check and the descriptions need no null
// test.
String convertDateText(const Value& value)
{
    return value ? KPTextTaskSupport::textForm(value) : String::empty();
}

} // namespace

size_t KPTask_ConvertDate::functionCount()
{
    return std::size(convertDateFunctionNames);
}

RefPtr<Array> KPTask_ConvertDate::functionValues()
{
    auto values = Array::create(false);
    for (size_t i = 0; i < functionCount(); ++i)
        values->append(Value(int64_t(i)));
    return values;
}

RefPtr<Array> KPTask_ConvertDate::functionNames()
{
    auto names = Array::create(false);
    for (const char* name : convertDateFunctionNames)
        names->append(Value(String::constant(name)));
    return names;
}

String KPTask_ConvertDate::functionName(int64_t function)
{
    if (function < 0 || function >= int64_t(functionCount()))
        return {};
    return String::constant(convertDateFunctionNames[function]);
}

Date KPTask_ConvertDate::convertDate(Date date, int64_t function, int32_t amount)
{
    // Without this test a number past the table would reach the default branch below and move the
    // date by seconds.
    if (function < 0 || function >= int64_t(functionCount()))
        return date;
    // Even functions add, odd ones subtract; -INT32_MIN does not fit, so it moves by the largest amount.
    int32_t count = function % 2 == 0 ? amount : (amount == INT32_MIN ? INT32_MAX : -amount);
    // Function 3 with amount 2 is odd, so count is -2, and 3 / 2 is 1, so the date moves back two
    // months. A negative amount turns the direction round. Only 10 and 11 reach the default
    // branch.
    switch (function / 2) {
    case 0:
        return NSDateExtended::incYear(date, count);
    case 1:
        return NSDateExtended::incMonth(date, count);
    case 2:
        return NSDateExtended::incDay(date, count);
    case 3:
        return NSDateExtended::incHour(date, count);
    case 4:
        return NSDateExtended::incMinute(date, count);
    default:
        return NSDateExtended::incSecond(date, count);
    }
}

KPTaskResult KPTask_ConvertDate::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    Value input = valueForInVariable();
    Date date = input.isDate() ? input.date() : Clock::now();
    // A default given as text may hold macros and is expanded; other kinds are taken as they are.
    Value fallback = defaultValue().isString() ? Value(run->expandMacro(defaultValue().string(), true)) : defaultValue();
    Value amount = m_argument.isEmpty() ? fallback : run->valueForVariable(m_argument, fallback);
    // An amount that comes as text, such as "3", is read as a number here.
    if (amount && !amount.isNumber())
        amount = NSStringExtended::parseInt(KPTextTaskSupport::textForm(amount));
    // With no amount the date goes out unmoved and the task still succeeds.
    if (amount)
        date = convertDate(date, m_function, amount.intValue());
    setValueForOutVariable(Value(date));
    return KPTaskResult::Success;
}

bool KPTask_ConvertDate::isValid() const
{
    // At least one source for the amount is required: the variable's name or a default value with
    // some text.
    return KPTask::isValid() && (!NSStringExtended::isEmptyText(m_argument) || !NSStringExtended::isEmptyText(convertDateText(defaultValue())));
}

String KPTask_ConvertDate::displayTitle() const
{
    return KPTask::displayTitle();
}

String KPTask_ConvertDate::taskFunctionName() const
{
    // Derived from the table's text, so rewording an entry there also changes the function's name.
    return KPTextTaskSupport::functionNameForDisplayName(functionName(m_function));
}

RefPtr<KPVariableClass> KPTask_ConvertDate::primaryVariableType() const
{
    return KPVariableClass::variableClass(&Classes::NSDate());
}

String KPTask_ConvertDate::description() const
{
    if (descriptionSet())
        return KPTask::description();
    return format("%@ = %@(%@, %@)", { outVariable(), taskFunctionName(), inVariable(),
        formatVariableDescription(m_argument.isNull() ? String::empty() : m_argument, convertDateText(defaultValue())) });
}

String KPTask_ConvertDate::descriptionMarkup() const
{
    String name = functionName(m_function);
    // "Increment Year" is lowercased and its first letter raised again, which gives "Increment
    // year for ... date by ...".
    String verb = NSStringExtended::capitalizedFirstLetterString(name.isNull() ? String::empty() : name.lowercased());
    String markup = format("%@ for <var>%@</var> date by %@", { verb, encodeExpression(inVariableTitle()),
        taggedFormatVariableDescription(encodeExpression(m_argument.isNull() ? String::empty() : m_argument),
            encodeExpression(convertDateText(defaultValue())), true) });
    // The target is named only when it differs from the input.
    if (!isInAndOutSame())
        markup = markup + format(" and assign results to <var>%@</var>", { encodeExpression(outVariableTitle()) });
    return markup;
}
