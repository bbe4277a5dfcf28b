#pragma once

#include "engine/KPTask.h"

// Get Playback State: the music player's state as a number (0 Stopped to 5 Seeking Backward), with an
// automatic SWITCH after itself while its option is on.
class KPTask_GetPlaybackState final : public KPTask {
    ORVEX_OBJECT(KPTask_GetPlaybackState, KPTask)
public:
    bool needAddSwitchToHandleResult() const { return m_needAddSwitchToHandleResult; }
    void setNeedAddSwitchToHandleResult(bool value) { setField<&KPTask_GetPlaybackState::m_needAddSwitchToHandleResult>(value); }

    Orvex::RefPtr<Orvex::Array> listCases() const override;
    Orvex::RefPtr<Orvex::Array> listCaseNames() const override;
    bool updateOrCreateRelatedTasks() override;

    void initializeNewTask(int64_t tasksType) override;
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;
    Orvex::String decorationAppUID() const override { return "apple-music"; }
    Orvex::String descriptionMarkup() const override;

private:
    bool m_needAddSwitchToHandleResult { false };
};
