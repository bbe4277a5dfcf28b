#pragma once

#include "notify/NotificationObserver.h"
#include "ui/SplitViewController.h"
#include "viewers/KPListEditorDelegate.h"

class KPChatConversationListViewController;
class KPChatConversationViewController;

// The chat on a tablet: the conversation history in the primary column and the chat screen beside it.
// The chat screen's history button shows only while the split is collapsed; the list follows the
// conversation the screen shows ("selectedChatConversation"), and a pick or a deletion in the list goes
// to the chat screen.
class KPChatViewController final : public Orvex::SplitViewController
    , public KPListEditorDelegate
    , public Orvex::SplitViewControllerDelegate {
    ORVEX_OBJECT(KPChatViewController, Orvex::SplitViewController)
public:
    KPChatViewController();
    ~KPChatViewController() override;

    const Orvex::RefPtr<KPChatConversationListViewController>& chatConversationListViewController() const { return m_list; }
    const Orvex::RefPtr<KPChatConversationViewController>& chatConversationViewController() const { return m_chat; }

    void listEditorFinished(KPListEditor&, bool) override { }
    void listEditorListChanged(KPListEditor&) override;
    void listEditorSelectionChanged(KPListEditor&, Orvex::Array& selectedItems) override;

    void splitViewControllerWillChangeToDisplayMode(Orvex::SplitViewController&, int64_t) override;
    void splitViewControllerDidCollapse(Orvex::SplitViewController&) override;
    void splitViewControllerDidExpand(Orvex::SplitViewController&) override;

protected:
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    Orvex::RefPtr<KPChatConversationListViewController> m_list;
    Orvex::RefPtr<KPChatConversationViewController> m_chat;
    Orvex::NotificationObserver m_selectionObserver;
};
