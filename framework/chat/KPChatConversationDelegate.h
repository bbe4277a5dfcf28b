#pragma once

#include "core/RefPtr.h"
#include <vector>

class KPChatConversation;
class KPChatMessage;

// What a conversation tells about every change of its message list, after the change. Added messages
// were appended at the end, in the order given; removed ones are named with the positions they had
// before the removal, one entry a removed row (the same message twice when it stood there twice).
class KPChatConversationDelegate {
public:
    static constexpr const char* protocolName = "KPChatConversationDelegate";

    virtual ~KPChatConversationDelegate() = default;
    virtual void chatConversationMessageAdded(KPChatConversation&, KPChatMessage&) = 0;
    virtual void chatConversationMessagesAdded(KPChatConversation&, const std::vector<Orvex::RefPtr<KPChatMessage>>&) = 0;
    virtual void chatConversationMessageUpdated(KPChatConversation&, KPChatMessage&, size_t index) = 0;
    virtual void chatConversationMessagesUpdated(
        KPChatConversation&, const std::vector<Orvex::RefPtr<KPChatMessage>>&, const std::vector<size_t>& indices) = 0;
    virtual void chatConversationMessageRemoved(KPChatConversation&, KPChatMessage&, size_t index) = 0;
    virtual void chatConversationMessagesRemoved(
        KPChatConversation&, const std::vector<Orvex::RefPtr<KPChatMessage>>&, const std::vector<size_t>& indices) = 0;
};
