/*
 * Runs the data-entry tasks of one block as a single form. perform collects the field groups of
 * the enabled members, builds the form from them, lets the members fill in starting values and
 * waits for the editor. The editor reports through dynamicFormEditorFinished, which has
 * finishMembers commit or cancel the members. m_form and m_tasks are shared by these methods, and
 * a null m_form means the form has been settled. Whatever the outcome, perform then points the run
 * past the block.
 */
#include "tasks/interaction/KPTask_Form.h"

#include "engine/KPRuntimeActionContext.h"
#include "forms/KPDynamicFormEditor.h"
#include "forms/KPForm.h"
#include "forms/KPFormDelegate.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Array.h"
#include "runtime/ClassInfo.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "tasks/flow/KPFlowSupport.h"
#include "tasks/flow/KPTask_ControlFlowBlock.h"
#include "tasks/flow/KPTask_ControlFlowBlockEnd.h"
#include "tasks/interaction/KPInteractionSupport.h"
#include "ui/ViewController.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_Form,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Form", .taskFunctionName = "Form", .isVoidTaskFunction = true,
        .isParameterLessTaskFunction = true, .takesInput = false });
    table.hide(KPTaskRows::value);
    b.conforms("KPDynamicFormEditorDelegate"))

KPTask_Form::KPTask_Form() = default;
KPTask_Form::~KPTask_Form() = default;

bool KPTask_Form::isFormMemberClass(const ClassInfo& info)
{
    // Adding and moving both use this test, so a task that cannot be added to the block cannot be
    // moved into it either.
    return info.conformsTo("KPFormDelegate") && !info.conformsTo("KPFormExclude");
}

void KPTask_Form::initializeNewTask(int64_t tasksType)
{
    KPTask_ControlFlow::initializeNewTask(tasksType);
    // perform and the statement text read block 0, so a new task starts with that block in place;
    // linkBlocks comes after it because it works on the blocks already set.
    setBlocks(Array::create({ Value(KPFlowSupport::emptyBlock()) }));
    KPFlowSupport::linkBlocks(*this);
}

bool KPTask_Form::canAddTaskWithClass(const ClassInfo& info, const KPTasks*) const
{
    return isFormMemberClass(info);
}

bool KPTask_Form::canMoveTask(const KPTask* task, const KPTasks*) const
{
    return task && isFormMemberClass(task->classInfo());
}

KPTaskResult KPTask_Form::perform(const RefPtr<KPActionContext>& context, const Value& parent)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    auto block = blockAtIndex(0);
    auto groups = Array::create();
    m_tasks.clear();
    if (block) {
        for (const Value& element : *block->tasks()) {
            RefPtr<KPTask> task(element.as<KPTask>());
            auto* member = dynamic_cast<KPFormDelegate*>(task.get());
            if (!member || task->disabled())
                continue;
            RefPtr<Array> contributed = member->formPropertyDescriptorGroupsForContext(*run);
            // Kept even when it gave no groups: the member may still have a value to set up and
            // commit.
            m_tasks.push_back(task);
            if (contributed) {
                for (const Value& group : *contributed)
                    groups->append(group);
            }
        }
    }

    // With no field to show, no form is opened and the step counts as done.
    if (groups->isEmpty()) {
        m_tasks.clear();
        run->setTaskResult(KPTaskResult::Success);
    } else {
        m_form = KPForm::formWithPropertyDescriptors(*groups);
        for (const RefPtr<KPTask>& task : m_tasks)
            dynamic_cast<KPFormDelegate&>(*task).setupForm(*m_form, *run);
        m_form->setTitle(displayTitle());
        // Has to be set before the wait: dynamicFormEditorFinished writes the real result during
        // it, and setting Success afterwards would hide a cancel.
        run->setTaskResult(KPTaskResult::Success);
        // Where no screen can reach a person nobody would ever close the form: the members are cancelled
        // and the run fails at once.
        bool canAsk = KPInteractionSupport::canAsk(*this);
        auto outcome = KPDynamicFormEditor::presentAndWait(m_form, RefPtr<Object>(this), run->condition(), !canAsk,
            RefPtr<ViewController>(parent.as<ViewController>()));
        if (outcome == Presenter::Outcome::CannotPresent) {
            Log::write("Form '%@' failed: nothing can ask here", { Value(displayTitle()) });
            finishMembers(false);
            run->setFailMessage("Form cannot ask here");
            run->setTaskResult(KPTaskResult::Failed);
        } else if (m_form) {
            // The screen went without saying how (taken away by the presenter): nothing was confirmed.
            finishMembers(false);
            run->setTaskResult(KPTaskResult::Cancelled);
        }
    }

    // The members stand between the Form and the task after its block: the engine never performs them.
    RefPtr<KPTask> next;
    // The search starts from the block's last task, whose successor lies after the block. A
    // missing or empty block has nothing to skip, so next stays null.
    if (block && !block->tasks()->isEmpty())
        next = nextTaskForControlFlowBlockEnd(*block->tasks()->last().as<KPTask>(), *this, nullptr);
    run->setNextTask(Value(next));
    return run->taskResult();
}

void KPTask_Form::finishMembers(bool committed)
{
    // Both fields are emptied before any member is called, so a report that comes in meanwhile
    // finds no form and returns. The locals keep the form and the tasks alive through the loop,
    // and a second call has no members to visit.
    RefPtr<KPForm> form = std::move(m_form);
    std::vector<RefPtr<KPTask>> members = std::move(m_tasks);
    m_form = nullptr;
    m_tasks.clear();
    RefPtr<KPRuntimeActionContext> run = runtimeContext();
    for (const RefPtr<KPTask>& task : members) {
        auto& member = dynamic_cast<KPFormDelegate&>(*task);
        // Committing needs a run to write outputs to; without one the members are cancelled even
        // if the form was saved.
        if (committed && run)
            member.formCommitted(*form, *run);
        else
            member.formCancelled(*form);
    }
}

void KPTask_Form::dynamicFormEditorFinished(KPDynamicFormEditor&, bool success)
{
    // A report after the form is settled is ignored, so members are not finished twice and the
    // result stays as it was.
    if (!m_form)
        return;
    finishMembers(success);
    if (auto run = runtimeContext())
        run->setTaskResult(success ? KPTaskResult::Success : KPTaskResult::Cancelled);
}

String KPTask_Form::descriptionMarkup() const
{
    return "Show form with several data entry tasks";
}

String KPTask_Form::dslStatementWithIndentLevel(size_t indentLevel) const
{
    std::vector<RefPtr<KPTask_ControlFlowBlock>> shown;
    if (auto block = blockAtIndex(0))
        shown.push_back(block);
    return dslStatement({ Value(dslStatementForBlocks(shown, indentLevel)) });
}
