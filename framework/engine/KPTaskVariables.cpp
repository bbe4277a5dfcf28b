// KPTask: input and output fields, the variable names a task reads and writes, and how it types them.

#include "engine/KPTask.h"

#include "engine/KPMacroSyntax.h"
#include "engine/KPTaskReferences.h"
#include "model/KPAction.h"
#include "model/KPVariableClass.h"
#include "runtime/Array.h"
#include "types/TypeIdentifiers.h"
#include <algorithm>

using namespace Orvex;

namespace {

// The root names of the macros in a text, found the way expansion finds them.
std::vector<String> macroRootNames(const String& text)
{
    // Each name is kept once, in the order of its first use.
    std::vector<String> names;
    KPMacroSyntax::forEachMacro(text.view(), [&](size_t start, size_t end) {
        String name = KPMacroSyntax::macroRootName(text.substring(start, end - start));
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    });
    return names;
}

// True as soon as one name is "$in" or "input"; the names must already be stripped of paths and
// markers, because the match is exact.
bool namesInput(const std::vector<String>& names)
{
    return std::any_of(names.begin(), names.end(), [](const String& name) { return KPTask::isInVariable(name); });
}

// The dot is a separator too, so "input.name" yields the token "input" and counts as a use of the
// input.
bool isPredicateSeparator(char16_t unit)
{
    switch (unit) {
    case ' ':
    case '.':
    case ',':
    case '\\':
    case '-':
    case '+':
    case '*':
    case '/':
    case '&':
    case '|':
    case '[':
    case ']':
    case '<':
    case '>':
    case '=':
    case '!':
    case '(':
    case ')':
        return true;
    default:
        return false;
    }
}

bool isQuote(char16_t unit)
{
    return unit == '"' || unit == '\'';
}

} // namespace

// An unset variable falls back to "input" here and to "$out" in outVariable, so callers get a
// usable name; code that must know whether one was set reads the field.
String KPTask::inVariable() const
{
    return m_localInVariable.isEmpty() ? String("input") : m_localInVariable;
}

String KPTask::inVariableTitle() const
{
    return inVariable();
}

String KPTask::outVariable() const
{
    return m_localOutVariable.isEmpty() ? String("$out") : m_localOutVariable;
}

// Each comma-separated entry is shown as written, marker included, when it names a variable. An
// entry that only carries a type is shown as "output::" and that type, or as plain "output" when
// no type is found either.
String KPTask::outVariableTitle() const
{
    if (m_localOutVariable.isEmpty())
        return "output";
    StringBuilder title;
    for (const auto& piece : m_localOutVariable.split(",")) {
        String entry = piece.trimmed();
        if (!title.isEmpty())
            title.append(u", ");
        if (!KPAction::variableNameForString(cleanLocalOutVariable(entry)).isEmpty()) {
            title.append(entry);
            continue;
        }
        String type = KPAction::variableTypeForString(entry);
        title.append(type.isNull() ? String("output") : "output::" + type);
    }
    return title.toString();
}

String KPTask::cleanLocalOutVariable() const
{
    return cleanLocalOutVariable(m_localOutVariable);
}

// Takes off one leading marker and no more: "(+)list" and "+list" both give "list", while "+*list"
// gives "*list".
String KPTask::cleanLocalOutVariable(const String& entry)
{
    if (entry.startsWith("(+)"))
        return entry.substring(3);
    if (entry.startsWith("+") || entry.startsWith("*") || entry.startsWith("~"))
        return entry.substring(1);
    return entry;
}

// "(+)list" does not match, as it starts with a bracket, so an entry is never both append and
// prepend.
bool KPTask::isAppendVariable(const String& entry)
{
    return entry.startsWith("+");
}

bool KPTask::isPrependVariable(const String& entry)
{
    return entry.startsWith("(+)");
}

bool KPTask::isInVariable(const String& name)
{
    return name == "$in" || name == "input";
}

// The output marker is ignored in the comparison: "list" in and "+list" out are the same variable.
// With neither set, the task also counts as working in place.
bool KPTask::isInAndOutSame() const
{
    if (m_localInVariable.isNull() && m_localOutVariable.isNull())
        return true;
    return m_localInVariable == cleanLocalOutVariable();
}

std::vector<String> KPTask::listVariables(KPActionContext*) const
{
    return listInOutVariables();
}

// Input names come first, then output names, with duplicates kept. Output entries go through
// variableNameForString because they may carry a type. Empty names and "-" are left out, so
// callers see real names only.
std::vector<String> KPTask::listInOutVariables() const
{
    std::vector<String> names;
    auto add = [&](const String& name) {
        if (!name.isEmpty() && name != "-")
            names.push_back(name);
    };
    for (const auto& name : parseVariables(m_localInVariable))
        add(name);
    for (const auto& name : parseVariables(m_localOutVariable))
        add(KPAction::variableNameForString(name));
    return names;
}

// Splits at commas, then at "|", and reduces each piece to its root name. For "+list.count, a|b"
// the pieces "+list.count", "a" and "b" become "list", "a" and "b" before the index step. Null
// text gives no names.
std::vector<String> KPTask::parseVariables(const String& text)
{
    std::vector<String> names;
    if (text.isNull())
        return names;
    for (const auto& alternatives : text.split(",")) {
        for (const auto& piece : alternatives.split("|")) {
            // Trimmed again after the marker is gone, so that "+ list" gives "list" without the
            // space.
            String name = cleanLocalOutVariable(piece.trimmed()).trimmed();
            int32_t dot = name.find(u'.');
            if (dot >= 0)
                name = name.substring(0, dot);
            names.push_back(KPMacroSyntax::variableForIndexedVariable(name));
        }
    }
    return names;
}

// The tests run from the strongest answer down: one given by answers() decides alone, then an
// unset input variable means the default input, then the listed variables are searched, and last
// the macros of a text default value.
bool KPTask::takesInput() const
{
    if (const auto& answer = answers().takesInput)
        return *answer;
    if (m_localInVariable.isEmpty())
        return true;
    if (namesInput(listVariables(nullptr)))
        return true;
    return m_defaultValue.isString() && takesInputInText(m_defaultValue.string());
}

// For text that is itself a list of variables; takesInputInText is for text in which variables
// appear as macros.
bool KPTask::takesInputInExpression(const String& text)
{
    return namesInput(parseVariables(text));
}

bool KPTask::takesInputInText(const String& text)
{
    return !text.isEmpty() && namesInput(macroRootNames(text));
}

// Macros are tried first. Otherwise the text is cut into runs of quotes, separators and other
// characters, and a bare "$in" or "input" outside quotes counts. In name == "input" the word lies
// between two quote tokens and does not count; in $in > 5 the first token does.
bool KPTask::takesInputInPredicateExpression(const String& text)
{
    if (takesInputInText(text))
        return true;
    if (text.isEmpty())
        return false;
    auto units = text.view();
    std::vector<std::u16string_view> tokens;
    size_t i = 0;
    while (i < units.size()) {
        size_t start = i;
        if (isQuote(units[i])) {
            while (i < units.size() && isQuote(units[i]))
                ++i;
        } else if (isPredicateSeparator(units[i])) {
            while (i < units.size() && isPredicateSeparator(units[i]))
                ++i;
        } else {
            while (i < units.size() && !isPredicateSeparator(units[i]) && !isQuote(units[i]))
                ++i;
        }
        // Every branch above consumes at least one character, so the loop ends and no token is
        // empty; the back() call below relies on that.
        tokens.push_back(units.substr(start, i - start));
    }
    bool insideQuotes = false;
    for (size_t index = 0; index < tokens.size(); ++index) {
        auto token = tokens[index];
        if (!insideQuotes && (token == u"$in" || token == u"input"))
            return true;
        // A lone quote opens or closes a quoted stretch. A run of two, such as an empty string,
        // does both at once and leaves the state alone.
        if (token.size() == 1 && isQuote(token[0])) {
            bool escaped = index > 0 && tokens[index - 1].back() == '\\';
            if (!escaped)
                insideQuotes = !insideQuotes;
        }
    }
    return false;
}

// An empty optional means the name is not a variable of this task, while a null text inside it
// means the variable is known but has no declared type. variableType tells these apart.
std::optional<String> KPTask::variableTypeDeclaration(const String& name) const
{
    std::vector<String> entries = parseVariables(cleanLocalOutVariable());
    // The implicit names go in last and only when absent, so an entry with a declared type is
    // found first.
    for (const char* implicit : { "input", "$in", "$out" }) {
        if (std::find(entries.begin(), entries.end(), String(implicit)) == entries.end())
            entries.push_back(implicit);
    }
    for (const auto& entry : entries) {
        String entryName = KPAction::variableNameForString(entry);
        // An output entry that has a type but no name also answers for "input" and "$in".
        if (entryName == name || (entryName.isEmpty() && isInVariable(name)))
            return KPAction::variableTypeForString(entry);
    }
    return std::nullopt;
}

// Three outcomes: null for a variable the task does not have, the primary type for one declared
// without a type, else the class of the declared type.
RefPtr<KPVariableClass> KPTask::variableType(const String& name) const
{
    auto declaration = variableTypeDeclaration(name);
    if (!declaration)
        return nullptr;
    if (declaration->isNull())
        return primaryVariableType();
    return KPAction::variableTypeForTypeString(*declaration);
}

RefPtr<KPVariableClass> KPTask::variableType() const
{
    return variableType("$out");
}

RefPtr<KPVariableClass> KPTask::primaryVariableType() const
{
    return KPVariableClass::variableClass(&Classes::NSString());
}

String KPTask::usageHistoryVariable(const String& name)
{
    return name + "-usageHistory";
}

const std::vector<String>& KPTask::textUTIs()
{
    static const std::vector<String> types { kUTTypeText, kUTTypeUTF8PlainText, kUTTypePlainText };
    return types;
}

const std::vector<String>& KPTask::imageUTIs()
{
    static const std::vector<String> types { kUTTypeImage, kUTTypeJPEG, kUTTypePNG, kUTTypeTIFF,
        "com.apple.uikit.image" };
    return types;
}

// Text is in the list as well, so supportedUTI accepts a task that takes plain text when asked for
// URLs.
const std::vector<String>& KPTask::urlUTIs()
{
    static const std::vector<String> types { kUTTypeURL, kUTTypeText };
    return types;
}

// The order of the task's own utis() decides between several matches, not the order of the list
// passed in.
String KPTask::supportedUTI(const std::vector<String>& types) const
{
    for (const auto& type : utis()) {
        if (std::find(types.begin(), types.end(), type) != types.end())
            return type;
    }
    return {};
}

// Made on first use without a lock. The acquire load pairs with the release in the exchange, so a
// thread that sees the pointer also sees the finished object.
KPCompiledForms& KPTask::compiledForms() const
{
    if (auto* forms = m_compiledForms.load(std::memory_order_acquire))
        return *forms;
    // leakRef hands the one reference to the atomic pointer; dropCompiledForms gives it back.
    KPCompiledForms* made = make<KPCompiledForms>().leakRef();
    KPCompiledForms* expected = nullptr;
    if (m_compiledForms.compare_exchange_strong(expected, made, std::memory_order_acq_rel))
        return *made;
    // Another thread made the set first.
    made->deref();
    // The failed exchange has put the winner's pointer into expected.
    return *expected;
}

// Compiled once from the input variable, output variable and default value, then kept. After a
// change to one of these three the old result is still returned until dropCompiledForms runs.
const KPTaskReferences& KPTask::references() const
{
    KPCompiledForms& forms = compiledForms();
    if (const auto* made = forms.references())
        return *made;
    return forms.adoptReferences(KPTaskReferences::compile(m_localInVariable, m_localOutVariable, m_defaultValue));
}

// The exchange lets one caller alone take the pointer, so the reference is released once even when
// two threads drop together. The next compiledForms call makes a new set.
void KPTask::dropCompiledForms()
{
    if (auto* forms = m_compiledForms.exchange(nullptr, std::memory_order_acq_rel))
        forms->deref();
}
