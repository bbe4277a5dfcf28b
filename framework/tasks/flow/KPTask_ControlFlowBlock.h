#pragma once

#include "engine/KPTasks.h"

// One block of a control-flow task: a task list that ends with its block end and has its own uid. A hidden
// block stays stored, copied and listed but takes no part in a run.
class KPTask_ControlFlowBlock : public KPTasks {
    ORVEX_OBJECT(KPTask_ControlFlowBlock, KPTasks)
public:
    KPTask_ControlFlowBlock();
    // A block holding the tasks in order, followed by a new block end.
    static Orvex::RefPtr<KPTask_ControlFlowBlock> createWithTasks(const std::vector<Orvex::RefPtr<KPTask>>&);

    // A block keeps the uid it was made with, whatever its type.
    Orvex::String uid() const override;
    bool hidden() const { return m_hidden; }
    void setHidden(bool hidden) { m_hidden = hidden; }

    // New tasks go before the block end.
    void addNewTask(const Orvex::RefPtr<KPTask>&) override;
    // " // " and the display name, or null without one.
    Orvex::String dslStatementComment() const;

private:
    bool m_hidden { false };
};
