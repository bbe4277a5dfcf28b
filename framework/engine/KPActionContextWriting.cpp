// Assigning variable references: the walk to the scope that serves a name, plain, dotted and indexed
// stores, and the bookkeeping after a store.

#include "engine/KPActionContext.h"

#include "engine/KPActionContextSupport.h"
#include "model/NSObjectSafeSetValue.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "utilities/NSStringExtended.h"
#include <algorithm>
#include <optional>

using namespace Orvex;
using namespace KPActionContextSupport;

namespace {

bool isQuotedIndex(const String& text)
{
    return text.length() >= 2 && text.startsWith("\"") && text.endsWith("\"");
}

// Lists and maps are stored as mutable copies of the ones given; a list or map that the transformation
// made anew is already one.
Value storedForm(const Value& given, const Value& transformed)
{
    if (transformed.object() != given.object())
        return transformed;
    if (auto* array = transformed.asArray())
        return array->mutableCopy();
    if (auto* dictionary = transformed.asDictionary())
        return dictionary->mutableCopy();
    return transformed;
}

// Takes this context off the front of the call stack when the delegated assignment ends.
class FrontEntry {
public:
    FrontEntry(Array& callStack, KPActionContext* context) : m_callStack(callStack)
    {
        m_callStack.insert(Value(context), 0);
    }
    ~FrontEntry()
    {
        if (!m_callStack.isEmpty())
            m_callStack.remove(0);
    }
    FrontEntry(const FrontEntry&) = delete;
    FrontEntry& operator=(const FrontEntry&) = delete;

private:
    Array& m_callStack;
};

} // namespace

void KPActionContext::setValueForVariable(const String& name, const Value& value)
{
    auto callStack = Array::create();
    try {
        setValueForVariable(name, value, *callStack);
    } catch (const Exception& exception) {
        Log::exception(exception);
    } catch (const std::exception& exception) {
        Log::exception(exception);
    }
}

void KPActionContext::setValueForVariable(const String& name, const Value& value, Array& callStack)
{
    String target = canonicalName(NSStringExtended::trim(name));
    if (target.isEmpty() || target == VAR_VOID)
        return;
    if (splitVariables(target).size() > 1) {
        setValueForPlainVariable(target, value, callStack);
        return;
    }
    if (isDynamicVariable(target)) {
        setValueForDynamicVariable(target, value);
        return;
    }
    if (!isSupportedVariable(target)) {
        // No scope of the chain serves the prefix: the assignment is dropped.
        auto parent = parentContext();
        if (!parent)
            return;
        FrontEntry entry(callStack, this);
        parent->setValueForVariable(target, value, callStack);
        return;
    }
    setValueForPlainVariable(target, value, callStack);
}

void KPActionContext::setValueForPlainVariable(const String& name, const Value& value, Array& callStack)
{
    Value stored = value.isString() && value.string().isEmpty() ? Value() : value;
    if (hasIndex(name))
        storeWithIndex(name, stored, callStack);
    else
        storeWithoutIndex(name, stored, callStack);
    noteStored(name);
}

void KPActionContext::storeWithoutIndex(const String& name, const Value& value, Array& callStack)
{
    auto segments = splitVariables(name);
    if (segments.size() <= 1) {
        Value stored = storedForm(value, transformPlainValue(value));
        // Other threads may change lists and maps inside the values in place; they do so under the same lock.
        LockedVariables own(*this);
        bindValueHolders(own->get(name), nullptr);
        if (stored)
            own->set(name, stored);
        else
            own->remove(name);
        bindValueHolders(stored, this);
        return;
    }

    size_t pathLength = segments.size() - 2;
    for (size_t i = 0; i + 1 < segments.size(); ++i)
        pathLength += segments[i].length();
    Value target = readVariable(name.substring(0, pathLength), {}, true, callStack, ReadMode::Full);
    if (!target)
        return;
    if (!target.isObject())
        throw Exception(VARIABLE_UPDATE_EXCEPTION, format("Unable to update variable: %@", { name }));
    Value transformed = transformPlainValue(value);
    String error;
    {
        // The value changed in place belongs to the scope that stores its root.
        int32_t dot = name.find(u'.');
        auto scope = scopeServing(name.substring(0, dot));
        LockedVariables owner(*scope);
        error = NSObjectSafeSetValue::safeSetValue(target, transformed, NSStringExtended::trim(segments.back()));
    }
    if (!error.isNull())
        logError(error);
    bindValueHolders(transformed, this);
}

void KPActionContext::storeWithIndex(const String& name, const Value& value, Array& callStack)
{
    String index = indexForIndexedVariable(name);
    Value container = readVariable(variableForIndexedVariable(name), {}, true, callStack, ReadMode::Full);
    // Index variables are read from the scope the assignment started in (the innermost context on the
    // call stack), where the workflow that assigns keeps them.
    const KPActionContext* source = lastContextOnStack(callStack);
    Value transformed = transformPlainValue(value);

    if (auto* array = container.asArray(); array && array->isMutable()) {
        std::optional<int64_t> position;
        if (Value number = NSStringExtended::parseInt(index)) {
            position = number.intValue();
        } else if (index.length() >= 2 && index.startsWith("[") && index.endsWith("]")) {
            Value wanted
                = source->readVariable(index.substring(1, index.length() - 2), {}, true, callStack, ReadMode::Full);
            if (int32_t found = wanted ? array->indexOf(wanted) : -1; found >= 0)
                position = found;
        } else if (Value named = source->readVariable(index, {}, true, callStack, ReadMode::Full)) {
            if (Value number = NSStringExtended::parseInt(named.description()))
                position = number.intValue();
        }
        // A list is never extended through an index.
        if (!position || *position < 0 || static_cast<size_t>(*position) >= array->count())
            return;
        // Lists and maps inside variables change in place under the lock of the scope that stores them.
        LockedVariables own(*this);
        auto at = static_cast<size_t>(*position);
        if (at >= array->count())
            return;
        bindValueHolders(array->at(at), nullptr);
        if (transformed)
            array->replace(at, transformed);
        else
            array->remove(at);
        bindValueHolders(transformed, this);
        return;
    }

    Value key;
    if (isQuotedIndex(index)) {
        key = index.substring(1, index.length() - 2);
    } else if (Value named = source->readVariable(index, {}, true, callStack, ReadMode::Full)) {
        key = named.description();
    }
    if (!key)
        throw Exception(Exception::invalidArgument, format("No key for the map variable %@", { name }));
    if (container) {
        auto* dictionary = container.asDictionary();
        if (!container.isObject() || container.asArray() || (dictionary && !dictionary->isMutable()))
            raiseUndefinedKey(container, key.string());
    }
    LockedVariables own(*this);
    if (!container) {
        container = Dictionary::create();
        own->set(variableForIndexedVariable(name), container);
    }
    if (auto* dictionary = container.asDictionary()) {
        bindValueHolders(dictionary->get(key), nullptr);
        dictionary->set(key, transformed);
    } else {
        container.setValueForKey(transformed, key.string());
    }
    bindValueHolders(transformed, this);
}

void KPActionContext::noteStored(const String& name)
{
    // A dotted assignment changes a value that lives in the scope serving the root name; that scope must
    // save it and record the change, or it is lost when the process ends.
    int32_t dot = name.find(u'.');
    String root = dot < 0 ? name : name.substring(0, dot);
    auto scope = dot < 0 ? RefPtr<KPActionContext>(this) : scopeServing(root);
    for (auto* changed : { this, scope.get() }) {
        changed->setDirty(true);
        changed->registerModificationForVariable(name);
        auto owner = changed->variablesOwner();
        std::lock_guard lock(owner->m_variablesLock);
        String variable = variableForIndexedVariable(root);
        auto& names = owner->m_changedNames;
        if (std::find(names.begin(), names.end(), variable) == names.end())
            names.push_back(variable);
        if (changed == scope.get())
            break;
    }
}

RefPtr<KPActionContext> KPActionContext::scopeServing(const String& name)
{
    if (isSupportedVariable(name))
        return this;
    for (auto scope = parentContext(); scope; scope = scope->parentContext()) {
        if (scope->isSupportedVariable(name))
            return scope;
    }
    return this;
}
