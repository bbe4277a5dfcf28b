#pragma once

#include "engine/KPTask.h"

namespace Orvex {
class Array;
class Dictionary;
}

inline constexpr const char* TASK_PROP_CHANGE_ACTION_ICON_SIZE_VALUE = "actionIconSize";

// Change Action Icon Size: the action's tile becomes Small (1), Large (2) or Wide (4).
class KPTask_ChangeActionIconSize final : public KPTask {
    ORVEX_OBJECT(KPTask_ChangeActionIconSize, KPTask)
public:
    KPTask_ChangeActionIconSize() = default;
    static Orvex::RefPtr<Orvex::Array> actionIconSizeValues();
    static Orvex::RefPtr<Orvex::Array> actionIconSizeNames();
    static Orvex::RefPtr<Orvex::Dictionary> actionIconSizeNamesMap();

    int64_t actionIconSize() const { return m_actionIconSize; }
    void setActionIconSize(int64_t);

    void initializeNewTask(int64_t tasksType) override;
    int32_t perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String defaultTitle() const override { return "Change Action Icon Size"; }
    Orvex::String taskFunctionName() const override { return "changeActionIconSize"; }
    bool takesInput() const override { return false; }
    Orvex::RefPtr<Orvex::AttributedString> attributedDescription() override;

private:
    int64_t m_actionIconSize { 0 };
};
