// Conditions, list filters and the items of dynamic choices: predicates and name expressions evaluated
// against a context.
//
// A predicate is written by the action's author, but the values of its macros may come from anywhere (a
// web answer, the clipboard, a link argument). So a macro's value enters the predicate as one literal: a
// number or YES/NO/nil when it reads as one, else a quoted text, and escaped when the macro stands inside
// a quoted text. A value can never add operators, keys or quotes of its own. The rewrites of "$in" and of
// the scope prefixes ("a:" to "a__") apply to whole names outside quoted texts only.

#include "engine/KPActionContext.h"
#include "engine/KPFolderCondition.h"

#include "engine/KPActionContextKeyValueHelper.h"
#include "engine/KPActionContextKeyValueStringHelper.h"
#include "engine/KPVariableNames.h"
#include "model/KPActionIcon.h"
#include "predicate/Predicate.h"
#include "predicate/PredicateVariables.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "runtime/Set.h"
#include "utilities/KPChoice.h"
#include "utilities/KPValueHolder.h"
#include <algorithm>
#include <utility>
#include <vector>

using namespace Orvex;

namespace {

// "$inP" is the context's input; any other "$name" reads the context's variable "$name" (the "$element"
// of a filter, the "$choiceValue" of a choice).
class ContextPredicateVariables final : public PredicateVariables {
public:
    explicit ContextPredicateVariables(const KPActionContext& context)
        : m_context(context)
        , m_substitution(context.substitutionVariables())
    {
    }

    bool lookupVariable(const String& name, Value& value) const override
    {
        if (m_substitution->contains(name))
            value = m_substitution->get(name);
        else
            value = m_context.valueForVariable(String(VAR_INTERNAL_PREFIX) + name);
        return true;
    }

private:
    const KPActionContext& m_context;
    RefPtr<Dictionary> m_substitution;
};

// Variables set for one element of a filter or a choice source, removed again however the step ends.
class ElementVariables {
public:
    explicit ElementVariables(KPActionContext& context) : m_context(context) { }
    ~ElementVariables()
    {
        for (const auto& name : m_names)
            m_context.setValueForVariable(name, Value());
    }
    ElementVariables(const ElementVariables&) = delete;
    ElementVariables& operator=(const ElementVariables&) = delete;

    void assign(const String& name, const Value& value)
    {
        m_names.push_back(name);
        m_context.setValueForVariable(name, value);
    }

private:
    KPActionContext& m_context;
    std::vector<String> m_names;
};

enum class Rewrite {
    // Conditions and filters: "$in", the scope prefixes, newlines and "\:".
    All,
    // Folder conditions of choices: "$in" only.
    InputOnly,
};

bool isValueKeyword(const String& text)
{
    static const char* const keywords[] = { "YES", "NO", "TRUE", "FALSE", "NIL", "NULL" };
    return text.length() <= 5 && std::any_of(std::begin(keywords), std::end(keywords), [&](const char* keyword) {
        return text.equalsIgnoringCase(keyword);
    });
}

void appendEscaped(std::u16string& out, std::u16string_view value, char16_t quote)
{
    for (char16_t unit : value) {
        if (unit == '\\' || unit == quote)
            out.push_back('\\');
        out.push_back(unit);
    }
}

// A macro's value outside quoted text: one literal token.
void appendLiteral(std::u16string& out, const String& value)
{
    out.push_back(' ');
    if (Predicate::isNumberLiteral(value) || isValueKeyword(value)) {
        out.append(value.view());
    } else {
        out.push_back('"');
        appendEscaped(out, value.view(), '"');
        out.push_back('"');
    }
    out.push_back(' ');
}

// The macros of the text as the expansion finds them: "$" followed by "(" and at least one more unit
// opens (a later opening moves the start), ")" closes. Pairs of first and last position.
std::vector<std::pair<size_t, size_t>> macroSpans(std::u16string_view units)
{
    std::vector<std::pair<size_t, size_t>> spans;
    size_t start = std::u16string_view::npos;
    for (size_t i = 0; i < units.size(); ++i) {
        if (units[i] == '$' && i + 2 < units.size() && units[i + 1] == '(')
            start = i;
        else if (units[i] == ')' && start != std::u16string_view::npos) {
            spans.emplace_back(start, i);
            start = std::u16string_view::npos;
        }
    }
    return spans;
}

bool endsWithNamePart(const std::u16string& out)
{
    return !out.empty() && Predicate::isNamePart(out.back());
}

String prepare(const KPActionContext& context, const String& text, Rewrite rewrite)
{
    if (text.isEmpty())
        return text;
    std::u16string_view units = text.view();
    auto spans = macroSpans(units);
    size_t nextSpan = 0;
    auto spanStartsAt = [&](size_t position) { return nextSpan < spans.size() && spans[nextSpan].first == position; };

    std::u16string out;
    out.reserve(units.size() + 8);
    char16_t quote = 0;
    const bool all = rewrite == Rewrite::All;
    for (size_t i = 0; i < units.size();) {
        if (spanStartsAt(i)) {
            auto [first, last] = spans[nextSpan++];
            String value = context.expandMacro(String(units.substr(first, last - first + 1)));
            if (quote)
                appendEscaped(out, value.view(), quote);
            else
                appendLiteral(out, value);
            i = last + 1;
            continue;
        }
        char16_t unit = units[i];
        char16_t next = i + 1 < units.size() ? units[i + 1] : 0;
        if (all && unit == '\n') {
            out.push_back(' ');
            ++i;
        } else if (all && unit == '\\' && next == ':') {
            // A backslash keeps a colon from being read as a scope prefix.
            out.push_back(':');
            i += 2;
        } else if (quote) {
            if (unit == '\\') {
                // An escape stays a pair; before a macro the backslash is a plain one, so that it cannot
                // escape the first unit of the value.
                if (i + 1 < units.size() && !spanStartsAt(i + 1)) {
                    out.push_back(unit);
                    out.push_back(next);
                    i += 2;
                    continue;
                }
                out.append(u"\\\\");
            } else {
                if (unit == quote)
                    quote = 0;
                out.push_back(unit);
            }
            ++i;
        } else if (unit == '\'' || unit == '"') {
            quote = unit;
            out.push_back(unit);
            ++i;
        } else if (unit == '$' && units.substr(i + 1, 2) == u"in"
            && (i + 3 >= units.size() || !Predicate::isNamePart(units[i + 3]))) {
            out.append(VAR_IN_PREDICATE, VAR_IN_PREDICATE + 4);
            i += 3;
        } else if (all && (unit == 'a' || unit == 'f' || unit == 's') && next == ':' && !endsWithNamePart(out)) {
            out.push_back(unit);
            out.append(u"__");
            i += 2;
        } else {
            out.push_back(unit);
            ++i;
        }
    }
    return String(std::move(out));
}

} // namespace

String KPActionContext::preparePredicateExpression(const String& text) const
{
    return prepare(*this, text, Rewrite::All);
}

RefPtr<Dictionary> KPActionContext::substitutionVariables() const
{
    Value input = valueForVariable(VAR_IN);
    return Dictionary::create({ { String(VAR_IN_PREDICATE + 1), input ? input : Value::null() } });
}

bool KPActionContext::checkCondition(const String& predicate, String* error) const
{
    if (predicate.isEmpty())
        return true;
    try {
        auto parsed = Predicate::parse(preparePredicateExpression(predicate));
        ContextPredicateVariables variables(*this);
        // Key paths read the context's variables through its valueForUndefinedKey.
        return parsed->evaluate(Value(const_cast<KPActionContext*>(this)), &variables);
    } catch (const Exception& exception) {
        if (error)
            *error = exception.description();
        return false;
    }
}

RefPtr<Array> KPActionContext::filteredArray(Array& list, const String& expression, KPActionContext& context)
{
    if (expression.isEmpty())
        return &list;
    auto result = Array::create();
    RefPtr<KPActionContext> protectedContext(&context);
    ContextPredicateVariables variables(context);
    // With macros the text is prepared again for each element, since they may read the element; it is
    // parsed again only when that changes it.
    const bool hasMacros = expression.contains(VAR_MACRO_START);
    String parsedText;
    RefPtr<Predicate> predicate;
    for (size_t i = 0; i < list.count(); ++i) {
        Value element = list[i];
        Value loaded = KPValueHolder::value(element);
        ElementVariables assigned(context);
        assigned.assign(KPVariableNames::shared().element, loaded);
        assigned.assign(KPVariableNames::shared().self, loaded);
        if (!predicate || hasMacros) {
            String text = context.preparePredicateExpression(expression);
            if (!predicate || text != parsedText) {
                predicate = Predicate::parse(text);
                parsedText = text;
            }
        }
        Value target = loaded.isString()
            ? Value(KPActionContextKeyValueStringHelper::helperWithContext(protectedContext, loaded))
            : Value(KPActionContextKeyValueHelper::helperWithContext(protectedContext, loaded));
        // "SELF" is the element itself; other keys are read through the helper.
        if (predicate->evaluate(target, loaded, &variables))
            result->append(element);
    }
    return result;
}

RefPtr<Array> KPActionContext::choicesForTask(const Value& task)
{
    String source = task.valueForKey("dynamicSource").string();
    if (source.isEmpty())
        return nullptr;
    Value value = valueForVariable(source);
    if (auto* array = value.asArray())
        return choicesForTask(task, *array);
    if (auto* dictionary = value.asDictionary())
        return choicesForTask(task, *dictionary);
    if (auto* set = value.as<Set>())
        return choicesForTask(task, *set);
    if (value.isString())
        return choicesForTask(task, value.string());
    return nullptr;
}

RefPtr<Array> KPActionContext::choicesForTask(const Value& task, const Array& arrayValue)
{
    auto choices = Array::create();
    for (size_t i = 0; i < arrayValue.count(); ++i)
        choices->append(choiceForTask(task, arrayValue[i]));
    return choices;
}

RefPtr<Array> KPActionContext::choicesForTask(const Value& task, const Set& setValue)
{
    auto choices = Array::create();
    for (const Value& element : std::vector<Value>(setValue.items()))
        choices->append(choiceForTask(task, element));
    return sortChoices(*choices);
}

RefPtr<Array> KPActionContext::choicesForTask(const Value& task, const Dictionary& dictionaryValue)
{
    bool plain = task.valueForKey("dynamicNameProp").string().isEmpty()
        && task.valueForKey("dynamicValueProp").string().isEmpty();
    auto choices = Array::create();
    for (const auto& [key, value] : std::vector<Dictionary::Entry>(dictionaryValue.entries())) {
        if (plain) {
            auto choice = choiceForTask(task, key);
            choice->setValue(value);
            choices->append(choice);
        } else {
            choices->append(choiceForTask(task, value));
        }
    }
    return sortChoices(*choices);
}

RefPtr<Array> KPActionContext::choicesForTask(const Value& task, const String& textValue)
{
    auto choices = Array::create();
    auto entries = textToDictionary(textValue);
    if (!entries)
        return choices;
    String nameExpression = task.valueForKey("dynamicNameProp").string();
    for (const auto& [key, value] : entries->entries()) {
        String name = key.description();
        if (!nameExpression.isEmpty()) {
            ElementVariables assigned(*this);
            assigned.assign(KPVariableNames::shared().choiceValue, value);
            assigned.assign(KPVariableNames::shared().choiceName, key);
            name = expandMacro(nameExpression);
        }
        if (name.isEmpty() && value.description().isEmpty())
            continue;
        auto choice = make<KPChoice>();
        choice->setName(name);
        choice->setValue(value);
        choice->setDataSourceValue(name);
        choices->append(choice);
    }
    return choices;
}

RefPtr<KPChoice> KPActionContext::choiceForTask(const Value& task, const Value& dataSourceValue)
{
    auto choice = make<KPChoice>();
    choice->setDataSourceValue(dataSourceValue);
    choice->setValue(dataSourceValue);
    choice->setName(dataSourceValue.description());
    String nameExpression = task.valueForKey("dynamicNameProp").string();
    String valueReference = task.valueForKey("dynamicValueProp").string();
    if (nameExpression.isEmpty() && valueReference.isEmpty())
        return choice;

    ElementVariables assigned(*this);
    assigned.assign(KPVariableNames::shared().choiceValue, dataSourceValue);
    assigned.assign(KPVariableNames::shared().element, dataSourceValue);
    assigned.assign(KPVariableNames::shared().self, dataSourceValue);
    if (!nameExpression.isEmpty())
        choice->setName(expandMacro(nameExpression));
    if (!valueReference.isEmpty())
        choice->setValue(valueForVariable(valueReference));
    String folderCondition = task.valueForKey("dynamicFolderCondition").string();
    if (task.valueForKey("presentation").intValue() == 2 && !folderCondition.isEmpty())
        choice->setIsFolder(KPFolderCondition::holds(*this, folderCondition, choice->value()));
    return choice;
}

bool KPFolderCondition::holds(KPActionContext& context, const String& condition, const Value& value)
{
    if (condition.isEmpty())
        return false;
    // A folder condition that fails is reported like a failed task condition and marks no folder.
    try {
        auto predicate = Predicate::parse(prepare(context, condition, Rewrite::InputOnly));
        ContextPredicateVariables variables(context);
        return predicate->evaluate(value, &variables);
    } catch (const Exception& exception) {
        context.logError(exception.description());
    }
    return false;
}

RefPtr<Array> KPActionContext::sortChoices(const Array& choices)
{
    std::vector<Value> items = choices.items();
    // Anything that is no choice goes first, in its order.
    std::stable_sort(items.begin(), items.end(), [](const Value& a, const Value& b) {
        auto* first = a.as<KPChoice>();
        auto* second = b.as<KPChoice>();
        if (!first || !second)
            return !first && second;
        return first->compare(b) < 0;
    });
    return Array::create(std::move(items));
}
