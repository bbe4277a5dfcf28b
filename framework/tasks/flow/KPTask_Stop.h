/*
 * Declares the stop task, whose kind is held as a plain number and turned into a run result, a
 * title and a function name.
 */
#pragma once

#include "engine/KPTask.h"
#include "tasks/KPOptionTable.h"

// STOP: ends the run as finished (result 4, a success), cancelled (2) or failed (1). Any other kind
// behaves as Finish.
class KPTask_Stop final : public KPTask {
    ORVEX_OBJECT(KPTask_Stop, KPTask)
public:
    // These numbers are the stored values and the indexes into the name array, so renumbering them
    // changes the meaning of saved tasks.
    enum StopActionType : int64_t { Finish = 0, Cancel = 1, Fail = 2 };

    KPTask_Stop() = default;
    static Orvex::RefPtr<KPTask_Stop> stopWithType(int64_t type);
    KP_OPTION_TABLE(stopActionTypeTable, stopActionTypeValues, stopActionTypeNames, stopActionTypeNamesMap, stopActionTypeName)

    int64_t stopActionType() const { return m_stopActionType; }
    void setStopActionType(int64_t type) { setField<&KPTask_Stop::m_stopActionType>(type); }
    bool cancelAction() const { return m_cancelAction; }
    // Writes the member directly, unlike setStopActionType; loadCompleted folds the flag into the
    // type.
    void setCancelAction(bool value) { m_cancelAction = value; }
    void setCondition(Orvex::String) override;

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    void loadCompleted() override;

    Orvex::String displayTitle() const override;
    Orvex::String taskFunctionName() const override;
    Orvex::String description() const override { return Orvex::String::empty(); }

private:
    // Kept as int64_t rather than the enum, so a number outside the three kinds can be held.
    int64_t m_stopActionType { Finish };
    bool m_cancelAction { false };
};
