#pragma once

#include "engine/KPTask.h"

// Add Contact Typing Indicator: shows a bubble of the contact typing in the chat screen on display (a
// temporary one, which the chat removes when the turn ends, unless persistent). It does not wait, and
// does nothing where no chat screen is shown.
class KPTask_AddChatContactTypingIndicator final : public KPTask {
    ORVEX_OBJECT(KPTask_AddChatContactTypingIndicator, KPTask)
public:
    KPTask_AddChatContactTypingIndicator() = default;

    const Orvex::String& contact() const { return m_contact; }
    void setContact(Orvex::String text) { setField<&KPTask_AddChatContactTypingIndicator::m_contact>(std::move(text)); }
    const Orvex::String& message() const { return m_message; }
    void setMessage(Orvex::String text) { setField<&KPTask_AddChatContactTypingIndicator::m_message>(std::move(text)); }
    bool persistent() const { return m_persistent; }
    void setPersistent(bool value) { setField<&KPTask_AddChatContactTypingIndicator::m_persistent>(value); }

    void initializeNewTask(int64_t tasksType) override;
    bool isValid() const override { return KPTask::isValid() && !m_contact.isEmpty(); }
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String descriptionMarkup() const override;

private:
    Orvex::String m_contact;
    Orvex::String m_message;
    bool m_persistent { false };
};
