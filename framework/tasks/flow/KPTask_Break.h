#pragma once

#include "engine/KPTask.h"

class KPTask_Loop;

// BREAK: leaves the innermost loop around it, or the enclosing loop whose label matches (any case), and
// goes on after that loop. Outside such a loop it does nothing.
class KPTask_Break final : public KPTask {
    ORVEX_OBJECT(KPTask_Break, KPTask)
public:
    KPTask_Break() = default;

    const Orvex::String& label() const { return m_label; }
    void setLabel(Orvex::String label) { setField<&KPTask_Break::m_label>(std::move(label)); }
    static Orvex::RefPtr<KPTask_Loop> loopForTask(const KPTask&, const Orvex::String& label);

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;

    bool takesInput() const override;
    Orvex::String descriptionMarkup() const override;

private:
    Orvex::String m_label;
};
