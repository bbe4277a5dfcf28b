#pragma once

#include "runtime/Value.h"
#include <vector>

class KPChatConversation;
class KPChatConversationViewController;
class KPChatMessage;

// What the chat screen hands its delegate (the chat task): every turn, the close, and the settings it
// keeps. The first two methods are required; for the others the screen asks `implements` first, as it
// does without a delegate method of that name, and falls back to its own behaviour.
class KPChatConversationViewControllerDelegate {
public:
    enum class Method : uint8_t {
        ChatConversationChanged,
        RefreshChatConversation,
        PerformCommand,
        CommitChatConversation,
        CommitFavoritePrompts,
        ValueForVariable,
        SetValueForVariable,
        ChatConversationsChanged,
    };

    virtual ~KPChatConversationViewControllerDelegate() = default;
    virtual bool implements(Method) const { return false; }

    // In a "commit" turn, and once Cancel has dismissed the screen. On success the delegate closes it.
    virtual void chatConversationViewControllerFinished(
        KPChatConversationViewController&, bool success, bool commitCopy, const Orvex::String& finalActivity) = 0;
    // A "sendMessage" turn: the delegate ends it with `finishLastActivity`.
    virtual void chatConversationViewControllerSendMessage(
        KPChatConversationViewController&, KPChatMessage&, KPChatConversation& conversation) = 0;

    virtual void chatConversationViewControllerChatConversationChanged(KPChatConversationViewController&, KPChatConversation&) { }
    virtual void chatConversationViewControllerRefreshChatConversation(KPChatConversationViewController&, KPChatConversation&) { }
    virtual void chatConversationViewControllerPerformCommand(
        KPChatConversationViewController&, const Orvex::String& command, KPChatConversation&) { }
    virtual void chatConversationViewControllerCommitChatConversation(KPChatConversationViewController&, KPChatConversation&) { }
    virtual void chatConversationViewControllerCommitFavoritePrompts(KPChatConversationViewController&, const std::vector<Orvex::String>&) { }
    virtual Orvex::Value chatConversationViewControllerValueForVariable(KPChatConversationViewController&, const Orvex::String&) { return {}; }
    virtual void chatConversationViewControllerSetValueForVariable(
        KPChatConversationViewController&, const Orvex::Value&, const Orvex::String& name) { }
    virtual void chatConversationViewControllerChatConversationsChanged(
        KPChatConversationViewController&, const std::vector<Orvex::RefPtr<KPChatConversation>>&) { }
};
