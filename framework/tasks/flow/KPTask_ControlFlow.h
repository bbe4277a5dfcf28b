#pragma once

#include "engine/KPTask.h"

namespace Orvex {
class ClassInfo;
}

class KPTask_ControlFlowBlock;
class KPTask_ControlFlowBlockEnd;

// The run variable through which every jump in a run goes: nothing (go on in order), a task of the run's
// flat list (go there) or the workflow end task (end the run).
inline constexpr const char* VAR_NEXT_TASK = "$nextTask";

// A task that owns blocks: IF with its IF and ELSE blocks, the loops, SWITCH and CASE, called workflows,
// the Form; used as it is for the include wrapper. A run never walks the blocks: the workflow's flat list
// holds the owner followed by the tasks of each visible block, each block closed by its block end.
//
// The block list keeps what was stored: a block record of a class this build does not have stays in it
// as a KPOpaqueRecord and is written back, but only KPTask_ControlFlowBlock elements are blocks.
class KPTask_ControlFlow : public KPTask {
    ORVEX_OBJECT(KPTask_ControlFlow, KPTask)
public:
    KPTask_ControlFlow();
    ~KPTask_ControlFlow() override;

    const Orvex::RefPtr<Orvex::Array>& blocks() const { return m_blocks; }
    // Stores the list only: the owner that builds blocks links them (setAction, setParentTask).
    void setBlocks(Orvex::RefPtr<Orvex::Array> blocks);
    Orvex::RefPtr<KPTask_ControlFlowBlock> blockAtIndex(size_t index) const;
    std::vector<Orvex::RefPtr<KPTask_ControlFlowBlock>> visibleBlocks() const;
    size_t visibleBlockCount() const;

    // The tasks of the visible blocks in run order; the owner itself is not included.
    std::vector<Orvex::RefPtr<KPTask>> flattenedTasks() const;
    void appendFlattenedTasks(std::vector<Orvex::RefPtr<KPTask>>&) const;
    size_t deepTaskCount() const;
    size_t deepTaskCountIgnoringBlockEnds() const;

    // The first block, hidden ones included, that holds the task directly.
    Orvex::RefPtr<KPTasks> subTasksForTask(const KPTask*) const override;
    Orvex::RefPtr<KPTask_ControlFlowBlock> controlFlowBlockForTask(const KPTask*) const;
    // The first block whose last task is the given block end.
    Orvex::RefPtr<KPTask_ControlFlowBlock> controlFlowBlockForBlockEnd(const KPTask*) const;
    // The nearest enclosing owner of a task, optionally of a given class.
    static Orvex::RefPtr<KPTask_ControlFlow> controlFlowTaskForTask(const KPTask&);
    static Orvex::RefPtr<KPTask_ControlFlow> controlFlowTaskForTask(const KPTask&, const Orvex::ClassInfo&);

    // Run-time hooks: a block end reports its end, then asks where the run goes.
    virtual void controlFlowBlockEndedWithTask(KPTask_ControlFlowBlockEnd&, const Orvex::RefPtr<KPActionContext>&) { }
    virtual Orvex::RefPtr<KPTask> nextTaskForControlFlowBlockEnd(
        KPTask_ControlFlowBlockEnd&, const Orvex::RefPtr<KPActionContext>&);
    // The task that follows the owner's whole structure in the flat list of the workflow that holds the
    // block end; the workflow end task when the structure is last or not in that list.
    static Orvex::RefPtr<KPTask> nextTaskForControlFlowBlockEnd(
        const KPTask& blockEnd, const KPTask_ControlFlow& owner, const Orvex::RefPtr<KPActionContext>&);
    // The same from the owner's closing block end: how the run skips a disabled owner.
    Orvex::RefPtr<KPTask> nextTaskAfterControlFlow(const Orvex::RefPtr<KPActionContext>&) const;
    // The last task of the last visible block, or null.
    Orvex::RefPtr<KPTask> closingBlockEnd() const;
    // The task that ends every run: titled "Workflow End", made once and never part of a list.
    static Orvex::RefPtr<KPTask> workflowEndTask();

    // Each sets the owner's own link, then gives every block the owner's action and the owner as parent,
    // in one walk of the structure below.
    void setAction(Orvex::Object* action) override;
    void setParentTask(KPTask* task) override;
    // Both links at once, and the blocks below.
    void linkTo(Orvex::Object* action, KPTask* parent);
    // Gives every block the owner's action and the owner as parent.
    void linkBlocks();
    std::vector<Orvex::String> listVariables(KPActionContext* context) const override;
    // The text of the given blocks: the first carries the owner's comment, each later one the lower-cased
    // title of its first task; blocks are separated by ",\n".
    Orvex::String dslStatementForBlocks(
        const std::vector<Orvex::RefPtr<KPTask_ControlFlowBlock>>& blocks, size_t indentLevel) const;

    virtual bool isLoopTask() const { return false; }
    // Performing the owner itself does nothing; its blocks follow it in the flat list.
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value&) override { return KPTaskResult::Success; }

private:
    Orvex::RefPtr<Orvex::Array> m_blocks;
};
