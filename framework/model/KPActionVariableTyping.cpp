// KPAction: the variables of an action for its editors, their types, and dotted paths on them.

#include "model/KPAction.h"

#include "engine/KPLocalActionContext.h"
#include "engine/KPTask.h"
#include "engine/KPTasks.h"
#include "engine/KPVariableTypeResolver.h"
#include "model/KPActionVariables.h"
#include "model/KPVariableClass.h"
#include "model/KPVariableProperties.h"
#include "runtime/Exception.h"
#include "utilities/NSStringExtended.h"
#include <algorithm>
#include <unordered_set>

using namespace Orvex;

namespace {

// The declaration of a named value (an argument): its "name", read by key since argument lists hold
// whatever their records load as.
String declarationOf(const Value& argument)
{
    if (argument.isString())
        return argument.string();
    // An argument without a readable "name" ends up as a null declaration. That gives a null
    // variable name, which NameSet ignores, so one odd record does not stop the whole list.
    try {
        return argument.valueForKey("name").string();
    } catch (const Exception&) {
        return {};
    }
}

bool hasScopePrefix(const String& name)
{
    // Variables with a prefix are visible beyond a single run; those without one are run
    // variables. Listing and typing below both branch on this.
    return !KPActionContext::prefixForVariable(name).isNull();
}

// Names collected once each, in the order they come.
class NameSet {
public:
    void add(const String& name)
    {
        // The set decides whether a name is new and the vector keeps the order of arrival; null
        // names are dropped.
        if (!name.isNull() && m_seen.insert(name).second)
            m_names.push_back(name);
    }
    void addArgumentNames(const Array* arguments)
    {
        if (!arguments)
            return;
        for (const auto& argument : *arguments)
            add(KPActionVariables::variableNameForString(declarationOf(argument)));
    }
    void keepOnly(bool (*keep)(const String&))
    {
        // Prunes only the ordered list, not the set of seen names, so a removed name could not be
        // added again. It therefore belongs after the last add.
        std::erase_if(m_names, [keep](const String& name) { return !keep(name); });
    }
    // Moves the names out, so it is meant as the last call on the set.
    std::vector<String> take() { return std::move(m_names); }

private:
    std::unordered_set<String> m_seen;
    std::vector<String> m_names;
};

// The declared type of the first argument of the list that has the name; nullopt when none has it, null
// when that argument declares no type that parses.
std::optional<RefPtr<KPVariableClass>> declaredType(const Array* arguments, const String& name)
{
    // The two empty results differ. With the argument "count::Number", "count" gives the NSNumber
    // type and "total" gives nullopt. With a bare "count", the optional is filled but holds null,
    // which tells callers that the argument exists without a usable type.
    if (!arguments)
        return std::nullopt;
    for (const auto& argument : *arguments) {
        String declaration = declarationOf(argument);
        if (KPActionVariables::variableNameForString(declaration) != name)
            continue;
        return KPActionVariables::variableTypeForTypeString(KPActionVariables::variableTypeForString(declaration));
    }
    return std::nullopt;
}

bool hasArgumentNamed(const Array* arguments, const String& name)
{
    return declaredType(arguments, name).has_value();
}

// Lets the property parser ask an action for variable types. It holds a plain reference, so it
// must not outlive the action.
class ActionTypeResolver final : public KPVariableTypeResolver {
public:
    explicit ActionTypeResolver(const KPAction& action) : m_action(action) { }
    RefPtr<KPVariableClass> variableType(const String& name) const override { return m_action.variableType(name); }

private:
    const KPAction& m_action;
};

} // namespace

String KPAction::variableNameForString(const String& declaration)
{
    return KPActionVariables::variableNameForString(declaration);
}

String KPAction::variableTypeForString(const String& declaration)
{
    return KPActionVariables::variableTypeForString(declaration);
}

RefPtr<KPVariableClass> KPAction::variableTypeForTypeString(const String& typeText)
{
    return KPActionVariables::variableTypeForTypeString(typeText);
}

std::vector<String> KPAction::sortVariables(std::vector<String> names)
{
    return KPActionVariables::sortVariables(std::move(names));
}

std::vector<String> KPAction::listVariables(
    bool allOfWorkflow, bool includeContextVariables, KPActionContext* context, const KPTasks* workflow) const
{
    return listVariables(allOfWorkflow, includeContextVariables, context, m_initializationTasks.get(), workflow);
}

// Gathers names from the action's arguments, then from the tasks of all workflows, then on request
// from the given workflow's arguments and the context chain. Duplicates collapse in NameSet and
// the result is sorted at the end.
std::vector<String> KPAction::listVariables(bool allOfWorkflow, bool includeContextVariables, KPActionContext* context,
    const KPTasks*, const KPTasks* workflow) const
{
    NameSet names;
    names.addArgumentNames(m_inputArgumentList.get());
    names.addArgumentNames(outputArgumentList().get());

    auto workflows = allWorkflows();
    for (const auto& element : *workflows) {
        auto* each = element.as<KPTasks>();
        if (!each)
            continue;
        // Names without a prefix count only for the given workflow, compared by address, and only
        // when all of its names are wanted. With a null workflow this is never true, so every
        // workflow then yields prefixed names only.
        bool everyName = allOfWorkflow && each == workflow;
        for (const auto& name : each->listVariables(context)) {
            if (everyName || hasScopePrefix(name))
                names.add(name);
        }
    }

    if (includeContextVariables) {
        if (workflow)
            names.addArgumentNames(workflow->arguments().get());
        // Climbs from the action's own context through its parents, so names held further out are
        // listed too.
        for (RefPtr<KPActionContext> scope = m_actionContext; scope; scope = scope->parentContext()) {
            if (auto listed = scope->listVariables()) {
                for (const auto& name : *listed)
                    names.add(name.string());
            }
        }
        // This filter covers everything collected so far, including the action's own argument
        // names. When context variables are not asked for it does not run, and unprefixed argument
        // names stay in the result.
        if (!allOfWorkflow)
            names.keepOnly(hasScopePrefix);
    }
    return sortVariables(names.take());
}

std::vector<String> KPAction::listUnusedVariables() const
{
    // Both listings pass a null workflow, so they take the same names from arguments and tasks.
    // What the second one adds comes from the context chain: a name with prefix "a" that is held
    // there but absent from the first list is unused.
    auto used = listVariables(false, false, nullptr, nullptr);
    std::unordered_set<String> usedNames(used.begin(), used.end());
    std::vector<String> unused;
    for (auto& name : listVariables(true, true, nullptr, nullptr)) {
        if (KPActionContext::prefixForVariable(name) == "a" && !usedNames.contains(name))
            unused.push_back(std::move(name));
    }
    return sortVariables(std::move(unused));
}

void KPAction::removeUnusedVariables()
{
    auto unused = listUnusedVariables();
    if (!m_actionContext)
        return;
    // The values are overwritten before the assets are swept, so the sweep works on the context as
    // it is after the change.
    for (const auto& name : unused)
        m_actionContext->setValueForVariable(name, Value());
    m_actionContext->removeUnusedAssets();
}

RefPtr<KPVariableClass> KPAction::variableType(const String& name) const
{
    // The incoming value is typed by the first accepted UTI alone. If there is none, or it has no
    // class, the name is looked up like any other below.
    if (name == "action_in") {
        auto utis = acceptableUTIs();
        if (!utis.empty()) {
            if (const ClassInfo* valueClass = NSStringExtended::representationClassForUTI(utis.front()))
                return KPVariableClass::variableClass(valueClass);
        }
    } else if (name == "x-status") {
        return KPVariableClass::variableClass(&Classes::NSString());
    }
    // The check is needed because getVariableClass always finds some type, falling back to
    // NSString. Called without it, that fallback would hide types that tasks or the context give
    // to names that are not arguments.
    if (hasArgumentNamed(m_inputArgumentList.get(), name) || hasArgumentNamed(outputArgumentList().get(), name))
        return getVariableClass(name);
    return variableType(name, *allWorkflows());
}

RefPtr<KPVariableClass> KPAction::getVariableClass(const String& argumentName) const
{
    // A type set through setVariableClass wins over the declarations; after it the input arguments
    // are asked, then the output arguments, and last comes NSString.
    if (m_variableClassByInputArgumentNames) {
        if (auto* type = m_variableClassByInputArgumentNames->get(argumentName).as<KPVariableClass>())
            return type;
    }
    // Only the first argument of the name counts, even when it declares no type.
    for (const Array* arguments : { m_inputArgumentList.get(), outputArgumentList().get() }) {
        auto declared = declaredType(arguments, argumentName);
        if (declared && *declared)
            return *declared;
    }
    return KPVariableClass::variableClass(&Classes::NSString());
}

void KPAction::setVariableClass(const RefPtr<KPVariableClass>& type, const String& argumentName)
{
    if (!m_variableClassByInputArgumentNames)
        m_variableClassByInputArgumentNames = Dictionary::create();
    // The entry overrides the declared type in getVariableClass. variableType(name) gets that far
    // only for names found among the input or output arguments.
    m_variableClassByInputArgumentNames->set(argumentName, type);
}

// Searches workflows in the given order and their flattened tasks in sequence; the first task that
// knows the variable decides. Only then is the action's context asked, and without a context the
// result is null, so callers must expect an unknown type.
RefPtr<KPVariableClass> KPAction::variableType(const String& name, const Array& workflows) const
{
    String variable = KPActionContext::variableForMacro(name);
    auto edited = KPTasks::workflowBeingEdited();
    bool scoped = hasScopePrefix(variable);
    for (const auto& element : workflows) {
        auto* workflow = element.as<KPTasks>();
        if (!workflow)
            continue;
        // A run variable lives in one run, so only the workflow being edited types it.
        bool counts = scoped || !edited || workflow->uid().equalsIgnoringCase(edited->uid());
        if (!counts)
            continue;
        for (const auto& task : workflow->flattenedTasks()) {
            if (task->isVoidTaskFunction())
                continue;
            if (auto type = task->variableType(variable))
                return type;
        }
    }
    return m_actionContext ? m_actionContext->variableType(variable) : nullptr;
}

std::vector<KPVariableProperty> KPAction::variableProperties(const ClassInfo* info)
{
    return KPVariableProperties::variableProperties(info);
}

std::vector<KPVariableProperty> KPAction::variablePropertiesForVariableClass(const KPVariableClass* type)
{
    return KPVariableProperties::variablePropertiesForVariableClass(type);
}

RefPtr<KPVariableClass> KPAction::propertyClass(const String& property, const KPVariableClass* type)
{
    return KPVariableProperties::propertyClass(property, type);
}

std::vector<String> KPAction::variableProperties(const String& text, String* returnVariable,
    RefPtr<KPVariableClass>* returnVariableType, const KPVariableTypeResolver* resolver) const
{
    // Stands in when the caller passes no resolver, so names in the text are typed by this
    // action's variableType. It lives on the stack and is valid only during the call below.
    ActionTypeResolver ownTypes(*this);
    return KPVariableProperties::variableProperties(
        text, returnVariable, returnVariableType, resolver ? resolver : &ownTypes, const_cast<KPAction*>(this));
}
