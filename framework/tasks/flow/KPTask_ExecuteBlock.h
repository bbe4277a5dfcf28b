#pragma once

#include "engine/KPTask.h"
#include <functional>

class KPAction;

// Runs a callback of the host's code as an action of its own, on a run thread like any other run. The
// callback is not stored: a task read back from storage holds none and fails.
class KPTask_ExecuteBlock final : public KPTask {
    ORVEX_OBJECT(KPTask_ExecuteBlock, KPTask)
public:
    using Block = std::function<void()>;

    KPTask_ExecuteBlock() = default;
    static Orvex::RefPtr<KPTask_ExecuteBlock> blockWithExecuteBlock(Block);
    // A one-task action ("executeBlock", kept out of the favorites, no placeholder) for the performer.
    static Orvex::RefPtr<KPAction> executeBlockAction(Block);

    const Block& executeBlock() const { return m_executeBlock; }
    void setExecuteBlock(Block block) { m_executeBlock = std::move(block); }

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;

private:
    Block m_executeBlock;
};
