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
    void setEnableWorkflow(bool);
    bool forcePerformWorkflow() const { return m_forcePerformWorkflow; }
    void setForcePerformWorkflow(bool);

    int32_t perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String defaultTitle() const override { return "Toggle Background Workflow"; }
    Orvex::String displayTitle() const override;
    // The computed title says nothing the statement does not: only a title of the user's is a comment.
    Orvex::String dslStatementComment() const override;
    Orvex::String taskFunctionName() const override { return "toggleBackgroundWorkflow"; }
    bool isVoidTaskFunction() const override { return true; }
    bool takesInput() const override { return false; }
    Orvex::RefPtr<Orvex::AttributedString> attributedDescription() override;

private:
    bool m_enableWorkflow { false };
    bool m_forcePerformWorkflow { false };
};
