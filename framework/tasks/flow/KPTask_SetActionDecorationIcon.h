#pragma once

#include "engine/KPTask.h"

class KPActionIcon;

// Set Action Decoration Icon: a small icon drawn over the action's icon; none clears it.
class KPTask_SetActionDecorationIcon final : public KPTask {
    ORVEX_OBJECT(KPTask_SetActionDecorationIcon, KPTask)
public:
    KPTask_SetActionDecorationIcon() = default;

    const Orvex::RefPtr<KPActionIcon>& decorationActionIcon() const { return m_decorationActionIcon; }
    void setDecorationActionIcon(Orvex::RefPtr<KPActionIcon>);

    int32_t perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String defaultTitle() const override { return "Set Action Decoration Icon"; }
    Orvex::String taskFunctionName() const override { return "setActionDecorationIcon"; }
    bool isVoidTaskFunction() const override { return true; }
    Orvex::RefPtr<Orvex::AttributedString> attributedDescription() override;

private:
    Orvex::RefPtr<KPActionIcon> m_decorationActionIcon;
};
