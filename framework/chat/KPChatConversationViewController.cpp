/*
 * Runs a chat screen: it takes typed text, drafts and voice input, and hands messages to a
 * delegate that does the actual sending. Messages and drafts live in two conversations, shown by
 * two embedded child screens. Sending and refreshing are queued as turns in m_activityQueue, each
 * working on a copy of the conversation taken when it was queued; a turn lasts until it is
 * reported finished. Settings are stored here and passed on to the messages screen once that
 * exists. Appearing registers the observers and the refresh timer, and disappearing takes them
 * down again.
 */
#include "chat/KPChatConversationViewController.h"

#include "chat/KPChatMessagesViewController.h"
#include "chat/KPDraftChatMessagesViewController.h"
#include "engine/KPUtilityStoryboard.h"
#include "fs/FileSystem.h"
#include "loop/RunLoop.h"
#include "notify/NotificationCenter.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Clock.h"
#include "runtime/Format.h"
#include "runtime/Color.h"
#include "services/KPOrvexSupport.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/BarButtonItem.h"
#include "ui/BlurView.h"
#include "ui/Button.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/ProgressView.h"
#include "ui/SystemColors.h"
#include "ui/TextView.h"
#include "ui/TooltipView.h"
#include "ui/WindowPresenter.h"
#include "utilities/NSStringExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPChatConversationViewController,
    b.conforms(KPInlaidViewHost::protocolName))

namespace {

// The screen that last came on screen, held weakly: a closed screen is no target for the typing
// indicators of later runs.
WeakPtr<KPChatConversationViewController>& presentedScreen()
{
    static WeakPtr<KPChatConversationViewController> screen;
    return screen;
}

} // namespace

// The screen's view lays out the compose area whenever it lays out.
class KPChatScreenView final : public View {
    ORVEX_OBJECT(KPChatScreenView, View)
public:
    explicit KPChatScreenView(KPChatConversationViewController& screen) : m_screen(&screen) { }

protected:
    void layoutSubviews() override
    {
        if (RefPtr<KPChatConversationViewController> screen = m_screen.strongRef())
            screen->viewDidLayoutSubviews();
    }

private:
    // Weak, because the screen owns this view; a strong reference back would keep both alive for
    // good.
    WeakPtr<KPChatConversationViewController> m_screen;
};

ORVEX_DEFINE_CLASS(KPChatScreenView)

RefPtr<KPChatConversationViewController> KPChatConversationViewController::newInstance()
{
    return KPUtilityStoryboard::instantiate<KPChatConversationViewController>();
}

RefPtr<KPChatConversationViewController> KPChatConversationViewController::presentedChatConversationViewController()
{
    return presentedScreen().strongRef();
}

KPChatConversationViewController::KPChatConversationViewController()
    : m_conversation(make<KPChatConversation>())
    , m_draftConversation(make<KPChatConversation>())
    , m_activityQueue(KPActivityQueue::queueWithTarget(this))
{
    // The screen listens to both conversations and to the queue, so it hears of changes to
    // messages, drafts and turns from the start.
    m_conversation->setDelegate(this);
    m_draftConversation->setDelegate(this);
    m_activityQueue->setDelegate(this);
}

KPChatConversationViewController::~KPChatConversationViewController()
{
    removeDroppedFolders();
    if (m_synthesizer) {
        // The delegate is cleared before stopping, so that the stop cannot call back into a screen
        // that is being destroyed.
        m_synthesizer->setDelegate(nullptr);
        m_synthesizer->stopImmediately();
    }
}

KPChatConversationViewControllerDelegate* KPChatConversationViewController::delegate() const
{
    // The raw pointer is given out only while m_delegateObject still refers to an object, so a
    // delegate that has gone reads as none.
    if (!m_delegate || m_delegateObject.isNull())
        return nullptr;
    return m_delegate;
}

void KPChatConversationViewController::setDelegate(KPChatConversationViewControllerDelegate* delegate)
{
    m_delegate = delegate;
    // The lifetime of the delegate is followed through its Object side. A delegate that is not an
    // Object cannot be followed and is not kept at all.
    m_delegateObject = dynamic_cast<Object*>(delegate);
    if (delegate && m_delegateObject.isNull())
        m_delegate = nullptr;
}

KPChatConversationViewControllerDelegate* KPChatConversationViewController::delegateFor(KPChatConversationViewControllerDelegate::Method method) const
{
    // Gives the delegate only if it implements the method asked for, so callers can treat null as
    // "not supported" whether the delegate or just the method is absent.
    KPChatConversationViewControllerDelegate* told = delegate();
    return told && told->implements(method) ? told : nullptr;
}

Value KPChatConversationViewController::delegateValue(const String& variable) const
{
    auto* told = delegateFor(KPChatConversationViewControllerDelegate::Method::ValueForVariable);
    return told ? told->chatConversationViewControllerValueForVariable(const_cast<KPChatConversationViewController&>(*this), variable) : Value();
}

bool KPChatConversationViewController::writeDelegateValue(const Value& value, const String& variable)
{
    auto* told = delegateFor(KPChatConversationViewControllerDelegate::Method::SetValueForVariable);
    // False tells the caller that nobody took the value.
    if (!told)
        return false;
    told->chatConversationViewControllerSetValueForVariable(*this, value, variable);
    return true;
}

Timer KPChatConversationViewController::scheduleOnScreen(double seconds, bool repeats, void (KPChatConversationViewController::*method)())
{
    // The timer holds the screen weakly: a pending timer does not keep a closed screen alive, and
    // one that fires afterwards does nothing.
    WeakPtr<KPChatConversationViewController> weak(this);
    return RunLoop::main().scheduleTimer(std::chrono::duration<double>(seconds), repeats, [weak, method] {
        if (RefPtr<KPChatConversationViewController> screen = weak.strongRef())
            (screen.get()->*method)();
    });
}

void KPChatConversationViewController::loadView()
{
    setView(make<KPChatScreenView>(*this));
}

void KPChatConversationViewController::embedChildScreens()
{
    // The "messages" embedding: the table takes the colours, the limit, the favourites and the
    // conversation, in that order.
    m_messagesController = KPChatMessagesViewController::newInstance();
    m_messagesController->setDelegate(this);
    m_messagesController->setIncomingColor(m_incomingColor);
    m_messagesController->setOutgoingColor(m_outgoingColor);
    m_messagesController->setMessageBubbleSizeLimit(m_messageBubbleSizeLimit);
    m_messagesController->setFavoritePrompts(m_favoritePrompts);
    m_messagesController->setEnabled(m_enabled);
    m_messagesController->setReadOnly(m_readOnly);
    addChildViewController(m_messagesController);
    m_messagesController->setChatConversation(m_conversation);
    // Index 0 puts the message table beneath the subviews already there.
    view()->insertSubview(m_messagesController->view(), 0);
    // The "draftMessages" embedding.
    m_draftsController = KPDraftChatMessagesViewController::newInstance();
    addChildViewController(m_draftsController);
    m_draftsController->setChatConversation(m_draftConversation);
    m_draftsController->setDraftChatMessagesViewControllerDelegate(this);
    // The host view for the drafts must exist before this runs.
    m_draftsViewHost->addSubview(m_draftsController->view());
}

void KPChatConversationViewController::setChatConversationHistory(std::vector<RefPtr<KPChatConversation>> history)
{
    m_history = std::move(history);
    if (m_btnConversationHistory)
        m_btnConversationHistory->setHidden(m_historyHidden || m_history.empty());
}

void KPChatConversationViewController::setChatConversationHistoryHidden(bool hidden)
{
    m_historyHidden = hidden;
    if (m_btnConversationHistory)
        m_btnConversationHistory->setHidden(hidden);
}

void KPChatConversationViewController::setFavoritePrompts(const Array* prompts)
{
    // A copy of its own, so edits to the favourites do not reach the caller's array. They are
    // given back through the delegate in viewWillDisappear(). Null stands for "no favourites
    // given" and is different from an empty array.
    m_favoritePrompts = prompts ? prompts->mutableCopy() : nullptr;
    if (m_messagesController)
        m_messagesController->setFavoritePrompts(m_favoritePrompts);
}

void KPChatConversationViewController::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    // The messages screen may not be embedded yet; the stored value is then applied by
    // embedChildScreens(). The other setters that check m_messagesController rely on the same.
    if (m_messagesController)
        m_messagesController->setEnabled(enabled);
    updateControls();
}

void KPChatConversationViewController::setReadOnly(bool readOnly)
{
    if (readOnly == m_readOnly)
        return;
    m_readOnly = readOnly;
    if (m_messagesController)
        m_messagesController->setReadOnly(readOnly);
    updateControls();
}

void KPChatConversationViewController::setMessageBubbleSizeLimit(int32_t limit)
{
    // Stored first, so that a limit set before embedding is not lost.
    m_messageBubbleSizeLimit = limit;
    if (m_messagesController)
        m_messagesController->setMessageBubbleSizeLimit(limit);
}

void KPChatConversationViewController::setIncomingColor(RefPtr<Color> color)
{
    m_incomingColor = std::move(color);
    if (m_messagesController)
        m_messagesController->setIncomingColor(m_incomingColor);
}

void KPChatConversationViewController::setOutgoingColor(RefPtr<Color> color)
{
    m_outgoingColor = std::move(color);
    if (m_messagesController)
        m_messagesController->setOutgoingColor(m_outgoingColor);
}

bool KPChatConversationViewController::dirty() const
{
    // The dirty state is kept by the messages screen alone, so before embedding the chat reads as
    // unchanged.
    return m_messagesController && m_messagesController->dirty();
}

void KPChatConversationViewController::setDirty(bool dirty)
{
    if (m_messagesController)
        m_messagesController->setDirty(dirty);
}

bool KPChatConversationViewController::canBeDismissed() const
{
    // A turn under way holds the screen open, as does the disabled state.
    return m_enabled && !sending() && !m_receiving;
}

std::vector<RefPtr<KPChatMessage>> KPChatConversationViewController::selectedMessages() const
{
    return m_messagesController ? m_messagesController->selectedMessages() : std::vector<RefPtr<KPChatMessage>> {};
}

RefPtr<KPChatConversation> KPChatConversationViewController::selectedChatConversation() const
{
    // In selection mode only the chosen messages are returned, together with the custom data of
    // the whole conversation. With nothing chosen it falls through to the full copy. Either way
    // the result is a separate conversation, so sendMessage() can add to it without touching
    // m_conversation.
    if (m_messagesController && m_messagesController->selectionMode()) {
        auto selected = selectedMessages();
        if (!selected.empty())
            return KPChatConversation::conversationWithMessages(std::move(selected), m_conversation->customData().get());
    }
    return RefPtr<KPChatConversation>(static_cast<KPChatConversation*>(m_conversation->clone().get()));
}

// Turns.

void KPChatConversationViewController::queueTurn(const String& uid, KPActivity::Block perform, KPActivity::Block finish)
{
    // The end of the perform block does not end the turn. Whoever carries it out must call
    // finishLastActivity() or finishActivity(), and the finish block does the clearing up.
    m_activityQueue->queueActivity(KPActivity::activityWithPerformBlock(std::move(perform), std::move(finish), uid));
}

void KPChatConversationViewController::finishLastActivity()
{
    // Without a running turn this does nothing, so a late or repeated call is harmless when the
    // queue is idle.
    if (RefPtr<KPActivity> running = m_activityQueue->currentActivity())
        m_activityQueue->finishActivity(*running);
}

void KPChatConversationViewController::finishActivity(const KPActivity& activity)
{
    m_activityQueue->finishActivity(activity);
}

void KPChatConversationViewController::setNetworkActivityIndicatorVisible(bool visible)
{
    KPOrvexSupport::orvexSupport()->setNetworkActivityIndicatorVisible(visible);
}

void KPChatConversationViewController::enableNavigationItemBarButtonItems(bool enabled)
{
    for (const auto& item : navigationItem().leftBarButtonItems())
        item->setEnabled(enabled);
    for (const auto& item : navigationItem().rightBarButtonItems())
        item->setEnabled(enabled);
}

bool KPChatConversationViewController::canSend() const
{
    return !messageText().isEmpty() || !m_draftConversation->isEmpty();
}

void KPChatConversationViewController::send()
{
    // One action serves two purposes: with text or drafts at hand it sends, and with neither it
    // starts voice input, if that is enabled. Speech output and closing are stopped before
    // listening begins.
    if (canSend()) {
        sendMessages(nullptr);
        return;
    }
    if (!m_voiceInputEnabled)
        return;
    stopSpeaking();
    stopClosing();
    if (m_voiceConversationEnabled)
        startVoiceInputAndSend();
    else
        startVoiceInput();
}

void KPChatConversationViewController::sendMessages(RefPtr<KPChatMessage> given)
{
    // Nothing given and no drafts leaves just the text field to send.
    if (!given && m_draftConversation->isEmpty()) {
        sendTypedText();
        return;
    }
    String typed = messageText();
    String applied;
    // Decides what becomes of the given message. If text was typed, or the message carries an
    // image or custom data, it joins the drafts and the typed text is applied to all of them.
    // Otherwise only its words matter, and they are used as the text to apply.
    if (!typed.isEmpty() || (given && given->image()) || (given && given->hasCustomData())) {
        if (given)
            m_draftConversation->addMessage(given);
        applied = typed;
    } else if (given) {
        applied = given->message();
    }
    // Each draft goes out as a message of its own. With "Sum up" typed, a draft without text
    // becomes "Sum up", and a draft reading "Page 1" becomes "Sum up", a blank line, then "Page
    // 1". With nothing typed or given, the drafts keep their own text.
    auto drafts = m_draftConversation->messageList();
    if (!drafts.empty()) {
        for (const auto& draft : drafts) {
            String own = draft->message();
            if (own.isEmpty())
                draft->setMessage(applied);
            else if (!applied.isEmpty())
                draft->setMessage(format("%@\n\n%@", { applied, own }));
            draft->setDraft(false);
            // The date is that of sending, not of when the draft was made.
            draft->setDate(Clock::now());
            sendMessage(draft);
        }
    } else {
        // Reached only for a given message of plain text with no drafts waiting. A new message is
        // made from its words, so the given object is not itself put in the conversation.
        sendMessage(KPChatMessage::messageWithMessage(applied));
    }
    // Cleared after the loop, as the drafts have by now been handed over to their turns.
    m_draftConversation->clear();
    setMessageText(String());
}

void KPChatConversationViewController::sendTypedText()
{
    String typed = messageText();
    if (typed.isEmpty())
        return;
    setMessageText(String());
    sendMessage(KPChatMessage::messageWithMessage(typed));
}

void KPChatConversationViewController::sendMessage(const RefPtr<KPChatMessage>& message)
{
    if (!message)
        return;
    // A message already in the conversation is not added twice, so it can be sent again. Temporary
    // messages are sent without being stored.
    if (!m_conversation->containsMessage(*message) && !message->temporary())
        m_conversation->addMessage(message);
    // What the delegate will see is fixed now and not when the turn starts. With two drafts, the
    // first turn's copy does not contain the second message, even though both are in
    // m_conversation before the first answer may come.
    RefPtr<KPChatConversation> handed = selectedChatConversation();
    // The copy can lack the message when it is temporary, or when only selected messages were
    // taken; it is added so the delegate always finds it there.
    if (!handed->containsMessage(*message))
        handed->addMessage(message);
    queueTurn("sendMessage", [message, handed](const RefPtr<Object>& target) {
        // The screen arrives as the queue's target and is not captured, so a waiting turn does not
        // itself hold the screen.
        auto* screen = dynamic_cast<KPChatConversationViewController*>(target.get());
        if (!screen)
            return;
        screen->setNetworkActivityIndicatorVisible(true);
        // With no delegate nobody would report the turn as finished, and it would stay current; so
        // it is ended on the spot.
        if (auto* told = screen->delegate())
            told->chatConversationViewControllerSendMessage(*screen, *message, *handed);
        else
            screen->finishLastActivity();
    }, [](const RefPtr<Object>& target) {
        if (auto* screen = dynamic_cast<KPChatConversationViewController*>(target.get()))
            screen->setNetworkActivityIndicatorVisible(false);
    });
}

bool KPChatConversationViewController::canRefresh() const
{
    // Both the setting and a delegate that implements the refresh are needed.
    return m_refreshable && delegateFor(KPChatConversationViewControllerDelegate::Method::RefreshChatConversation);
}

void KPChatConversationViewController::startRefreshTimer()
{
    if (!canRefresh())
        return;
    // The previous timer is dropped first, so at most one refresh is pending through
    // m_refreshTimer.
    m_refreshTimer.invalidate();
    // At least one second, so an interval of 0 or less becomes 1. The timer fires once; the next
    // one is set when the refresh turn has finished, which means the interval is counted from the
    // end of a refresh and slow ones do not pile up.
    m_refreshTimer = scheduleOnScreen(std::max(1, m_refreshTimeInterval), false, &KPChatConversationViewController::refresh);
}

void KPChatConversationViewController::refresh()
{
    if (!canRefresh())
        return;
    // The delegate gets the conversation as it was when the refresh was queued, not as it is after
    // the turns ahead of it.
    auto snapshot = RefPtr<KPChatConversation>(static_cast<KPChatConversation*>(m_conversation->clone().get()));
    queueTurn("refresh", [snapshot](const RefPtr<Object>& target) {
        auto* screen = dynamic_cast<KPChatConversationViewController*>(target.get());
        if (!screen)
            return;
        screen->setNetworkActivityIndicatorVisible(true);
        // Asked again here, because the delegate may have changed while the turn waited.
        if (auto* told = screen->delegateFor(KPChatConversationViewControllerDelegate::Method::RefreshChatConversation))
            told->chatConversationViewControllerRefreshChatConversation(*screen, *snapshot);
        else
            screen->finishLastActivity();
    }, [](const RefPtr<Object>& target) {
        auto* screen = dynamic_cast<KPChatConversationViewController*>(target.get());
        if (!screen)
            return;
        screen->setNetworkActivityIndicatorVisible(false);
        // Not restarted for a screen that has left; viewDidAppear() starts the timer again when it
        // returns.
        if (screen->canRefresh() && screen->isOnScreen())
            screen->startRefreshTimer();
    });
}

// Lifecycle.

void KPChatConversationViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    view();
    presentedScreen() = this;
    if (RefPtr<NavigationController> navigation = navigationController())
        navigation->setToolbarHidden(false, animated);
    WeakPtr<KPChatConversationViewController> weak(this);
    auto& center = NotificationCenter::defaultCenter();
    // Dropped before registering anew, so a second appearance without a disappearance between does
    // not handle notifications twice.
    m_observers.clear();
    m_observers.push_back(center.addObserver("UIKeyboardWillShowNotification", [weak](const Notification& notification) {
        RefPtr<KPChatConversationViewController> screen = weak.strongRef();
        // Without user info or a frame in it, an empty rectangle is passed on.
        Value frame = notification.userInfo() ? notification.userInfo()->get(Value("UIKeyboardFrameEndUserInfoKey")) : Value();
        auto* geometry = frame.as<GeometryValue>();
        if (screen)
            screen->keyboardWillShow(geometry ? geometry->rect() : Rect {});
    }));
    m_observers.push_back(center.addObserver("UIKeyboardWillHideNotification", [weak](const Notification&) {
        if (RefPtr<KPChatConversationViewController> screen = weak.strongRef())
            screen->keyboardWillHide();
    }));
    // A window the person closes ends the chat as a Cancel would, so that the run waiting for it ends.
    m_observers.push_back(center.addObserver(WindowPresenter::windowDidCloseNotification, [weak](const Notification&) {
        if (RefPtr<KPChatConversationViewController> screen = weak.strongRef())
            screen->cancel();
    }));
    // A stored draft text is moved into the field, not copied: it is cleared in the conversation
    // so that the next appearance does not overwrite what has been typed since.
    if (!m_conversation->draftMessage().isEmpty()) {
        setMessageText(m_conversation->draftMessage());
        m_conversation->setDraftMessage(String());
    }
    toggleDraftsEditor();
}

void KPChatConversationViewController::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    // Startup commands run at the first appearance only; coming back from a covering screen just
    // restarts the refresh timer.
    if (!m_hasAppeared) {
        m_hasAppeared = true;
        performStartupCommands();
        calculateLimitProgress();
    }
    startRefreshTimer();
}

void KPChatConversationViewController::viewWillDisappear(bool animated)
{
    ViewController::viewWillDisappear(animated);
    // Speech, timers and observers all stop here, also when the screen is only covered.
    // viewWillAppear() and viewDidAppear() set up the observers and the refresh timer again.
    stopSpeaking();
    m_refreshTimer.invalidate();
    stopShowCommandListTimer();
    stopFilterPromptsTimer();
    stopClosingTimer();
    m_observers.clear();
    // The favourites are handed over at every disappearance, changed or not. Elements that are not
    // strings are left out, and a chat that was given no favourites commits nothing.
    if (m_favoritePrompts) {
        if (auto* told = delegateFor(KPChatConversationViewControllerDelegate::Method::CommitFavoritePrompts)) {
            std::vector<String> prompts;
            for (const auto& element : *m_favoritePrompts) {
                if (element.isString())
                    prompts.push_back(element.string());
            }
            told->chatConversationViewControllerCommitFavoritePrompts(*this, prompts);
        }
    }
}

void KPChatConversationViewController::viewDidDisappear(bool animated)
{
    ViewController::viewDidDisappear(animated);
    // The next chat screen may have registered itself in viewWillAppear() before this one has
    // gone, so the entry is cleared only if it is still this screen's.
    if (presentedScreen().strongRef().get() == this)
        presentedScreen() = nullptr;
    // Dismissed, not only covered: the copies of dropped files go now, whoever still holds the screen.
    RefPtr<ViewController> root(this);
    while (RefPtr<ViewController> parent = root->parentViewController())
        root = parent;
    // The presenter is looked up on the outermost parent, since this screen may sit inside a
    // navigation controller. While that root is still presented, the copies stay.
    if (!root->presentingViewController())
        removeDroppedFolders();
}

void KPChatConversationViewController::removeDroppedFolders()
{
    // The list is emptied before the removals start, so a later call, such as the one from the
    // destructor, does not remove the same folders again.
    for (const auto& folder : std::exchange(m_droppedFolders, {}))
        FileSystem::removeItemInBackground(folder);
}
