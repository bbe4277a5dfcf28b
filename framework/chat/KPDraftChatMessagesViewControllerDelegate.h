#pragma once

class KPChatMessage;
class KPDraftChatMessagesViewController;

// What the drafts strip tells its owner when a draft is tapped.
class KPDraftChatMessagesViewControllerDelegate {
public:
    virtual ~KPDraftChatMessagesViewControllerDelegate() = default;
    virtual void draftChatMessagesViewControllerChatMessageSelected(KPDraftChatMessagesViewController&, KPChatMessage&) { }
};
