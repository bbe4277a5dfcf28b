#pragma once

#include "engine/KPTask.h"

namespace Orvex {
class Array;
class Dictionary;
}

// STOP: ends the run as finished (result 4, a success), cancelled (2) or failed (1). Any other kind
// behaves as Finish.
class KPTask_Stop final : public KPTask {
    ORVEX_OBJECT(KPTask_Stop, KPTask)
public:
    enum StopActionType : int64_t { Finish = 0, Cancel = 1, Fail = 2 };

    KPTask_Stop() = default;
    static Orvex::RefPtr<KPTask_Stop> stopWithType(int64_t type);
    static Orvex::RefPtr<Orvex::Array> stopActionTypeValues();
    static Orvex::RefPtr<Orvex::Array> stopActionTypeNames();
    static Orvex::RefPtr<Orvex::Dictionary> stopActionTypeNamesMap();

    int64_t stopActionType() const { return m_stopActionType; }
    void setStopActionType(int64_t);
    bool cancelAction() const { return m_cancelAction; }
    void setCancelAction(bool value) { m_cancelAction = value; }
    void setCondition(Orvex::String) override;

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    void loadCompleted() override;

    Orvex::String defaultTitle() const override { return "STOP"; }
    Orvex::String displayTitle() const override;
    Orvex::String taskFunctionName() const override;
    bool isVoidTaskFunction() const override { return true; }
    bool isParameterLessTaskFunction() const override { return true; }
    bool takesInput() const override { return false; }
    bool isControlFlowTask() const override { return true; }
    bool shouldRenderInDetails() const override { return false; }
    Orvex::String description() const override { return Orvex::String::empty(); }

private:
    int64_t m_stopActionType { Finish };
    bool m_cancelAction { false };
};
