#pragma once

#include "engine/KPTask.h"

// The last task of every control-flow block ("}"). Reaching it asks the block's owner where the run goes.
class KPTask_ControlFlowBlockEnd : public KPTask {
    ORVEX_OBJECT(KPTask_ControlFlowBlockEnd, KPTask)
public:
    // What the task editor offers for adding a task to this block; never set by the system itself.
    const Orvex::Value& taskEditorEntryToAdd() const { return m_taskEditorEntryToAdd; }
    void setTaskEditorEntryToAdd(Orvex::Value entry) { m_taskEditorEntryToAdd = std::move(entry); }


    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>& context, const Orvex::Value& parent) override;

private:
    Orvex::Value m_taskEditorEntryToAdd;
};
