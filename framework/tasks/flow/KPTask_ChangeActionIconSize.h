/*
 * Declares the icon size task: one stored number, an option table that names its values, and a
 * perform that applies it.
 */
#pragma once

#include "engine/KPTask.h"
#include "tasks/KPOptionTable.h"

// The same text as the field name given to the field table in the .cpp; the two must change
// together.
inline constexpr const char* TASK_PROP_CHANGE_ACTION_ICON_SIZE_VALUE = "actionIconSize";

// Change Action Icon Size: the action's tile becomes Small (1), Large (2) or Wide (4).
class KPTask_ChangeActionIconSize final : public KPTask {
    ORVEX_OBJECT(KPTask_ChangeActionIconSize, KPTask)
public:
    KPTask_ChangeActionIconSize() = default;
    KP_OPTION_TABLE(actionIconSizeTable, actionIconSizeValues, actionIconSizeNames, actionIconSizeNamesMap, actionIconSizeName)

    int64_t actionIconSize() const { return m_actionIconSize; }
    void setActionIconSize(int64_t size) { setField<&KPTask_ChangeActionIconSize::m_actionIconSize>(size); }

    void initializeNewTask(int64_t tasksType) override;
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String descriptionMarkup() const override;

private:
    // Holds 0 until a setter, a stored value or initializeNewTask fills it.
    int64_t m_actionIconSize { 0 };
};
