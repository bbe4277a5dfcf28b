/*
 * Branches a run on a value, and keeps the branches in step with the task that produces that
 * value. At run time perform picks a CASE and names its first task as the next one; it does not
 * run the body itself. While a workflow is edited, createOrUpdateSwitchForTask finds or inserts a
 * SWITCH behind a producer and updateCaseTasks fills it, with linkedTaskUID tying the two
 * together. Both sides work on the CASE tasks of one block, which initializeNewTask creates with
 * an end task inside.
 */
#include "tasks/flow/KPTask_Switch.h"

#include "engine/KPActionContext.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTasks.h"
#include "model/KPAction.h"
#include "model/KPFieldTableBuilder.h"
#include "engine/KPLocalActionContext.h"
#include "runtime/Array.h"
#include "runtime/Format.h"
#include "tasks/flow/KPFlowSupport.h"
#include "tasks/flow/KPTask_Case.h"
#include "tasks/flow/KPTask_ControlFlowBlock.h"
#include "text/AttributedString.h"
#include "utilities/NSStringExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_Switch,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "SWITCH", .taskFunctionName = "switch", .isVoidTaskFunction = true });
    table.hide(KPTaskRows::title | KPTaskRows::output | KPTaskRows::defaultValue | KPTaskRows::prompting);
    table.redescribe(KPPropertyRecipe("localInVariable", "Switch", KPEditors::variable("variable", 7), KPPropertyRecipe::Advanced));
    table.inGroup(1);
    table.field<&KPTask_Switch::m_maintainCases>("maintainCases").form("Automatically Maintain Cases", KPEditors::boolean(), 0, "NSNumber");
    table.field<&KPTask_Switch::m_linkedTaskUID>("linkedTaskUID"))
ORVEX_DEFINE_CLASS(KPTask_SwitchBlockEnd)

namespace {

bool isImplicitInputName(const String& name)
{
    // Both names stand for the current value, so the search for a SWITCH treats them alike.
    return name == "$in" || name == "input";
}

String variablePrefix(const String& name)
{
    // Drops a key path: "input.name" gives "input", and a name without a dot comes back whole.
    int32_t dot = name.find(u'.');
    return dot < 0 ? name : name.substring(0, size_t(dot));
}

int64_t positionInList(const KPTasks& list, const KPTask& task)
{
    // Compares object identity and looks at direct members of the list, not at nested tasks; -1
    // means the task is not among them.
    const auto& items = list.tasks()->items();
    for (size_t index = 0; index < items.size(); ++index) {
        if (items[index].object() == &task)
            return int64_t(index);
    }
    return -1;
}

} // namespace

RefPtr<KPTask_Switch> KPTask_Switch::switchWithCases(const std::vector<RefPtr<KPTask_Case>>& cases)
{
    auto task = KPTask::newTask<KPTask_Switch>(1);
    std::vector<RefPtr<KPTask>> tasks(cases.begin(), cases.end());
    // The block from initializeNewTask must exist by now, because switchBlock() is dereferenced.
    // Prepending keeps the cases ahead of the block's end task.
    KPFlowSupport::prependTasks(*task->switchBlock(), tasks, 0);
    return task;
}

void KPTask_Switch::initializeNewTask(int64_t tasksType)
{
    KPTask_ControlFlow::initializeNewTask(tasksType);
    setMaintainCases(true);
    auto block = make<KPTask_ControlFlowBlock>();
    auto end = make<KPTask_SwitchBlockEnd>();
    end->setTitle("Add Case to SWITCH");
    block->addTask(end);
    setBlocks(Array::create({ Value(block) }));
    // Linking comes last because it works on the blocks set just above.
    KPFlowSupport::linkBlocks(*this);
}

RefPtr<KPTask_ControlFlowBlock> KPTask_Switch::switchBlock() const
{
    // Null when the task has no blocks, so callers that may meet such a task have to check.
    return blocks() && blocks()->count() ? blockAtIndex(0) : nullptr;
}

std::vector<RefPtr<KPTask_Case>> KPTask_Switch::cases() const
{
    std::vector<RefPtr<KPTask_Case>> found;
    if (auto block = switchBlock()) {
        for (const auto& element : *block->tasks()) {
            // Skips the end task and anything else that is not a CASE. Block order is kept, and
            // perform depends on it because the first match wins.
            if (auto* task = element.as<KPTask_Case>())
                found.emplace_back(task);
        }
    }
    return found;
}

bool KPTask_Switch::canMoveTask(const KPTask* task, const KPTasks*) const
{
    // Accepting nothing but CASE tasks also matters to createOrUpdateSwitchForTask, which asks
    // this before it inserts a SWITCH into a list.
    return task && task->isKindOf(KPTask_Case::staticClass());
}

KPTaskResult KPTask_Switch::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    Value value = valueForInVariable();
    auto all = cases();
    RefPtr<KPTask_Case> chosen;
    for (const auto& candidate : all) {
        // DEFAULT is left for a second pass, so its position does not matter. With DEFAULT, CASE
        // a, CASE b in that order, the value "b" reaches CASE b and "c" falls back to DEFAULT.
        if (!candidate->isDefault() && candidate->accepts(value, *run)) {
            chosen = candidate;
            break;
        }
    }
    if (!chosen) {
        for (const auto& candidate : all) {
            if (candidate->isDefault()) {
                chosen = candidate;
                break;
            }
        }
    }
    RefPtr<KPTask> next;
    if (chosen)
        next = KPFlowSupport::firstTask(chosen->caseBlock());
    else if (RefPtr<KPTask> closing = closingBlockEnd())
        next = nextTaskForControlFlowBlockEnd(*closing, *this, context);
    run->setNextTask(Value(next));
    return KPTaskResult::Success;
}

RefPtr<KPTask_Switch> KPTask_Switch::matchingSwitchForTask(const KPTask& producer, const String& variable)
{
    RefPtr<KPTasks> root = KPTasks::rootTasksForTask(producer);
    if (!root)
        return nullptr;
    String prefix = variablePrefix(variable);
    auto flat = root->flattenedTasks();
    // The search begins behind the producer, so a SWITCH earlier in the flattened order is not
    // taken for its partner.
    size_t start = 0;
    for (size_t index = 0; index < flat.size(); ++index) {
        if (flat[index].get() == &producer) {
            start = index + 1;
            break;
        }
    }
    for (size_t index = start; index < flat.size(); ++index) {
        const auto& task = flat[index];
        if (auto* found = dynamic_cast<KPTask_Switch*>(task.get())) {
            // The link finds the SWITCH even when it reads a variable with another name, which
            // lets createOrUpdateSwitchForTask point it to the new one. A SWITCH without the link
            // still matches by variable. One that fits neither way is passed over and does not end
            // the search.
            if (found->linkedTaskUID() == producer.uid() || found->inVariable() == variable)
                return RefPtr<KPTask_Switch>(found);
            continue;
        }
        // A task that takes the current value in puts a new one out: past it "input" is another value.
        if (!task->isVoidTaskFunction() && isImplicitInputName(prefix) && isImplicitInputName(task->inVariable()))
            return nullptr;
    }
    return nullptr;
}

bool KPTask_Switch::createOrUpdateSwitchForTask(KPTask& producer, const String& variable)
{
    RefPtr<Array> values = producer.listCases();
    // A producer without known cases gets no SWITCH, and an existing one is left alone.
    if (!values || values->isEmpty())
        return false;
    RefPtr<Array> names = producer.listCaseNames();
    if (auto existing = matchingSwitchForTask(producer, variable)) {
        // A changed variable is the whole update for this call; the cases are left as they are.
        // "$out" is not written into the SWITCH, here or for a new one below.
        if (variable != "$out" && existing->localInVariable() != variable) {
            existing->setLocalInVariable(variable);
            return true;
        }
        return existing->updateCaseTasks(*values, names.get());
    }
    auto made = KPTask::newTask<KPTask_Switch>(1);
    made->setLinkedTaskUID(producer.uid());
    if (variable != "$out")
        made->setLocalInVariable(variable);
    // The action has to be set before the cases are made, because updateCaseTasks takes its
    // evaluation context from it.
    made->setAction(producer.action().get());
    made->updateCaseTasks(*values, names.get());

    RefPtr<KPTasks> list = KPTasks::tasksForTask(producer);
    RefPtr<KPTask> reference(&producer);
    // Climbs until a list accepts a SWITCH. If the producer sits in a list whose owner B refuses
    // it, B becomes the reference and the search moves to the list holding B, so the SWITCH lands
    // right after B. A list without an owner is accepted as it is.
    while (list) {
        RefPtr<KPTask> owner = list->parentTask();
        if (!owner || owner->canMoveTask(made.get(), list.get()))
            break;
        reference = owner;
        list = KPTasks::tasksForTask(*owner);
    }
    if (!list)
        return false;
    int64_t index = positionInList(*list, *reference);
    // With the reference at index 2 the SWITCH goes in at 3; if the reference is not a direct
    // member, it goes to the end.
    list->insertTask(made, index < 0 ? int64_t(list->tasks()->count()) : index + 1);
    return true;
}

bool KPTask_Switch::updateCaseTasks(const Array& values, const Array* names)
{
    // With maintenance switched off the cases belong to the user, and neither names nor new cases
    // are touched.
    if (!m_maintainCases || values.isEmpty())
        return false;
    auto* owner = dynamic_cast<KPAction*>(action().get());
    RefPtr<KPActionContext> context = owner ? RefPtr<KPActionContext>(owner->actionContext()) : nullptr;
    // accepts() needs a context to refer to, so an empty one stands in when the action is missing
    // or has none.
    if (!context)
        context = make<KPActionContext>();
    auto existing = cases();
    bool changed = false;
    auto nameAt = [names](size_t index) -> String {
        // No names, an index past the end and a null entry all give an empty name.
        if (!names || index >= names->count() || names->at(index).isNull() || !names->at(index))
            return {};
        return names->at(index).description();
    };
    // Names are applied to existing cases only when they pair one to one with the values. For
    // values 1, 2 and names "One", "Two", a CASE that accepts 2 gets the comment "Two", replacing
    // whatever comment it had. The first accepted value decides.
    if (names && names->count() == values.count()) {
        for (const auto& candidate : existing) {
            if (candidate->isDefault())
                continue;
            for (size_t index = 0; index < values.count(); ++index) {
                if (!candidate->accepts(values.at(index), *context))
                    continue;
                String name = nameAt(index);
                if (candidate->comment() != name) {
                    candidate->setComment(name);
                    changed = true;
                }
                break;
            }
        }
    }
    // Starts with every index and strikes out what existing cases accept. For values a, b, c and
    // cases accepting a and c, index 1 remains and one CASE is added for b. A DEFAULT anywhere
    // empties the list, since it already catches the rest.
    std::vector<size_t> missing;
    for (size_t index = 0; index < values.count(); ++index)
        missing.push_back(index);
    for (const auto& candidate : existing) {
        if (candidate->isDefault()) {
            missing.clear();
            break;
        }
        std::erase_if(missing, [&](size_t index) { return candidate->accepts(values.at(index), *context); });
    }
    auto block = switchBlock();
    for (size_t index : missing) {
        if (!block)
            break;
        auto made = KPTask::newTask<KPTask_Case>(1);
        String text = values.at(index).description();
        // A value with an empty description still gets a CASE, but without an expression or a
        // comment.
        if (!text.isEmpty()) {
            made->setExpression(text);
            made->setComment(nameAt(index));
        }
        block->addNewTask(made);
        changed = true;
    }
    return changed;
}

bool KPTask_Switch::updateOrCreateRelatedTasks()
{
    RefPtr<KPTasks> root = KPTasks::rootTasksForTask(*this);
    // Works from the SWITCH back to its producer: the variable name without its key path is looked
    // up relative to this task. No producer, or one without known cases, means no change.
    RefPtr<KPTask> producer = root ? root->taskThatIntroducesVariable(variablePrefix(inVariable()), this) : nullptr;
    RefPtr<Array> values = producer ? producer->listCases() : nullptr;
    if (!values || values->isEmpty())
        return false;
    RefPtr<Array> names = producer->listCaseNames();
    return updateCaseTasks(*values, names.get());
}

String KPTask_Switch::descriptionMarkup() const
{
    return format("(%@)", { taggedVariable(Value(inVariable())) });
}

String KPTask_Switch::dslStatementWithIndentLevel(size_t indentLevel) const
{
    // The statement has two arguments: the quoted title of the input and the text of the single
    // block, indented to the given level.
    return dslStatement({ Value(NSStringExtended::escapeAndQuote(inVariableTitle())),
        Value(dslStatementForBlocks({ switchBlock() }, indentLevel)) });
}
