#pragma once

#include "engine/KPTask.h"
#include "tasks/KPOptionTable.h"

// Breakpoint: stops a run for debugging. It may show a message (Cancel, Inspect, Resume, and Mute and
// Resume inside a loop) and opens the run inspector on the chosen variables while the run waits. A
// breakpoint muted in a loop stays silent for the rest of the run; an action can mute all of its
// breakpoints, and the Today widget never stops at one.
class KPTask_Breakpoint final : public KPTask {
    ORVEX_OBJECT(KPTask_Breakpoint, KPTask)
public:
    enum InspectType : int64_t { Auto = 0, Photos = 1, Text = 2, JSon = 3 };

    KPTask_Breakpoint() = default;
    KP_OPTION_TABLE(inspectTypeTable, inspectTypeValues, inspectTypeNames, inspectTypeNamesMap, inspectTypeName)
    static size_t inspectTypeCount() { return inspectTypeTable().count(); }

    const Orvex::String& expression() const { return m_expression; }
    void setExpression(Orvex::String expression) { setField<&KPTask_Breakpoint::m_expression>(std::move(expression)); }
    const Orvex::String& message() const { return m_message; }
    void setMessage(Orvex::String message) { setField<&KPTask_Breakpoint::m_message>(std::move(message)); }
    int64_t inspectType() const { return m_inspectType; }
    void setInspectType(int64_t type) { setField<&KPTask_Breakpoint::m_inspectType>(type); }
    bool muteIfNoData() const { return m_muteIfNoData; }
    void setMuteIfNoData(bool value) { setField<&KPTask_Breakpoint::m_muteIfNoData>(value); }

    // YES inside a loop, where muting means something.
    bool canMute() const;
    bool muted(KPActionContext&) const;
    void setMuted(bool);

    bool checkCondition(KPActionContext&, Orvex::String* error) override;
    using KPTask::checkCondition;
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;

    bool taskOptionsApplicable() const override { return false; }

private:
    void stop(KPRuntimeActionContext&, const Orvex::Value& parent);
    void inspect(KPRuntimeActionContext&);
    Orvex::String mutedKey() const;

    Orvex::String m_expression;
    Orvex::String m_message;
    int64_t m_inspectType { Auto };
    bool m_muteIfNoData { false };
};
