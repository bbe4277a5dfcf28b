/*
 * Keeps the types registered for variables in five scopes: system, action family, action, workflow
 * within an action, and task within a workflow. Registering builds text keys from the action,
 * workflow and task index, chooses one scope from the variable's prefix and name, and writes the
 * whole registry to the standard user defaults. Looking up tries the scopes in a fixed order and
 * returns the first type found. Workflow and task keys begin with the action's uid, which is how
 * removing an action finds its entries. The shared instance is read from the defaults once, on
 * first use.
 */
#include "model/KPVariableClassSubstitutionRegistry.h"

#include "defaults/UserDefaults.h"
#include "engine/KPMacroSyntax.h"
#include "model/KPSerializer.h"
#include "model/KPVariableClass.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Exception.h"
#include "runtime/Log.h"
#include <algorithm>
#include <vector>

using namespace Orvex;

using Registry = KPVariableClassSubstitutionRegistry;

// These five property names are the keys under which store writes the maps; both sides have to
// change together.
ORVEX_DEFINE_CLASS(
    KPVariableClassSubstitutionRegistry,
    b.property<&Registry::actionSubstitution, &Registry::setActionSubstitution>("actionSubstitution");
    b.property<&Registry::workflowSubstitution, &Registry::setWorkflowSubstitution>("workflowSubstitution");
    b.property<&Registry::taskSubstitution, &Registry::setTaskSubstitution>("taskSubstitution");
    b.property<&Registry::actionFamilySubstitution, &Registry::setActionFamilySubstitution>("actionFamilySubstitution");
    b.property<&Registry::systemSubstitution, &Registry::setSystemSubstitution>("systemSubstitution");
    b.conforms(KPSerializableProtocols::serializable); b.conforms(KPDataSourceDelegate::protocolName))

namespace {

String textForKey(Object* object, const char* key)
{
    if (!object)
        return {};
    // The object may be of any class, so a key it cannot answer is treated like a missing object:
    // the exception ends here and the text is null.
    try {
        return Value(object).valueForKey(key).string();
    } catch (const Exception&) {
        return {};
    }
}

// The registry changes its maps in place, so an immutable one is copied first. A mutable map is
// kept as it is, and null stays null until an entry is recorded. Only the outer map is treated
// here; innerMap does the same for the inner ones when they are written.
RefPtr<Dictionary> mutableMap(RefPtr<Dictionary> map)
{
    if (map && !map->isMutable())
        return map->mutableCopy();
    return map;
}

// The inner map under the key, made (or made mutable) when it has to take an entry.
Dictionary& innerMap(RefPtr<Dictionary>& outer, const String& key)
{
    if (!outer)
        outer = Dictionary::create();
    Value inner = outer->get(key);
    auto* dictionary = inner.asDictionary();
    // An immutable inner map is copied with its entries, while a missing value or one that is not
    // a map gives way to an empty map. The result is put back into the outer map, which keeps it
    // alive for the returned reference.
    if (!dictionary || !dictionary->isMutable()) {
        auto replacement = dictionary ? dictionary->mutableCopy() : Dictionary::create();
        outer->set(key, replacement);
        return *replacement;
    }
    return *dictionary;
}

RefPtr<KPVariableClass> entry(const RefPtr<Dictionary>& outer, const String& key, const String& variable)
{
    // A null key means the scope does not apply, so lookUp can pass keys that could not be made
    // and simply get no type.
    if (!outer || key.isNull())
        return nullptr;
    auto* inner = outer->get(key).asDictionary();
    return inner ? inner->get(variable).asRef<KPVariableClass>() : nullptr;
}

// Answers whether any key was removed.
bool removeKeysStartingWith(const RefPtr<Dictionary>& map, const String& prefix)
{
    if (!map)
        return false;
    // Keys are gathered first and removed afterwards, because removing while iterating would
    // disturb the iteration.
    std::vector<Value> doomed;
    for (const auto& [key, value] : *map) {
        if (key.isString() && key.string().startsWith(prefix))
            doomed.push_back(key);
    }
    for (const auto& key : doomed)
        map->remove(key);
    return !doomed.empty();
}

bool isAction(const Object& object)
{
    // The class is found by its runtime name, which avoids depending on its header; while no such
    // class is registered, no object counts as an action.
    const ClassInfo* actionClass = ClassInfo::named("KPAction");
    return actionClass && object.isKindOf(*actionClass);
}

} // namespace

Registry& Registry::registry()
{
    // Runs once per process: later changes made to the defaults by other means are not read back
    // into this instance.
    static const RefPtr<Registry> shared = [] {
        if (auto stored = loadFromUserDefaults())
            return stored;
        return make<Registry>();
    }();
    return *shared;
}

RefPtr<Registry> Registry::loadFromUserDefaults()
{
    Value stored = UserDefaults::standardUserDefaults()->objectForKey(userDefaultsKey);
    // No stored dictionary is an ordinary first start and is not logged. A record that fails to
    // deserialize is logged, and registry() then begins empty, so the next store replaces that
    // record.
    if (!stored.isDictionary())
        return nullptr;
    try {
        return KPSerializer().deSerialize(stored).asRef<Registry>();
    } catch (const Exception& exception) {
        Log::exception(exception);
        return nullptr;
    }
}

void Registry::storeToUserDefaults() const
{
    UserDefaults::standardUserDefaults()->setObject(store({}), userDefaultsKey);
}

// Either text may be null, and both are when there is no action.
Registry::ActionKeys Registry::keysOf(Object* action)
{
    return { textForKey(action, "uid"), textForKey(action, "family") };
}

String Registry::workflowUIDOf(Object* workflow)
{
    return textForKey(workflow, "uid");
}

String Registry::workflowKey(const String& workflowUID, const ActionKeys& action)
{
    if (workflowUID.isNull() || action.uid.isNull())
        return {};
    // The action's uid has to come first, since forget removes by that prefix: action "A1" and
    // workflow "W7" give "A1W7".
    return action.uid + workflowUID;
}

String Registry::taskKey(int32_t taskIndex, const String& workflowUID, const ActionKeys& action)
{
    String workflow = workflowKey(workflowUID, action);
    // A negative index stands for no task. With index 2, action "A1" and workflow "W7" the key is
    // "A1W72".
    if (workflow.isNull() || taskIndex < 0)
        return {};
    return workflow + String::number(static_cast<int64_t>(taskIndex));
}

String Registry::workflowKey(Object* workflow, Object* action) const
{
    return workflowKey(workflowUIDOf(workflow), keysOf(action));
}

String Registry::workflowKey(const String& workflowUID, Object* action) const
{
    return workflowKey(workflowUID, keysOf(action));
}

String Registry::taskKey(int32_t taskIndex, Object* workflow, Object* action) const
{
    return taskKey(taskIndex, workflowUIDOf(workflow), keysOf(action));
}

String Registry::taskKey(int32_t taskIndex, const String& workflowUID, Object* action) const
{
    return taskKey(taskIndex, workflowUID, keysOf(action));
}

void Registry::registerSubstituteVariableClass(
    const RefPtr<KPVariableClass>& type, const String& variable, Object* action, Object* workflow, int32_t taskIndex)
{
    record(type, variable, keysOf(action), workflowUIDOf(workflow), taskIndex);
}

void Registry::registerSubstituteVariableClass(const RefPtr<KPVariableClass>& type, const String& variable,
    Object* action, const String& workflowUID, int32_t taskIndex)
{
    record(type, variable, keysOf(action), workflowUID, taskIndex);
}

// A key that cannot be made (a workflow without a uid, an action without one) leaves the next wider
// scope to take the entry, so nothing is recorded under a missing key.
void Registry::record(const RefPtr<KPVariableClass>& type, const String& variable, const ActionKeys& action,
    const String& workflowUID, int32_t taskIndex)
{
    if (!variable.isNull()) {
        String prefix = KPMacroSyntax::prefixForVariable(variable);
        String task = taskKey(taskIndex, workflowUID, action);
        String workflow = workflowKey(workflowUID, action);
        // A variable with this prefix belongs to the family scope alone: when the action has no
        // family the entry is dropped, not moved to another scope.
        if (prefix == "f") {
            if (!action.family.isEmpty())
                innerMap(m_actionFamilySubstitution, action.family).set(variable, type);
        } else if (prefix == "s") {
            if (!m_systemSubstitution)
                m_systemSubstitution = Dictionary::create();
            // The input variable is kept per task. When no task key can be made, it goes on to the
            // branches below like other variables.
            m_systemSubstitution->set(variable, type);
        } else if ((variable == "$in" || variable == "input") && !task.isNull()) {
            // The action scope takes the action's own input, variables with any other prefix, and
            // whatever has no workflow key. What remains, a variable without prefix inside a known
            // workflow, goes to the workflow scope.
            innerMap(m_taskSubstitution, task).set(variable, type);
        } else if (variable == "action_in" || variable == "$action_in" || workflow.isNull() || !prefix.isNull()) {
            if (!action.uid.isNull())
                innerMap(m_actionSubstitution, action.uid).set(variable, type);
        } else {
            innerMap(m_workflowSubstitution, workflow).set(variable, type);
        }
    }
    // Reached on every call, so the defaults are written even when nothing was recorded.
    storeToUserDefaults();
}

RefPtr<KPVariableClass> Registry::substituteVariableClass(
    const String& variable, Object* action, Object* workflow, int32_t taskIndex) const
{
    return lookUp(variable, keysOf(action), workflowUIDOf(workflow), taskIndex);
}

RefPtr<KPVariableClass> Registry::substituteVariableClass(
    const String& variable, Object* action, const String& workflowUID, int32_t taskIndex) const
{
    return lookUp(variable, keysOf(action), workflowUID, taskIndex);
}

RefPtr<KPVariableClass> Registry::lookUp(
    const String& variable, const ActionKeys& action, const String& workflowUID, int32_t taskIndex) const
{
    if (variable.isNull())
        return nullptr;
    // System entries are keyed by the variable alone and win over all other scopes. The variable's
    // prefix plays no part in looking up, only in recording.
    if (m_systemSubstitution) {
        if (auto found = m_systemSubstitution->get(variable).asRef<KPVariableClass>())
            return found;
    }
    if (!action.family.isEmpty()) {
        if (auto found = entry(m_actionFamilySubstitution, action.family, variable))
            return found;
    }
    // From here the scopes go from narrow to wide. An "input" recorded under "A1W72" is found for
    // task 2 only; for task 3 the search goes on to "A1W7" and then to "A1".
    if (auto found = entry(m_taskSubstitution, taskKey(taskIndex, workflowUID, action), variable))
        return found;
    if (auto found = entry(m_workflowSubstitution, workflowKey(workflowUID, action), variable))
        return found;
    return entry(m_actionSubstitution, action.uid, variable);
}

void Registry::unRegisterSubstituteVariableClassForAction(Object* action)
{
    forget(keysOf(action).uid);
}

void Registry::unRegisterSubstituteVariableClassForAction(const String& actionUID)
{
    forget(actionUID);
}

void Registry::forget(const String& actionUID)
{
    // An empty uid is a prefix of every key and would remove the workflow and task entries of all
    // actions.
    if (actionUID.isEmpty())
        return;
    bool changed = m_actionSubstitution && m_actionSubstitution->contains(actionUID);
    if (changed)
        m_actionSubstitution->remove(actionUID);
    // The compound assignment evaluates its right side even when something has already changed, so
    // both maps are cleaned; a short-circuiting "or" would skip them. Family and system entries
    // stay, as they are not tied to one action.
    changed |= removeKeysStartingWith(m_workflowSubstitution, actionUID);
    changed |= removeKeysStartingWith(m_taskSubstitution, actionUID);
    // Removing every action tells of each one: most had nothing here, and the map is written whole.
    if (changed)
        storeToUserDefaults();
}

void Registry::clear()
{
    // The maps are emptied in place, not replaced, and a map that was never made stays null.
    for (auto* map : { &m_actionSubstitution, &m_workflowSubstitution, &m_taskSubstitution, &m_actionFamilySubstitution,
             &m_systemSubstitution }) {
        if (*map)
            (*map)->removeAll();
    }
    storeToUserDefaults();
}

// None of the five setters writes to the defaults; a map set this way is saved with the next
// store.
void Registry::setActionSubstitution(RefPtr<Dictionary> map)
{
    m_actionSubstitution = mutableMap(std::move(map));
}

void Registry::setWorkflowSubstitution(RefPtr<Dictionary> map)
{
    m_workflowSubstitution = mutableMap(std::move(map));
}

void Registry::setTaskSubstitution(RefPtr<Dictionary> map)
{
    m_taskSubstitution = mutableMap(std::move(map));
}

void Registry::setActionFamilySubstitution(RefPtr<Dictionary> map)
{
    m_actionFamilySubstitution = mutableMap(std::move(map));
}

void Registry::setSystemSubstitution(RefPtr<Dictionary> map)
{
    m_systemSubstitution = mutableMap(std::move(map));
}

RefPtr<Dictionary> Registry::store(const Value& context) const
{
    // The maps hold KPVariableClass objects, so each goes through the serializer and does not
    // enter the record directly.
    KPSerializer serializer;
    auto record = Dictionary::create();
    record->set("$class$", className());
    record->set("actionSubstitution", serializer.serialize(m_actionSubstitution, context));
    record->set("workflowSubstitution", serializer.serialize(m_workflowSubstitution, context));
    record->set("taskSubstitution", serializer.serialize(m_taskSubstitution, context));
    record->set("actionFamilySubstitution", serializer.serialize(m_actionFamilySubstitution, context));
    record->set("systemSubstitution", serializer.serialize(m_systemSubstitution, context));
    return record;
}

// Always throws, so code that copies objects generically must not be handed the registry.
RefPtr<Object> Registry::clone() const
{
    throw Exception(Exception::invalidArgument, "clone is unsupported");
}

void Registry::dataSourceActionRemoved(KPActionDataSource*, const RefPtr<Object>& action)
{
    // Objects that are not actions are ignored. The uid is read from the removed object itself, so
    // it must still answer for it at this point.
    if (action && isAction(*action))
        forget(keysOf(action.get()).uid);
}
