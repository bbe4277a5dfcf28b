#pragma once

#include "tasks/flow/KPTask_Loop.h"

namespace Orvex {
class Array;
}

// FOR EACH: runs its block once for each element of its input, the element in the loop variable
// ("element" when none is named) and in "$current". The list is read once at entry; the loop variable's
// value from before the loop comes back when the loop finishes.
class KPTask_ForEach final : public KPTask_Loop {
    ORVEX_OBJECT(KPTask_ForEach, KPTask_Loop)
public:
    KPTask_ForEach() = default;
    static Orvex::RefPtr<KPTask_ForEach> forEachWithLoopVariable(
        const Orvex::String& loopVariable, const Orvex::String& inVariable, const std::vector<Orvex::RefPtr<KPTask>>& tasks);

    const Orvex::String& loopVariable() const { return m_loopVariable; }
    void setLoopVariable(Orvex::String);
    Orvex::String smartLoopVariable() const;
    Orvex::String loopUpperContextVariable() const;

    const Orvex::Array* loopArray(KPActionContext&);
    int64_t loopCount(KPActionContext&) override;
    bool checkLoopCondition(KPActionContext&) override;
    void loopRepeat(KPActionContext&) override;
    void loopStarted(KPActionContext&) override;
    void loopFinished(KPActionContext&) override;

    std::vector<Orvex::String> listVariables(KPActionContext*) const override;
    // The loop variable is an element of the input's declared list type; other names as the base says.
    Orvex::RefPtr<KPVariableClass> variableType(const Orvex::String& name) const override;
    using KPTask_Loop::variableType;
    Orvex::String descriptionMarkup() const override;

private:
    const KPVariableReference& loopVariableTarget();

    Orvex::String m_loopVariable;
    // Per entry: the list being walked; null before its first use and after the loop finished.
    Orvex::RefPtr<Orvex::Array> m_loopArray;
    bool m_loopArrayRead { false };
    Orvex::RefPtr<KPVariableReference> m_loopVariableTarget;
    Orvex::RefPtr<KPVariableReference> m_savedValueReference;
    // Set while the action types the input, which may ask this task again.
    mutable bool m_typingLoopVariable { false };
};
