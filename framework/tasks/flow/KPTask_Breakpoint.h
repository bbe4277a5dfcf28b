#pragma once

#include "engine/KPTask.h"

namespace Orvex {
class Array;
}

// Breakpoint: stops a run for debugging. It may show a message (Cancel, Inspect, Resume, and Mute and
// Resume inside a loop) and opens the run inspector on the chosen variables while the run waits. A
// breakpoint muted in a loop stays silent for the rest of the run; an action can mute all of its
// breakpoints, and the Today widget never stops at one.
class KPTask_Breakpoint final : public KPTask {
    ORVEX_OBJECT(KPTask_Breakpoint, KPTask)
public:
    enum InspectType : int64_t { Auto = 0, Photos = 1, Text = 2, JSon = 3 };

    KPTask_Breakpoint() = default;
    static Orvex::RefPtr<Orvex::Array> inspectTypeValues();
    static Orvex::RefPtr<Orvex::Array> inspectTypeNames();
    static Orvex::String inspectTypeName(int64_t);
    static size_t inspectTypeCount() { return 4; }

    const Orvex::String& expression() const { return m_expression; }
    void setExpression(Orvex::String);
    const Orvex::String& message() const { return m_message; }
    void setMessage(Orvex::String);
    int64_t inspectType() const { return m_inspectType; }
    void setInspectType(int64_t type) { m_inspectType = type; }
    bool muteIfNoData() const { return m_muteIfNoData; }
    void setMuteIfNoData(bool value) { m_muteIfNoData = value; }

    // YES inside a loop, where muting means something.
    bool canMute() const;
    bool muted(KPActionContext&) const;
    void setMuted(bool);

    bool checkCondition(KPActionContext&, Orvex::String* error) override;
    using KPTask::checkCondition;
    int32_t perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;

    Orvex::String defaultTitle() const override { return "Breakpoint"; }
    Orvex::String taskFunctionName() const override { return "breakpoint"; }
    bool isVoidTaskFunction() const override { return true; }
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
