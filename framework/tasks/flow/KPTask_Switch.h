#pragma once

#include "tasks/flow/KPTask_ControlFlow.h"
#include "tasks/flow/KPTask_ControlFlowBlockEnd.h"

namespace Orvex {
class Array;
}
class KPTask_Case;
class KPTask_ControlFlowBlock;

// SWITCH: compares its input with the CASE tasks of its one block and sends the run into the body of
// the first that accepts it, else into the first DEFAULT case, else past itself. Tasks whose result falls
// into known cases keep an automatic SWITCH after themselves (createOrUpdateSwitchForTask).
class KPTask_Switch final : public KPTask_ControlFlow {
    ORVEX_OBJECT(KPTask_Switch, KPTask_ControlFlow)
public:
    KPTask_Switch() = default;
    static Orvex::RefPtr<KPTask_Switch> switchWithCases(const std::vector<Orvex::RefPtr<KPTask_Case>>& cases);

    bool maintainCases() const { return m_maintainCases; }
    void setMaintainCases(bool value) { setField<&KPTask_Switch::m_maintainCases>(value); }
    const Orvex::String& linkedTaskUID() const { return m_linkedTaskUID; }
    void setLinkedTaskUID(Orvex::String uid) { setField<&KPTask_Switch::m_linkedTaskUID>(std::move(uid)); }
    Orvex::RefPtr<KPTask_ControlFlowBlock> switchBlock() const;
    std::vector<Orvex::RefPtr<KPTask_Case>> cases() const;

    // The SWITCH that handles the producer's result in the variable, made or brought up to date; YES when
    // one was made or changed. The variable is the producer's output, else "input"; a key path may follow.
    static bool createOrUpdateSwitchForTask(KPTask& producer, const Orvex::String& variable);
    static Orvex::RefPtr<KPTask_Switch> matchingSwitchForTask(const KPTask& producer, const Orvex::String& variable);
    // Names the CASE tasks after the values they accept and adds one for each value none accepts (none
    // once a DEFAULT case exists); YES when something changed.
    bool updateCaseTasks(const Orvex::Array& values, const Orvex::Array* names);
    bool updateOrCreateRelatedTasks() override;

    void initializeNewTask(int64_t tasksType) override;
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    bool canMoveTask(const KPTask* task, const KPTasks* block) const override;
    using KPTask::canMoveTask;

    Orvex::String descriptionMarkup() const override;
    Orvex::String dslStatementWithIndentLevel(size_t indentLevel) const override;

private:
    bool m_maintainCases { true };
    Orvex::String m_linkedTaskUID;
};

// The end of the SWITCH block: the run goes on after the SWITCH.
class KPTask_SwitchBlockEnd final : public KPTask_ControlFlowBlockEnd {
    ORVEX_OBJECT(KPTask_SwitchBlockEnd, KPTask_ControlFlowBlockEnd)
};
