#pragma once

#include "core/RefPtr.h"
#include <cstdint>
#include <vector>

class KPChatMessage;
class KPChatMessagesViewController;

// What the message table tells its owner; every method is optional.
class KPChatMessagesViewControllerDelegate {
public:
    virtual ~KPChatMessagesViewControllerDelegate() = default;
    virtual void chatMessagesViewControllerSelectionModeChanged(KPChatMessagesViewController&, bool) { }
    virtual void chatMessagesViewControllerSelectionChanged(
        KPChatMessagesViewController&, const std::vector<Orvex::RefPtr<KPChatMessage>>&) { }
    virtual void chatMessagesViewControllerUnreadMessagesCountChanged(KPChatMessagesViewController&, int32_t) { }
    virtual void chatMessagesViewControllerScrolledToBottom(KPChatMessagesViewController&, bool) { }
    // The view disappeared; the flag is the table's `dirty`.
    virtual void chatMessagesViewControllerFinished(KPChatMessagesViewController&, bool) { }
    virtual void chatMessagesViewControllerResendMessage(KPChatMessagesViewController&, KPChatMessage&) { }
    virtual void chatMessagesViewControllerRegenerateMessage(KPChatMessagesViewController&, KPChatMessage&) { }
    virtual void chatMessagesViewControllerSpeakMessage(KPChatMessagesViewController&, KPChatMessage&) { }
    // Whether the owner answers Resend, Regenerate and Speak.
    virtual bool chatMessagesViewControllerHandlesMessageActions() const { return false; }
};
