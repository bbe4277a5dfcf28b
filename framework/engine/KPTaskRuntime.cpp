// KPTask at run time: reading the input, writing the output, the task's condition and accesses.

#include "engine/KPTask.h"

#include "engine/KPActionContext.h"
#include "engine/KPPasteboardWrapper.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTaskRunForms.h"
#include "engine/KPVariableNames.h"
#include "model/KPAction.h"
#include "model/KPActionAccess.h"
#include "model/KPVariableClass.h"
#include "runtime/Array.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "ui/Pasteboard.h"

using namespace Orvex;

namespace {

std::vector<KPTaskRunForms::Output> compileOutputs(const String& field)
{
    std::vector<KPTaskRunForms::Output> outputs;
    if (field.isEmpty())
        return outputs;
    for (const auto& piece : field.split(",")) {
        String entry = piece.trimmed();
        String name = KPAction::variableNameForString(entry);
        KPTaskRunForms::Mark mark = KPTaskRunForms::Mark::Set;
        if (KPTask::isPrependVariable(name))
            mark = KPTaskRunForms::Mark::Prepend;
        else if (KPTask::isAppendVariable(name))
            mark = KPTaskRunForms::Mark::Append;
        name = KPTask::cleanLocalOutVariable(name).trimmed();
        if (name.isEmpty())
            continue;
        outputs.push_back({ name, KPVariableReference::compile(name), mark });
    }
    return outputs;
}

// The clipboard's values of the first type the task accepts, as text for text types.
Value pasteboardValues(const KPPasteboardWrapper& wrapper, const KPTask& task)
{
    const auto& pasteboard = wrapper.pasteboard();
    if (!pasteboard)
        return {};
    auto items = pasteboard->items();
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

const KPTaskRunForms& KPTask::runForms()
{
    if (m_runForms)
        return *m_runForms;
    auto forms = std::make_unique<KPTaskRunForms>();
    forms->input = KPVariableReference::compile(m_localInVariable.isEmpty() ? KPVariableNames::shared().current : m_localInVariable);
    forms->discardsOutput = m_localOutVariable == "-";
    if (!forms->discardsOutput)
        forms->outputs = compileOutputs(m_localOutVariable);
    auto type = variableType();
    forms->defaultIsText = type && type->variableClass() == &Classes::NSString();
    if (m_defaultValue.isString()) {
        if (forms->defaultIsText)
            forms->defaultText = KPMacroText::compile(m_defaultValue.string());
        else
            forms->defaultReference = KPVariableReference::compile(m_defaultValue.string());
    }
    m_runForms = std::move(forms);
    return *m_runForms;
}

KPRuntimeActionContext* KPTask::keepRunContext(const RefPtr<KPActionContext>& context)
{
    auto* run = dynamic_cast<KPRuntimeActionContext*>(context.get());
    if (run && m_runtimeContext.get() != run)
        m_runtimeContext = run;
    return run;
}

Value KPTask::valueForInVariable()
{
    auto context = actionContext();
    if (!context)
        return {};
    Value value = context->valueForVariable(*runForms().input, {}, false);
    if (!value)
        value = expandDefaultValue();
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

Value KPTask::rawValueForInVariable()
{
    auto context = actionContext();
    if (!context)
        return {};
    Value value = context->valueForVariable(*runForms().input, {}, true);
    return value ? value : expandDefaultValue(true);
}

Value KPTask::expandDefaultValue(bool raw)
{
    auto context = actionContext();
    if (!context || !m_defaultValue)
        return m_defaultValue;
    const auto& forms = runForms();
    if (forms.defaultText)
        return context->expandMacro(*forms.defaultText, true);
    if (forms.defaultReference) {
        if (Value value = context->valueForVariable(*forms.defaultReference, {}, raw))
            return value;
    }
    return m_defaultValue;
}

void KPTask::setValueForOutVariable(const Value& value)
{
    auto context = actionContext();
    if (!context)
        return;
    const auto& forms = runForms();
    Value current;
    if (!forms.discardsOutput) {
        current = value;
        if (auto* array = value.asArray(); array && array->isEmpty())
            current = Value();
        for (const auto& output : forms.outputs) {
            switch (output.mark) {
            case KPTaskRunForms::Mark::Set:
                context->setValueForVariable(*output.target, current);
                break;
            case KPTaskRunForms::Mark::Append:
                context->setValueForVariable(*output.target, appendValueForVariable(output.name, current, *context));
                break;
            case KPTaskRunForms::Mark::Prepend:
                context->setValueForVariable(*output.target, prependValueForVariable(output.name, current, *context));
                break;
            }
        }
    }
    static const RefPtr<KPVariableReference> currentReference = KPVariableReference::compile(KPVariableNames::shared().current);
    context->setValueForVariable(*currentReference, current);
}

Value KPTask::prepareValueForOutVariable(const Value& value, const String& outVariable)
{
    Value stored = value;
    if (auto* array = value.asArray(); array && array->isEmpty())
        stored = Value();
    if (outVariable == "-")
        return {};
    auto context = actionContext();
    if (!context)
        return stored;
    for (const auto& output : compileOutputs(outVariable)) {
        switch (output.mark) {
        case KPTaskRunForms::Mark::Set:
            context->setValueForVariable(*output.target, stored);
            break;
        case KPTaskRunForms::Mark::Append:
            context->setValueForVariable(*output.target, appendValueForVariable(output.name, stored, *context));
            break;
        case KPTaskRunForms::Mark::Prepend:
            context->setValueForVariable(*output.target, prependValueForVariable(output.name, stored, *context));
            break;
        }
    }
    return stored;
}

Value KPTask::appendValueForVariable(const String& name, const Value& value, KPActionContext& context)
{
    return combineValues(context.valueForVariable(name, {}, true, nullptr), value, false);
}

Value KPTask::prependValueForVariable(const String& name, const Value& value, KPActionContext& context)
{
    return combineValues(context.valueForVariable(name, {}, true, nullptr), value, true);
}

Value KPTask::combineValues(const Value& current, const Value& added, bool prepend)
{
    if (!added)
        return current;
    if (auto* map = current.asDictionary()) {
        auto* addedMap = added.asDictionary();
        if (!addedMap)
            return added;
        auto merged = map->mutableCopy();
        for (const auto& [key, entry] : addedMap->entries())
            merged->set(key, entry);
        return merged;
    }
    if (!current && added.asDictionary())
        return added.asDictionary()->mutableCopy();
    RefPtr<Array> list;
    if (auto* array = current.asArray())
        list = array->mutableCopy();
    else {
        list = Array::create();
        if (current)
            list->append(current);
    }
    if (auto* addedList = added.asArray()) {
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
    if (m_disabled)
        return false;
    return checkCondition(m_condition, context, error);
}

bool KPTask::checkCondition(const String& condition, KPActionContext& context, String* error) const
{
    if (condition.isEmpty())
        return true;
    return context.checkCondition(condition, error);
}

bool KPTask::checkAccessGranted(Array& missing) const
{
    auto required = accessRequired();
    if (!required)
        return true;
    auto owner = m_action.strongRef();
    auto* action = dynamic_cast<KPAction*>(owner.get());
    auto granted = action ? action->accessGranted() : nullptr;
    return KPActionAccess::checkAccessGranted(required.get(), granted.get(), missing);
}
