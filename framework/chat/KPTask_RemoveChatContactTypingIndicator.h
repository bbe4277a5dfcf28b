#pragma once

#include "engine/KPTask.h"

// Remove Contact Typing Indicator: takes the contact's typing bubbles out of the chat screen on display.
class KPTask_RemoveChatContactTypingIndicator final : public KPTask {
    ORVEX_OBJECT(KPTask_RemoveChatContactTypingIndicator, KPTask)
public:
    KPTask_RemoveChatContactTypingIndicator() = default;

    const Orvex::String& contact() const { return m_contact; }
    void setContact(Orvex::String text) { setField<&KPTask_RemoveChatContactTypingIndicator::m_contact>(std::move(text)); }

    bool isValid() const override { return KPTask::isValid() && !m_contact.isEmpty(); }
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String descriptionMarkup() const override;

private:
    Orvex::String m_contact;
};
