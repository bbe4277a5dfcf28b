#pragma once

#include "chat/KPChatConversation.h"
#include <vector>

// One section of the conversation history: the conversations whose last message is at most `period`
// calendar days old (and not in a nearer section).
class KPChatConversationGroup final : public Orvex::Object {
    ORVEX_OBJECT(KPChatConversationGroup, Orvex::Object)
public:
    // 0, 1, 7, 30 and 99999 days.
    static const std::vector<int32_t>& periods();
    // "Today", "Yesterday", "Previous 7 days", "Previous 30 days", "Older".
    static Orvex::String titleForPeriod(int32_t);
    static Orvex::RefPtr<KPChatConversationGroup> groupWithPeriod(int32_t);

    KPChatConversationGroup() = default;
    explicit KPChatConversationGroup(int32_t period);

    int32_t period() const { return m_period; }
    const Orvex::String& title() const { return m_title; }
    std::vector<Orvex::RefPtr<KPChatConversation>>& chatConversations() { return m_conversations; }
    const std::vector<Orvex::RefPtr<KPChatConversation>>& chatConversations() const { return m_conversations; }
    // Whether the conversation's last message is on the day `period` days before today or later. A
    // conversation without messages belongs to no period but the last.
    bool accepts(const KPChatConversation&) const;

private:
    int32_t m_period { 0 };
    Orvex::String m_title;
    std::vector<Orvex::RefPtr<KPChatConversation>> m_conversations;
};
