#pragma once

#include "engine/KPTask.h"

class KPActionIcon;

// Set Action Decoration Icon: a small icon drawn over the action's icon; none clears it.
class KPTask_SetActionDecorationIcon final : public KPTask {
    ORVEX_OBJECT(KPTask_SetActionDecorationIcon, KPTask)
public:
    KPTask_SetActionDecorationIcon() = default;

    const Orvex::RefPtr<KPActionIcon>& decorationActionIcon() const { return m_decorationActionIcon; }
    void setDecorationActionIcon(Orvex::RefPtr<KPActionIcon> icon)
    {
        setField<&KPTask_SetActionDecorationIcon::m_decorationActionIcon>(std::move(icon));
    }

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String descriptionMarkup() const override;

private:
    Orvex::RefPtr<KPActionIcon> m_decorationActionIcon;
};
