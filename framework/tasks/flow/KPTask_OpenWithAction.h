#pragma once

#include "engine/KPTask.h"

class KPAction;

// Open With: the person picks one of the stored actions that accept the content (the task's input, or
// the clipboard as each action would read it) and that action is queued with the content as
// "$current" and "action_in". Nothing accepting it gives 1; Cancel gives 2.
class KPTask_OpenWithAction final : public KPTask {
    ORVEX_OBJECT(KPTask_OpenWithAction, KPTask)
public:
    KPTask_OpenWithAction() = default;

    bool readClipboard() const { return m_readClipboard; }
    void setReadClipboard(bool value) { setField<&KPTask_OpenWithAction::m_readClipboard>(value); }

    // The value the action receives for the content, or nil when it accepts none of it. The share inbox
    // reader stands for its items.
    static Orvex::Value contentForAction(const KPAction&, const Orvex::Value& content);

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String descriptionMarkup() const override;

private:
    bool m_readClipboard { false };
};
