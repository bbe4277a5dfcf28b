// KPTask at run time: reading the input, writing the output and the task's condition.

#include "engine/KPTask.h"

#include "engine/KPActionContext.h"
#include "engine/KPPasteboardWrapper.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTaskReferences.h"
#include "engine/KPVariableReference.h"
#include "engine/KPVariableNames.h"
#include "model/KPAction.h"
#include "model/KPVariableClass.h"
#include "runtime/Array.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "ui/Pasteboard.h"
#include <typeinfo>

using namespace Orvex;

namespace {

// The clipboard's values of the first type the task accepts, as text for text types.
Value pasteboardValues(const KPPasteboardWrapper& wrapper, const KPTask& task)
{
    const auto& pasteboard = wrapper.pasteboard();
    if (!pasteboard)
        return {};
    auto items = pasteboard->items();
    // The task's order of types decides, not the clipboard's. Types are never mixed: if one item
    // holds the first type and another only the second, just the first item's value is returned.
    for (const auto& type : task.utis()) {
        auto values = Array::create();
        bool isText = std::find(KPTask::textUTIs().begin(), KPTask::textUTIs().end(), type) != KPTask::textUTIs().end();
        for (const auto& item : items) {
            auto* data = item->get(type).as<Data>();
            if (!data)
                continue;
            values->append(isText ? Value(String::fromUTF8(data->asStringView())) : Value(data));
        }
        if (!values->isEmpty())
            return values;
    }
    return {};
}

} // namespace

// Makes the task hold the run's context and returns it. For null or another kind of context it
// returns null and leaves the one already held in place.
KPRuntimeActionContext* KPTask::keepRunContext(const RefPtr<KPActionContext>& context)
{
    // The run's class is final: its type alone tells, where a cast would walk the hierarchy at every step.
    KPActionContext* given = context.get();
    auto* run = given && typeid(*given) == typeid(KPRuntimeActionContext) ? static_cast<KPRuntimeActionContext*>(given) : nullptr;
    if (run && m_runtimeContext.get() != run)
        m_runtimeContext = run;
    return run;
}

Value KPTask::valueForInVariable()
{
    auto context = actionContext();
    if (!context)
        return {};
    Value value = context->valueForVariable(references().input(), {}, false);
    if (!value)
        value = expandDefaultValue();
    // Tested after the default has been tried, so a default that yields the clipboard is turned
    // into values as well. A task that lists no types gets the wrapper itself.
    if (auto* wrapper = value.as<KPPasteboardWrapper>(); wrapper && !utis().empty())
        return pasteboardValues(*wrapper, *this);
    return value;
}

Value KPTask::valueForVariable(const String& name)
{
    auto context = actionContext();
    if (!context)
        return {};
    Value value = context->valueForVariable(name, {}, false, nullptr);
    // The default is expanded only when it is needed.
    if (!value)
        value = expandDefaultValue();
    if (auto* wrapper = value.as<KPPasteboardWrapper>(); wrapper && !utis().empty())
        return pasteboardValues(*wrapper, *this);
    return value;
}

// Reads with the raw flag set, for the variable and the default alike, and hands back a clipboard
// wrapper without unpacking it.
Value KPTask::rawValueForInVariable()
{
    auto context = actionContext();
    if (!context)
        return {};
    Value value = context->valueForVariable(references().input(), {}, true);
    return value ? value : expandDefaultValue(true);
}

// Resolves a text default in one of two ways: macros are expanded when the output type is text,
// otherwise the whole text is read as one variable, falling back to the text itself if that has no
// value. `raw` matters only for the variable read.
Value KPTask::expandDefaultValue(bool raw)
{
    auto context = actionContext();
    if (!context || !m_defaultValue)
        return m_defaultValue;
    const auto& compiled = references();
    // Without compiled text the default is not a string, and there is no `defaultReference` to
    // dereference below.
    if (!compiled.defaultText())
        return m_defaultValue;
    auto type = variableType();
    if (type && type->variableClass() == &Classes::NSString())
        return context->expandMacro(*compiled.defaultText(), true);
    if (Value value = context->valueForVariable(*compiled.defaultReference(), {}, raw))
        return value;
    return m_defaultValue;
}

namespace {

// Stores the value in each output entry, combining it with the entry's current value for the marks.
void storeOutputs(const KPTaskReferences& compiled, const Value& value, KPActionContext& context)
{
    // Entries are handled in order and each gets the same value: storing 5 through "a,+b" with b =
    // [1] sets a to 5 and b to [1, 5].
    for (const auto& output : compiled.outputs()) {
        const auto& target = *output.reference;
        switch (output.mode) {
        case KPTaskReferences::OutputMode::Replace:
            context.setValueForVariable(target, value);
            break;
        case KPTaskReferences::OutputMode::Append:
            context.setValueForVariable(target, KPTask::combineValues(context.valueForVariable(target, {}, true), value, false));
            break;
        case KPTaskReferences::OutputMode::Prepend:
            context.setValueForVariable(target, KPTask::combineValues(context.valueForVariable(target, {}, true), value, true));
            break;
        }
    }
}

// Makes an empty list count as no value, so an Append or Prepend entry keeps what it had and a
// Replace entry is set to nothing.
Value withoutEmptyList(const Value& value)
{
    auto* array = value.asArray();
    return array && array->isEmpty() ? Value() : value;
}

} // namespace

void KPTask::setValueForOutVariable(const Value& value)
{
    // During a run the task holds its context, so the common case takes no reference of its own.
    RefPtr<KPActionContext> held = m_runtimeContext ? nullptr : actionContext();
    KPActionContext* context = m_runtimeContext ? m_runtimeContext.get() : held.get();
    if (!context)
        return;
    const auto& compiled = references();
    // Stays empty when the output is discarded, so the write at the end then clears "$current".
    Value current;
    if (!compiled.discardsOutput()) {
        current = withoutEmptyList(value);
        storeOutputs(compiled, current, *context);
    }
    // Compiled once and shared by all tasks, as the name is the same for each of them.
    static const RefPtr<KPVariableReference> currentReference = KPVariableReference::compile(KPVariableNames::shared().current);
    // Receives the value as given, not the combined one that an Append entry stored.
    context->setValueForVariable(*currentReference, current);
}

// Writes to the entries of the given field, not the task's own, and leaves "$current" alone.
// Without a context nothing is stored, but the value is still returned; "-" returns nothing.
Value KPTask::prepareValueForOutVariable(const Value& value, const String& outVariable)
{
    Value stored = withoutEmptyList(value);
    auto compiled = KPTaskReferences::compile({}, outVariable, {});
    if (compiled->discardsOutput())
        return {};
    if (auto context = actionContext())
        storeOutputs(*compiled, stored, *context);
    return stored;
}

// Only computes the combined value; the caller has to store it.
Value KPTask::appendValueForVariable(const String& name, const Value& value, KPActionContext& context)
{
    return combineValues(context.valueForVariable(name, {}, true, nullptr), value, false);
}

Value KPTask::prependValueForVariable(const String& name, const Value& value, KPActionContext& context)
{
    return combineValues(context.valueForVariable(name, {}, true, nullptr), value, true);
}

// Merges dictionaries and joins everything else into a list. Changes are made on copies, so a list
// or dictionary that other holders share keeps its contents.
Value KPTask::combineValues(const Value& current, const Value& added, bool prepend)
{
    if (!added)
        return current;
    if (auto* map = current.asDictionary()) {
        auto* addedMap = added.asDictionary();
        // A dictionary cannot take a plain value or a list, so the added value replaces it.
        if (!addedMap)
            return added;
        auto merged = map->mutableCopy();
        // Added keys win whatever `prepend` says: {a: 1, b: 2} with {b: 3} gives {a: 1, b: 3}.
        for (const auto& [key, entry] : addedMap->entries())
            merged->set(key, entry);
        return merged;
    }
    // The first dictionary added to nothing stays a dictionary, so later ones merge into it;
    // without this it would become a list's element.
    if (!current && added.asDictionary())
        return added.asDictionary()->mutableCopy();
    RefPtr<Array> list;
    if (auto* array = current.asArray())
        list = array->mutableCopy();
    else {
        // A single value becomes a list's first element: 1 with 2 gives [1, 2], and nothing with 2
        // gives [2].
        list = Array::create();
        if (current)
            list->append(current);
    }
    if (auto* addedList = added.asArray()) {
        // The added list keeps its own order in front: prepending [3, 4] to [1, 2] gives [3, 4, 1,
        // 2].
        if (prepend) {
            auto joined = addedList->mutableCopy();
            for (const auto& element : *list)
                joined->append(element);
            return joined;
        }
        for (const auto& element : *addedList)
            list->append(element);
        return list;
    }
    if (prepend)
        list->insert(added, 0);
    else
        list->append(added);
    return list;
}

bool KPTask::checkCondition(KPActionContext& context, String* error)
{
    // A disabled task fails the check before its condition is evaluated, and `error` is left
    // untouched.
    if (m_disabled)
        return false;
    return checkCondition(m_condition, context, error);
}

bool KPTask::checkCondition(const String& condition, KPActionContext& context, String* error) const
{
    // No condition means the task may run.
    if (condition.isEmpty())
        return true;
    return context.checkCondition(condition, error);
}
