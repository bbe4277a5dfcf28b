#pragma once

#include "engine/KPTask.h"

inline constexpr const char* TASK_PROP_TOGGLE_BACKGROUND_WORKFLOW_ENABLE = "enableWorkflow";
inline constexpr const char* TASK_PROP_TOGGLE_BACKGROUND_WORKFLOW_FORCE_PERFORM = "forcePerformWorkflow";

// Toggle Background Workflow: enables or disables the action's background workflow (in the editor's
// copy, a reminder's action or the stored action) and can ask the scheduler to run it at once.
class KPTask_ToggleBackgroundWorkflow final : public KPTask {
    ORVEX_OBJECT(KPTask_ToggleBackgroundWorkflow, KPTask)
public:
    KPTask_ToggleBackgroundWorkflow() = default;

    bool enableWorkflow() const { return m_enableWorkflow; }
    void setEnableWorkflow(bool value) { setField<&KPTask_ToggleBackgroundWorkflow::m_enableWorkflow>(value); }
    bool forcePerformWorkflow() const { return m_forcePerformWorkflow; }
    void setForcePerformWorkflow(bool value) { setField<&KPTask_ToggleBackgroundWorkflow::m_forcePerformWorkflow>(value); }

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String displayTitle() const override;
    // The computed title says nothing the statement does not: only a title of the user's is a comment.
    Orvex::String dslStatementComment() const override;
    Orvex::String descriptionMarkup() const override;

private:
    bool m_enableWorkflow { false };
    bool m_forcePerformWorkflow { false };
};
