/*
 * Sets variables from a list of "targets = value" statements. The list is either stored or read
 * from older text in the default value; program compiles it on first use and keeps the result
 * until setStatements drops it. perform walks the compiled statements in order, evaluates the
 * value for each target, joins it to the old value where a mark asks for that and stores it
 * through the run context. The form, the type answers and the descriptions read the uncompiled
 * list, so a change to the statement syntax has to be made there as well as in compileStatement.
 */
#include "tasks/flow/KPTask_InitVariables.h"

#include "engine/KPActionContext.h"
#include "forms/KPPropertyEditor_EmbeddedList.h"
#include "tasks/flow/KPNamedValueListEditing.h"
#include "engine/KPMacroText.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTaskInitVariablesLiteral.h"
#include "engine/KPVariableNames.h"
#include "engine/KPVariableReference.h"
#include "model/KPAction.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "utilities/KPNamedValue.h"
#include "utilities/NSStringExtended.h"
#include <algorithm>

using namespace Orvex;

// The field goes through statements and setStatements instead of the bare member, so a reader also
// gets statements held as older text and a writer drops the compiled program. The older text lives
// in the default value, whose own row is hidden.
ORVEX_DEFINE_CLASS(KPTask_InitVariables,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Set Variables", .taskFunctionName = "setVariables" });
    table.hide(KPTaskRows::inputOutput | KPTaskRows::prompting);
    table.redescribe(KPPropertyRecipe("defaultValue", "Default", KPEditors::note("text", 4).allowSwitchKeyboardType(),
        KPPropertyRecipe::Advanced | KPPropertyRecipe::Hidden).ofClass("NSString"));
    table.group();
    table.field<&KPTask_InitVariables::m_statements>("statements")
        .getter<&KPTask_InitVariables::statements>()
        .setter<&KPTask_InitVariables::setStatements>()
        .form("Variables", KPEditors::custom([](Object& owner) {
            // Unnamed statements set the output; names take the variables bar, values macro text.
            KPNamedValueListEditing::Settings settings { .typeName = "Variable", .formatsTitles = true, .defaultName = "output" };
            return KPNamedValueListEditing::embeddedList(owner, settings, 320);
        })))

// The statements compiled for runs: each target's reference and mark, each value's lookups and macros.
struct KPInitVariablesProgram {
    // Append is written "+name" and Prepend "(+)name"; both go through combineValues with the
    // variable's present value.
    enum class Mode : uint8_t { Set, Append, Prepend };
    struct Target {
        RefPtr<KPVariableReference> reference;
        Mode mode { Mode::Set };
        // Set for the target "-": the value is worked out but not stored.
        bool discards { false };
    };
    struct Statement {
        // The statement as written, quoted in the message when it fails.
        String text;
        std::vector<Target> targets;
        String value;
        bool quoted { false };
        // The pieces looked up in turn ("a|b"), the pieces of which the latest set wins ("a?b"), else the
        // whole value as one reference.
        std::vector<RefPtr<KPVariableReference>> firstOf;
        // Each piece is paired with its root name, because the time of setting is asked for by
        // variable and not by path.
        std::vector<std::pair<String, RefPtr<KPVariableReference>>> latestOf;
        RefPtr<KPVariableReference> whole;
        // Compiled for each statement, since evaluate falls back on it when the lookups give
        // nothing.
        RefPtr<KPMacroText> macros;
    };
    std::vector<Statement> statements;
};

namespace {

using Program = KPInitVariablesProgram;

// For "item.count" this is "item"; a piece without a dot is its own root.
String rootName(const String& piece)
{
    int32_t dot = piece.find(u'.');
    return dot < 0 ? piece : piece.substring(0, static_cast<size_t>(dot));
}

// Splits the targets at commas and sorts the value into at most one kind of lookup. With targets
// "+list, -" and value "a|b" it gives an append to "list", a discarding target and two references
// in firstOf.
Program::Statement compileStatement(const String& targets, const String& value)
{
    Program::Statement statement;
    statement.text = format("%@ = %@", { targets.isNull() ? String::empty() : targets, value.isNull() ? String::empty() : value });
    for (const auto& piece : (targets.isNull() ? String::empty() : targets).split(",")) {
        String name = KPAction::variableNameForString(piece.trimmed()).trimmed();
        Program::Target target;
        if (name.startsWith("(+)")) {
            target.mode = Program::Mode::Prepend;
            name = name.substring(3).trimmed();
        } else if (name.startsWith("+")) {
            target.mode = Program::Mode::Append;
            name = name.substring(1).trimmed();
        }
        // The marks are taken off before this test, so "+" alone appends to the current variable.
        if (name.isEmpty())
            name = KPVariableNames::shared().current;
        target.discards = name == "-";
        target.reference = KPVariableReference::compile(name);
        statement.targets.push_back(std::move(target));
    }
    statement.value = (value.isNull() ? String::empty() : value).trimmed();
    statement.quoted = statement.value.startsWith("\"");
    // A leading quote turns the lookups off, so "|" and "?" inside quoted text stay plain
    // characters.
    if (!statement.quoted && !statement.value.isEmpty()) {
        // "|" is tested before "?", so "a|b?c" becomes the two pieces "a" and "b?c".
        if (statement.value.find(u'|') >= 0) {
            for (const auto& piece : statement.value.split("|"))
                statement.firstOf.push_back(KPVariableReference::compile(piece));
        } else if (statement.value.find(u'?') >= 0) {
            for (const auto& piece : statement.value.split("?"))
                statement.latestOf.emplace_back(rootName(piece), KPVariableReference::compile(piece));
        } else {
            statement.whole = KPVariableReference::compile(statement.value);
        }
    }
    statement.macros = KPMacroText::compile(statement.value);
    return statement;
}

// At most one of the three lookups was filled by compileStatement. When it yields no value, the
// whole text is expanded as macros and read as a literal. So the bare word "hello" means the
// variable when one of that name has a value, and otherwise the text itself.
Value evaluate(const Program::Statement& statement, KPActionContext& context)
{
    for (const auto& piece : statement.firstOf) {
        if (Value value = context.valueForVariable(*piece, {}, false))
            return value;
    }
    Value latest;
    int64_t latestTime = 0;
    for (const auto& [name, piece] : statement.latestOf) {
        Value value = context.valueForVariable(*piece, {}, false);
        int64_t time = value ? context.timestampForVariable(name) : 0;
        // Only a strictly later time replaces the choice: with times 5, 9 and 9 the second piece
        // is kept. The first value found is taken whatever its time, so a time of 0 does not rule
        // it out.
        if (value && (!latest || time > latestTime)) {
            latest = value;
            latestTime = time;
        }
    }
    if (latest)
        return latest;
    if (statement.whole) {
        if (Value value = context.valueForVariable(*statement.whole, {}, false))
            return value;
    }
    String expanded = context.expandMacro(*statement.macros, true);
    if (expanded.isEmpty())
        return {};
    // The text is passed as its own default, so what is no literal comes back as plain text.
    return KPTaskInitVariablesLiteral::objectForValue(expanded, expanded);
}

// Makes empty text count as no value, so perform does not store or join an empty string.
Value withoutEmptyText(const Value& value)
{
    return value.isString() && value.string().isEmpty() ? Value() : value;
}

// Reduces targets to the variables they touch: "rows[0][1], b" gives "rows" and "b", because the
// cut is made at the first bracket. Targets that come out empty are left out.
std::vector<String> targetNames(const String& targets)
{
    std::vector<String> names;
    for (const auto& piece : targets.split(",")) {
        String name = piece.trimmed();
        if (name.endsWith("]")) {
            if (int32_t open = name.find(u'['); open >= 0)
                name = name.substring(0, static_cast<size_t>(open));
        }
        name = KPTask::cleanLocalOutVariable(name).trimmed();
        if (!name.isEmpty())
            names.push_back(name);
    }
    return names;
}

} // namespace

KPTask_InitVariables::KPTask_InitVariables() = default;

KPTask_InitVariables::~KPTask_InitVariables() = default;

RefPtr<KPTask_InitVariables> KPTask_InitVariables::taskWithVariables(const String& text)
{
    auto task = make<KPTask_InitVariables>();
    // Only the text is kept here; statements parses it when first asked.
    task->setDefaultValue(Value(text));
    return task;
}

RefPtr<Array> KPTask_InitVariables::statements() const
{
    // An empty stored list counts like a missing one. If no line of the text holds "=", the parsed
    // list is empty too and the text is read again at the next call.
    if ((!m_statements || m_statements->isEmpty()) && defaultValue()) {
        auto parsed = Array::create();
        for (const auto& line : defaultValue().description().split("\n")) {
            // Only the first "=" separates, so "a = b=c" names "a" and gives it "b=c". A line
            // without "=" is dropped, and an empty value is stored as null.
            int32_t equals = line.find(u'=');
            if (equals < 0)
                continue;
            String name = line.substring(0, static_cast<size_t>(equals)).trimmed();
            String value = line.substring(static_cast<size_t>(equals) + 1).trimmed();
            parsed->append(Value(make<KPNamedValue>(name, value.isEmpty() ? String() : value)));
        }
        m_statements = parsed;
    }
    return m_statements ? m_statements : Array::create();
}

void KPTask_InitVariables::setStatements(RefPtr<Array> statements)
{
    m_statements = std::move(statements);
    // perform runs the compiled form, so a program left in place here would go on setting the old
    // statements.
    m_program.reset();
    fieldDidChange(KPField::Expanded);
}

const KPInitVariablesProgram& KPTask_InitVariables::program()
{
    if (!m_program) {
        auto compiled = std::make_unique<Program>();
        auto list = statements();
        // Entries that are not named values are skipped, so the program can be empty although the
        // list is not; perform then fails as it does for an empty list.
        for (const auto& entry : *list) {
            if (auto* statement = entry.as<KPNamedValue>())
                compiled->statements.push_back(compileStatement(statement->name(), statement->value()));
        }
        m_program = std::move(compiled);
    }
    return *m_program;
}

Value KPTask_InitVariables::objectForValue(const String& text, KPActionContext& context)
{
    // Compiles for this one call, with null targets that evaluate never looks at. Empty text found
    // in a variable is returned as it is, since only perform turns it into no value.
    return evaluate(compileStatement({}, text), context);
}

Value KPTask_InitVariables::objectForValue(const String& text, const Value& defaultValue)
{
    return KPTaskInitVariablesLiteral::objectForValue(text, defaultValue);
}

bool KPTask_InitVariables::isNumber(const Value& value)
{
    // Only text qualifies: a Value that already holds a number answers false.
    return value.isString() && KPTaskInitVariablesLiteral::objectForValue(value.string(), {}).isNumber();
}

KPTaskResult KPTask_InitVariables::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    // The reference points into m_program, so the statements must not be replaced through
    // setStatements while the loop below runs.
    const auto& compiled = program();
    if (compiled.statements.empty()) {
        showMessageWithTitleAndWait(displayTitle(), "No variables to initialize");
        return KPTaskResult::Failed;
    }
    for (const auto& statement : compiled.statements) {
        for (const auto& target : statement.targets) {
            try {
                // Evaluated anew for each target, so in "a, b = value" the second reading sees
                // what setting "a" changed. It comes before the discard test on purpose of order:
                // for "-" the macros are still expanded, and an exception from them still fails
                // the task.
                Value value = withoutEmptyText(evaluate(statement, *run));
                if (target.discards)
                    continue;
                // The old value is read at this point, so it includes what an earlier statement of
                // the same run stored.
                if (target.mode != Program::Mode::Set)
                    value = combineValues(run->valueForVariable(*target.reference, {}, true), value, target.mode == Program::Mode::Prepend);
                run->setValueForVariable(*target.reference, value);
            } catch (const Exception& exception) {
                // A value that cannot be read stops the task: what follows may depend on it.
                Log::write("Exception occurred: %@, %@", { exception.name(), exception.description() });
                String message = format("Unable to set variables in '%@': %@", { statement.text, exception.description() });
                logMessage(format("%@, %@", { exception.name(), exception.description() }), String::empty());
                // Variables set before the failure keep their new values; nothing is rolled back.
                run->setFailMessage(message);
                return KPTaskResult::Failed;
            }
        }
    }
    return KPTaskResult::Success;
}

bool KPTask_InitVariables::isValid() const
{
    return KPTask::isValid() && !statements()->isEmpty();
}

bool KPTask_InitVariables::takesInput() const
{
    auto list = statements();
    for (const auto& entry : *list) {
        auto* statement = entry.as<KPNamedValue>();
        if (!statement)
            continue;
        const String& value = statement->value();
        if (takesInputInText(value))
            return true;
        // A value without macros names its variables as they stand ("$in", "input.count").
        if (!value.contains("$(")) {
            // Dots and brackets become bars so that each part of a path is tested as a name of its
            // own: "rows[$in].name" turns into "rows|$in||name", where "$in" is found.
            for (const auto& name : parseVariables(value.replaceAll(".", "|").replaceAll("[", "|").replaceAll("]", "|"))) {
                if (isInVariable(name) || name == "$in")
                    return true;
            }
        }
    }
    return false;
}

std::vector<String> KPTask_InitVariables::listVariablesForStatement(const KPNamedValue& statement)
{
    return targetNames(statement.name().isNull() ? String::empty() : statement.name());
}

std::vector<String> KPTask_InitVariables::listVariables(KPActionContext* context) const
{
    auto names = KPTask::listVariables(context);
    auto list = statements();
    for (const auto& entry : *list) {
        if (auto* statement = entry.as<KPNamedValue>()) {
            auto targets = listVariablesForStatement(*statement);
            names.insert(names.end(), targets.begin(), targets.end());
        }
    }
    // "$noAnimation" can be a target like any other name but is kept out of the listed variables.
    // Other names stay in statement order, and one that is set twice is listed twice.
    std::erase(names, String("$noAnimation"));
    return names;
}

RefPtr<KPVariableClass> KPTask_InitVariables::variableType(const String& name) const
{
    // The type of one variable may depend on another's; the editor asks again later.
    if (m_scanningTypes)
        return nullptr;
    // The flag is cleared after the catch below, so an Exception thrown during the scan does not
    // leave it set; if it stayed set, later calls would answer null.
    m_scanningTypes = true;
    RefPtr<KPVariableClass> answer;
    try {
        auto list = statements();
        for (const auto& entry : *list) {
            auto* statement = entry.as<KPNamedValue>();
            if (!statement)
                continue;
            String value = statement->value().isNull() ? String::empty() : statement->value().trimmed();
            bool typedByValue = false;
            for (const auto& piece : (statement->name().isNull() ? String::empty() : statement->name()).split(",")) {
                String target = KPTask::cleanLocalOutVariable(piece.trimmed()).trimmed();
                String targetName = KPAction::variableNameForString(target).trimmed();
                if (targetName.isEmpty())
                    targetName = "input";
                // A statement such as "x = x" tells nothing about the type of x, so the scan
                // passes over it.
                if (targetName != name || value == targetName)
                    continue;
                String declared = KPAction::variableTypeForString(target);
                // The break below leaves only this statement's targets, so later statements can
                // still change the answer. After "n::T = 1", a plain n = "hi" replaces the
                // declared type with NSString and ends the scan.
                if (!declared.isNull()) {
                    answer = KPAction::variableTypeForTypeString(declared);
                    break;
                }
                // Only the outer characters are looked at and the text is not parsed, so "[oops]"
                // counts as a list.
                if (value.startsWith("\"") && value.endsWith("\""))
                    answer = KPVariableClass::variableClass(&Classes::NSString());
                else if (value.startsWith("[") && value.endsWith("]"))
                    answer = KPVariableClass::variableClass(&Array::staticClass());
                else if (value.startsWith("{") && value.endsWith("}"))
                    answer = KPVariableClass::variableClass(&Dictionary::staticClass());
                else if (isNumber(Value(value)))
                    answer = KPVariableClass::variableClass(&Classes::NSNumber());
                else
                    answer = KPVariableClass::variableClass(nullptr);
                typedByValue = true;
                break;
            }
            if (typedByValue)
                break;
        }
    } catch (const Exception& exception) {
        Log::exception(exception);
    }
    m_scanningTypes = false;
    return answer;
}

namespace {

// "Set variables: " and one line a statement.
template<typename Line>
String statementLines(const Array& list, Line line)
{
    StringBuilder text;
    text.append(u"Set variables: ");
    // Follows the lines written rather than the entries passed, so a skipped entry leaves no blank
    // line.
    bool first = true;
    for (const auto& entry : list) {
        auto* statement = entry.as<KPNamedValue>();
        if (!statement)
            continue;
        if (!first)
            text.append(u"\n");
        first = false;
        text.append(line(*statement));
    }
    return text.toString();
}

String clippedStatementValue(const String& value)
{
    // The limit counts UTF-16 units. When the unit at index 39 is the first half of a surrogate
    // pair, the cut moves from 40 to 39 and the whole pair is left out.
    constexpr int32_t longest = 40;
    if (value.length() <= longest)
        return value;
    int32_t cut = longest;
    // Never cut a character in half.
    if (char16_t last = value.view()[cut - 1]; last >= 0xD800 && last <= 0xDBFF)
        --cut;
    return value.substring(0, cut);
}

// "12" passes while "-5" and "1.5" do not, so those are styled as properties. Empty text passes
// too, as there is no unit to refuse.
bool isDecimalDigits(const String& text)
{
    for (char16_t unit : text.view()) {
        if (unit < u'0' || unit > u'9')
            return false;
    }
    return true;
}

} // namespace

String KPTask_InitVariables::description() const
{
    auto list = statements();
    if (list->isEmpty())
        return "No variables to initialize";
    return statementLines(*list, [](const KPNamedValue& statement) {
        String name = statement.name().isEmpty() ? String("output") : statement.name();
        return format("%@=%@", { name, statement.value().isNull() ? String::empty() : statement.value() });
    });
}

String KPTask_InitVariables::descriptionMarkup() const
{
    auto list = statements();
    if (list->isEmpty())
        return taggedError(Value(String("No variables to initialize")));
    return statementLines(*list, [](const KPNamedValue& statement) {
        StringBuilder line;
        bool firstTarget = true;
        for (const auto& piece : (statement.name().isNull() ? String::empty() : statement.name()).split(",")) {
            String target = piece.trimmed();
            if (!firstTarget)
                line.append(u",");
            firstTarget = false;
            line.append(taggedVariable(Value(encodeExpression(target.isEmpty() ? String("output") : target))));
        }
        line.append(u"=");
        String value = statement.value().isNull() ? String::empty() : statement.value().trimmed();
        // The quotes come off first so that they do not count toward the 40 units. Clipping
        // happens before encoding, since a cut made afterwards could split an encoded sequence.
        if (value.startsWith("\"")) {
            String unquoted = value.substring(1);
            if (unquoted.endsWith("\""))
                unquoted = unquoted.substring(0, unquoted.length() - 1);
            line.append(taggedText(encodeExpression(clippedStatementValue(unquoted))));
        } else if (isDecimalDigits(value)) {
            line.append(taggedNumber(Value(value)));
        } else {
            line.append(taggedProp(Value(encodeExpression(clippedStatementValue(value)))));
        }
        return line.toString();
    });
}

std::vector<String> KPTask_InitVariables::dslStatementArguments() const
{
    auto arguments = KPTask::dslStatementArguments();
    auto list = statements();
    for (const auto& entry : *list) {
        auto* statement = entry.as<KPNamedValue>();
        if (!statement)
            continue;
        // A line break still in the quoted value is written as a backslash and "n", which keeps
        // the argument on one line.
        String value = NSStringExtended::escapeAndQuote(statement->value().isNull() ? String::empty() : statement->value()).replaceAll("\n", "\\n");
        arguments.push_back(format("%@=%@", { KPAction::variableNameForString(statement->name().isNull() ? String::empty() : statement->name()), value }));
    }
    return arguments;
}
