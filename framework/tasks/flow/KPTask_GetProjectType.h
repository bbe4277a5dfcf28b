#pragma once

#include "engine/KPTask.h"

inline constexpr const char* TASK_PROP_GET_PROJECT_TYPE_NEED_ADD_SWITCH_TO_HANDLE_RESULT = "needAddSwitchToHandleResult";

// Get Project Type: which executable runs the workflow (0 App, 1 Today Widget, 2 Action Extension,
// 3 iMessage Extension, 4 Siri Extension), with an automatic SWITCH after itself while its option is on.
class KPTask_GetProjectType final : public KPTask {
    ORVEX_OBJECT(KPTask_GetProjectType, KPTask)
public:
    KPTask_GetProjectType() = default;

    bool needAddSwitchToHandleResult() const { return m_needAddSwitchToHandleResult; }
    void setNeedAddSwitchToHandleResult(bool value) { setField<&KPTask_GetProjectType::m_needAddSwitchToHandleResult>(value); }

    Orvex::RefPtr<Orvex::Array> listCases() const override;
    Orvex::RefPtr<Orvex::Array> listCaseNames() const override;
    bool updateOrCreateRelatedTasks() override;

    void initializeNewTask(int64_t tasksType) override;
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;
    Orvex::String descriptionMarkup() const override;

private:
    bool m_needAddSwitchToHandleResult { false };
};
