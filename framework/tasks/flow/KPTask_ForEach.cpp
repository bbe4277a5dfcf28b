/*
 * Walks a list one element per pass, on top of the index and pass handling of the base loop. The
 * count, the condition and each pass get the list through loopArray, which reads it on first use
 * and caches it in the task. A copy of the reference goes into a run variable, so a resumed run
 * can find the list again. loopStarted drops the cache and sets aside the loop variable's outer
 * value; loopFinished puts that value back and clears what the loop stored.
 */
#include "tasks/flow/KPTask_ForEach.h"

#include "engine/KPActionContext.h"
#include "engine/KPTaskReferences.h"
#include "engine/KPVariableNames.h"
#include "engine/KPVariableReference.h"
#include "model/KPAction.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "runtime/Array.h"
#include "runtime/Format.h"
#include "tasks/flow/KPFlowSupport.h"
#include "tasks/flow/KPTask_ControlFlowBlock.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_ForEach,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "FOR EACH", .taskFunctionName = "forEach", .isParameterLessTaskFunction = false });
    table.inGroup(1);
    table.field<&KPTask_ForEach::m_loopVariable>("loopVariable")
        .setter<&KPTask_ForEach::setLoopVariable>()
        .form("Loop", KPEditors::text("variable", 0));
    table.describe(KPPropertyRecipe("label", "Label", KPEditors::text("text", 0)));
    table.show({ "showProgress" });
    table.group("Progress");
    table.describe(KPPropertyRecipe("progressTitle", "Title", KPEditors::text(nullptr, 2))))

RefPtr<KPTask_ForEach> KPTask_ForEach::forEachWithLoopVariable(
    const String& loopVariable, const String& inVariable, const std::vector<RefPtr<KPTask>>& tasks)
{
    auto task = KPTask::newTask<KPTask_ForEach>(1);
    // Index 0 puts the given tasks at the front of the block, ahead of the end marker that closes
    // it.
    KPFlowSupport::prependTasks(*task->blockAtIndex(0), tasks, 0);
    task->setLoopVariable(loopVariable);
    task->setLocalInVariable(inVariable);
    return task;
}

void KPTask_ForEach::setLoopVariable(String variable)
{
    m_loopVariable = std::move(variable);
    // The compiled reference still names the old variable. Dropping it makes loopVariableTarget
    // compile the new name on next use, for instance after a change from "element" to "item".
    m_loopVariableTarget = nullptr;
    fieldDidChange(0);
}

String KPTask_ForEach::smartLoopVariable() const
{
    return m_loopVariable.isEmpty() ? String("element") : m_loopVariable;
}

String KPTask_ForEach::loopUpperContextVariable() const
{
    return format("%@-%@-upperContextVariable", { String(VAR_LOOP_PREFIX), uid() });
}

const KPVariableReference& KPTask_ForEach::loopVariableTarget()
{
    if (!m_loopVariableTarget)
        m_loopVariableTarget = KPVariableReference::compile(smartLoopVariable());
    return *m_loopVariableTarget;
}

namespace {

// The list being walked, kept among the run's variables too: a run parked inside the loop and read back
// from its file walks on over that list, not over what the input holds by then (its passes replace
// "$current" with each element).
RefPtr<KPVariableReference> walkedListReference(const String& uid)
{
    // The uid is part of the name so that a loop nested in another one does not overwrite the
    // outer loop's list.
    return KPVariableReference::compile(format("%@-%@-list", { String(VAR_LOOP_PREFIX), uid }));
}

} // namespace

const Array* KPTask_ForEach::loopArray(KPActionContext& context)
{
    if (!m_loopArrayRead) {
        // Set before the read, so that an input without a value is looked up once and its null
        // result kept, instead of being asked for again on every pass.
        m_loopArrayRead = true;
        auto kept = walkedListReference(uid());
        // Read first after a pass has run: the loop of a resumed run.
        if (loopIndex(context) > 0) {
            // The input is not consulted here. If the kept variable holds no list, the array stays
            // null, loopCount gives 0 and the condition ends the loop.
            Value walked = context.valueForVariable(*kept, {}, true);
            m_loopArray = walked.asArray();
            return m_loopArray.get();
        }
        // An array is walked as it is, any other value becomes a list of one, and no value leaves
        // the list null. So three elements give three passes, the number 7 gives one and an empty
        // variable gives none.
        Value value = context.valueForVariable(references().input(), {}, false);
        if (auto* array = value.asArray())
            m_loopArray = array;
        else if (value)
            m_loopArray = Array::create({ value });
        if (m_loopArray)
            context.setValueForVariable(*kept, Value(m_loopArray));
    }
    return m_loopArray.get();
}

int64_t KPTask_ForEach::loopCount(KPActionContext& context)
{
    auto* array = loopArray(context);
    return array ? static_cast<int64_t>(array->count()) : 0;
}

bool KPTask_ForEach::checkLoopCondition(KPActionContext& context)
{
    // With three elements the indexes 0, 1 and 2 pass and 3 ends the loop; with a count of 0 the
    // block is not entered at all.
    return static_cast<int64_t>(loopIndex(context)) < loopCount(context);
}

void KPTask_ForEach::loopRepeat(KPActionContext& context)
{
    auto* array = loopArray(context);
    Value element = array ? array->at(loopIndex(context)) : Value();
    context.setValueForVariable(loopVariableTarget(), element);
    // The name is the same for every loop, so one compiled reference serves them all.
    static const RefPtr<KPVariableReference> current = KPVariableReference::compile(KPVariableNames::shared().current);
    context.setValueForVariable(*current, element);
}

void KPTask_ForEach::loopStarted(KPActionContext& context)
{
    // The task object outlives a single entry. Without this reset, a loop nested in another would
    // walk the list of its first entry again instead of reading its input anew.
    m_loopArray = nullptr;
    m_loopArrayRead = false;
    KPTask_Loop::loopStarted(context);
    // The outer value is kept in a run variable, not in a member, so it stays with the run just as
    // the walked list does.
    if (Value earlier = context.valueForVariable(loopVariableTarget(), {}, true))
        context.setValueForVariable(loopVariableReference(m_savedValueReference, "upperContextVariable"), earlier);
}

void KPTask_ForEach::loopFinished(KPActionContext& context)
{
    KPTask_Loop::loopFinished(context);
    const auto& saved = loopVariableReference(m_savedValueReference, "upperContextVariable");
    if (Value earlier = context.valueForVariable(saved, {}, true)) {
        context.setValueForVariable(loopVariableTarget(), earlier);
        // Cleared once restored; otherwise a later entry that finds no earlier value, and so saves
        // none, would bring this old one back.
        context.setValueForVariable(saved, Value());
    }
    if (m_loopArray)
        context.setValueForVariable(*walkedListReference(uid()), Value());
    m_loopArray = nullptr;
    m_loopArrayRead = false;
}

std::vector<String> KPTask_ForEach::listVariables(KPActionContext* context) const
{
    auto names = KPTask_Loop::listVariables(context);
    names.push_back(smartLoopVariable());
    return names;
}

RefPtr<KPVariableClass> KPTask_ForEach::variableType(const String& name) const
{
    if (name != smartLoopVariable())
        return KPTask_Loop::variableType(name);
    // Typing the input can lead back here, for example when the input is the loop variable itself.
    // The flag then answers "no type" and stops the recursion.
    if (m_typingLoopVariable)
        return nullptr;
    RefPtr<Object> owner = action();
    auto* owningAction = dynamic_cast<KPAction*>(owner.get());
    if (!owningAction)
        return nullptr;
    m_typingLoopVariable = true;
    RefPtr<KPVariableClass> listType = owningAction->variableType(inVariable());
    m_typingLoopVariable = false;
    // A list type that declares no element class says nothing about a single element, so the loop
    // variable stays untyped.
    if (!listType || !listType->elementClass())
        return nullptr;
    return KPVariableClass::variableClass(nullptr, listType->elementClass());
}

String KPTask_ForEach::descriptionMarkup() const
{
    String markup = format("(%@ in %@)", { taggedVariable(Value(smartLoopVariable())), taggedVariable(Value(inVariable())) });
    if (!label().isEmpty())
        markup = format("%@ : %@", { markup, taggedProp(Value(label())) });
    return markup;
}
