#pragma once

#include "tasks/flow/KPTask_ControlFlow.h"

class KPActionProgressImpl;
class KPRuntimeActionContext;
class KPVariableReference;

// The loop prefix of the run variables that hold a loop's index and, for For Each, the loop variable's
// value from before the loop.
inline constexpr const char* VAR_LOOP_PREFIX = "$loop";

// The shared part of While and For Each: one block, the index run variable named after the loop's uid,
// the decision at entry and at every block end, and the guard that asks whether a loop that has repeated
// 10,001 times should go on.
class KPTask_Loop : public KPTask_ControlFlow {
    ORVEX_OBJECT(KPTask_Loop, KPTask_ControlFlow)
public:
    // Out of line: the members hold classes this header only declares.
    KPTask_Loop();
    ~KPTask_Loop() override;

    static constexpr int64_t indefiniteLoopRepeatCount = 10001;

    const Orvex::String& label() const { return m_label; }
    void setLabel(Orvex::String label) { setField<&KPTask_Loop::m_label>(std::move(label)); }
    const Orvex::String& progressTitle() const { return m_progressTitle; }
    void setProgressTitle(Orvex::String title) { m_progressTitle = std::move(title); }

    // "$loop-<uid>-index": the index of the pass in progress, absent (0) outside the loop's body.
    Orvex::String loopIndexVariable() const;
    uint64_t loopIndex(KPActionContext&) const;
    void setLoopIndex(uint64_t, KPActionContext&);
    void incRepeatCount(KPActionContext&);
    int64_t repeatCount() const { return m_repeatCount; }

    virtual int64_t loopCount(KPActionContext&) { return -1; }
    virtual bool checkLoopCondition(KPActionContext&) { return false; }
    virtual void loopRepeat(KPActionContext&) { }
    // The base shows the loop's panel on the run's placeholder (with "showProgress" on) and takes it away.
    virtual void loopStarted(KPActionContext&);
    virtual void loopFinished(KPActionContext&);
    // "3 of 10".
    static Orvex::String formatLoopProgress(uint64_t index, int64_t loopCount);
    // The first task of the body for another pass, else the task after the loop.
    Orvex::RefPtr<KPTask> getNextTask(KPActionContext&);
    // The guard: YES while the loop may go on.
    bool checkIndefiniteLoop();

    void initializeNewTask(int64_t tasksType) override;
    Orvex::RefPtr<KPTask> nextTaskForControlFlowBlockEnd(
        KPTask_ControlFlowBlockEnd&, const Orvex::RefPtr<KPActionContext>&) override;
    using KPTask_ControlFlow::nextTaskForControlFlowBlockEnd;
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    void cleanupAfterPerform() override;
    bool isLoopTask() const override { return true; }

protected:
    // The compiled reference of a run variable named after the loop, made once per name.
    const KPVariableReference& loopVariableReference(Orvex::RefPtr<KPVariableReference>&, const char* suffix) const;

private:
    // Hands the panel's change to the main loop, which alone touches the panel.
    void updateLoopProgress(KPRuntimeActionContext&, uint64_t index);

    Orvex::String m_label;
    Orvex::String m_progressTitle;
    int64_t m_repeatCount { 0 };
    mutable Orvex::RefPtr<KPVariableReference> m_indexReference;
    // Whether this pass of the run shows a panel; kept on the run thread, so runs without a placeholder
    // post nothing per pass.
    bool m_showsLoopProgress { false };
    // Main thread only.
    Orvex::RefPtr<KPActionProgressImpl> m_loopProgress;
};
