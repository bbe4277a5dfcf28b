#pragma once

#include "engine/KPTask.h"

// Network Status: whether the internet is reachable and how: 0 "OFF", 1 "WiFi" (Wi-Fi or a wire),
// 2 "Cell" (a cellular link), from the process's network monitor.
class KPTask_NetworkStatus final : public KPTask {
    ORVEX_OBJECT(KPTask_NetworkStatus, KPTask)
public:
    KPTask_NetworkStatus() = default;

    bool needAddSwitchToHandleResult() const { return m_needAddSwitchToHandleResult; }
    void setNeedAddSwitchToHandleResult(bool value) { setField<&KPTask_NetworkStatus::m_needAddSwitchToHandleResult>(value); }

    // The task's number for a status of the network monitor.
    static int64_t resultForStatus(int64_t monitorStatus);

    void initializeNewTask(int64_t tasksType) override;
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;
    Orvex::RefPtr<Orvex::Array> listCases() const override;
    Orvex::RefPtr<Orvex::Array> listCaseNames() const override;
    bool updateOrCreateRelatedTasks() override;
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String descriptionMarkup() const override;

private:
    bool m_needAddSwitchToHandleResult { false };
};
