/*
 * Ties a conversation list and a chat screen together in one split view. While the split is on
 * show, a notification of the selected conversation moves the list's selection; the other way, the
 * list's editor callbacks hand the screen the edited history or the picked conversation. Changes
 * of the split's layout decide whether the screen's history is hidden and refresh the list's
 * selection.
 */
#include "chat/KPChatViewController.h"

#include "chat/KPChatConversationListViewController.h"
#include "chat/KPChatConversationViewController.h"
#include "loop/RunLoop.h"
#include "notify/NotificationCenter.h"
#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPChatViewController)

KPChatViewController::KPChatViewController()
    : m_list(KPChatConversationListViewController::newInstance())
    , m_chat(KPChatConversationViewController::newInstance())
{
    setViewController(m_chat, Column::Secondary);
    setViewController(m_list, Column::Primary);
    m_list->setDelegate(this);
    setPresentsWithGesture(true);
    setDelegate(this);
}

KPChatViewController::~KPChatViewController() = default;

void KPChatViewController::viewWillAppear(bool animated)
{
    SplitViewController::viewWillAppear(animated);
    WeakPtr<KPChatViewController> weak(this);
    // The block holds the split weakly, as a strong capture would keep it alive for as long as the
    // registration lasts.
    m_selectionObserver = NotificationCenter::defaultCenter().addObserver(KPChatConversationViewController::selectedChatConversationNotification,
        [weak](const Notification& notification) {
            RefPtr<KPChatViewController> split = weak.strongRef();
            if (split)
                split->m_list->setSelectedChatConversation(notification.object().as<KPChatConversation>());
        });
}

void KPChatViewController::viewWillDisappear(bool animated)
{
    SplitViewController::viewWillDisappear(animated);
    m_selectionObserver = {};
}

void KPChatViewController::listEditorListChanged(KPListEditor& editor)
{
    std::vector<RefPtr<KPChatConversation>> history;
    // Elements that are not conversations are skipped and the order is kept; an empty result is
    // still passed on.
    for (const auto& element : *editor.list()) {
        if (auto* conversation = element.as<KPChatConversation>())
            history.emplace_back(conversation);
    }
    m_chat->setChatConversationHistory(history);
    // Told after the screen has its new history, so a delegate that turns back to the screen does
    // not meet the old one.
    if (auto* told = m_chat->delegate(); told && told->implements(KPChatConversationViewControllerDelegate::Method::ChatConversationsChanged))
        told->chatConversationViewControllerChatConversationsChanged(*m_chat, history);
}

void KPChatViewController::listEditorSelectionChanged(KPListEditor&, Array& selected)
{
    if (auto* conversation = selected.first().as<KPChatConversation>())
        m_chat->queueReplaceAndCommitConversationWith(RefPtr<KPChatConversation>(conversation), true);
}

void KPChatViewController::splitViewControllerWillChangeToDisplayMode(SplitViewController&, int64_t)
{
    WeakPtr<KPChatViewController> weak(this);
    // The mode is only about to change here, so isCollapsed() is read in a later turn of the main
    // loop, by which time the split may be gone.
    RunLoop::main().post([weak] {
        RefPtr<KPChatViewController> split = weak.strongRef();
        if (!split)
            return;
        split->m_chat->setChatConversationHistoryHidden(!split->isCollapsed());
        split->m_list->updateSelection();
    });
}

void KPChatViewController::splitViewControllerDidCollapse(SplitViewController&)
{
    m_chat->setChatConversationHistoryHidden(false);
    m_list->updateSelection();
}

void KPChatViewController::splitViewControllerDidExpand(SplitViewController&)
{
    m_chat->setChatConversationHistoryHidden(true);
    WeakPtr<KPChatViewController> weak(this);
    RunLoop::main().post([weak] {
        if (RefPtr<KPChatViewController> split = weak.strongRef())
            split->m_list->updateSelection();
    });
}
