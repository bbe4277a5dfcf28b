// Replies, regeneration, finishing and cancelling, replacing the shown conversation, and the reactions
// to the changes of the shown and the draft conversation, of KPChatConversationViewController.
#include "chat/KPChatConversationViewController.h"
#include "chat/KPChatMessagesViewController.h"
#include "chat/KPDraftChatMessagesViewController.h"
#include "engine/KPRuntimeActionContext.h"
#include "loop/RunLoop.h"
#include "notify/NotificationCenter.h"
#include "runtime/Clock.h"
#include "ui/AlertController.h"
#include "ui/TextView.h"
#include "utilities/UIAlertControllerExtended.h"

using namespace Orvex;

// Replies.

void KPChatConversationViewController::addMessages(const std::vector<RefPtr<KPChatMessage>>& messages)
{
    // An empty batch still goes through addMessage, because a message waiting in m_regenerating
    // must return to the conversation even if no reply came.
    if (messages.empty()) {
        addMessage(nullptr);
        return;
    }
    for (const auto& message : messages)
        addMessage(message);
}

// Places one reply: it takes over the contact's typing indicator if there is one, otherwise it
// goes to the text field or the draft conversation as a draft, or to the end of the shown
// conversation. A null message stands for "no reply" and puts the message held in m_regenerating
// back as it was; with neither there is nothing to do.
void KPChatConversationViewController::addMessage(RefPtr<KPChatMessage> message)
{
    RefPtr<KPChatMessage> reply = message ? message : m_regenerating;
    if (!reply)
        return;
    String contact = reply->contact();
    // The latest typing indicator of the contact stays to be replaced; older ones go.
    int64_t typingIndex = -1;
    std::vector<RefPtr<KPChatMessage>> olderTyping;
    // This is a copy, so its indexes stay valid for the lookup below even after older indicators
    // have left the conversation.
    auto list = m_conversation->messageList();
    // Walks from the newest message to the oldest, so the first match is the latest indicator.
    // With indicators of the contact at 2 and 5, typingIndex becomes 5 and the one at 2 is
    // collected for removal.
    for (size_t at = list.size(); at > 0; --at) {
        const auto& shown = list[at - 1];
        if (!shown->typing() || shown->contact() != contact)
            continue;
        if (typingIndex < 0)
            typingIndex = int64_t(at - 1);
        else
            olderTyping.push_back(shown);
    }
    if (!olderTyping.empty())
        m_conversation->removeMessages(olderTyping);
    RefPtr<KPChatMessage> typing = typingIndex >= 0 ? list[size_t(typingIndex)] : nullptr;

    RefPtr<KPChatMessage> placed = message;
    // A typing indicator does not end a regeneration; the first real reply of the same contact
    // does. Its text and date go into the kept message, which is then placed instead of the reply.
    // For a null message the contact was taken from m_regenerating itself, so the test holds.
    if ((!message || !message->typing()) && m_regenerating && m_regenerating->contact() == contact) {
        if (message) {
            m_regenerating->addMessage(message->message());
            m_regenerating->setDate(message->date());
        }
        placed = m_regenerating;
        // Cleared before placing, so that the next reply is handled as an ordinary message and not
        // merged into this one.
        m_regenerating = nullptr;
    }
    if (!placed)
        return;
    if (typing) {
        // The position is looked up again because removing older indicators shifts it: in the
        // example above the indicator from 5 now stands at 4. A negative index means it has gone
        // in the meantime, and the reply is then added like any other.
        int64_t index = m_conversation->indexOfMessage(*typing);
        if (index >= 0) {
            m_conversation->updateMessage(placed, size_t(index));
            return;
        }
    }
    if (placed->draft()) {
        // A lone draft made of text alone goes straight into the text field, provided the user has
        // typed nothing there that would be overwritten. Drafts with alternatives, an image or
        // custom data need the draft conversation.
        if (!placed->drafts() && messageText().isEmpty() && !placed->image() && !placed->hasCustomData()) {
            setMessageText(placed->message());
            return;
        }
        m_draftConversation->addMessage(placed);
        return;
    }
    m_conversation->addMessage(placed);
}

void KPChatConversationViewController::removeTemporaryTypingMessages()
{
    // Matches are gathered first and removed together after the walk, so the list is not changed
    // while it is being read.
    std::vector<RefPtr<KPChatMessage>> gone;
    for (const auto& message : m_conversation->messageList()) {
        if (message->typing() && message->temporary())
            gone.push_back(message);
    }
    if (!gone.empty())
        m_conversation->removeMessages(gone);
}

// Takes away every typing indicator of the contact, temporary or not, unlike
// removeTemporaryTypingMessages, which goes by the temporary mark and ignores the contact.
void KPChatConversationViewController::removeTypingMessagesForContact(const String& contact)
{
    std::vector<RefPtr<KPChatMessage>> gone;
    for (const auto& message : m_conversation->messageList()) {
        if (message->typing() && message->contact() == contact)
            gone.push_back(message);
    }
    if (!gone.empty())
        m_conversation->removeMessages(gone);
}

// The given messages serve just to name the contacts. A contact that occurs twice is harmless, as
// the second pass finds nothing left to remove.
void KPChatConversationViewController::removedTypingMessages(const std::vector<RefPtr<KPChatMessage>>& messages)
{
    for (const auto& message : messages)
        removeTypingMessagesForContact(message->contact());
}

// Regenerating.

namespace {

// Removes the message at index and all that follow it, last one first. With 5 messages and index
// 3, at takes the values 5 and 4 and collects messages 4 and 3. An index at or past the count
// removes nothing.
void removeFrom(KPChatConversation& conversation, size_t index)
{
    std::vector<RefPtr<KPChatMessage>> gone;
    // Counting with at one above the position keeps the unsigned counter from wrapping below zero
    // when index is 0.
    for (size_t at = conversation.count(); at > index; --at)
        gone.push_back(conversation.messageAtIndex(at - 1));
    // Removal goes by message, not by position, and the references in gone keep each message alive
    // until the loop ends.
    for (const auto& message : gone)
        conversation.removeMessage(*message);
}

} // namespace

void KPChatConversationViewController::chatMessagesViewControllerRegenerateMessage(KPChatMessagesViewController&, KPChatMessage& message)
{
    regenerateMessage(message);
}

// Asks the last question before the message again. For Q1, A1, Q2, A2 and the message A1, the
// messages from A1 on are removed and Q1 is sent; addMessage later fills the kept A1 with the new
// reply. A message that is not in the shown conversation is left alone.
void KPChatConversationViewController::regenerateMessage(KPChatMessage& message)
{
    int64_t index = m_conversation->indexOfMessage(message);
    if (index < 0)
        return;
    // The caller gives a bare reference, and the conversation may hold the last counted one, so
    // this must be taken before the removal.
    RefPtr<KPChatMessage> kept(&message);
    removeFrom(*m_conversation, size_t(index));
    // Read after the removal, so the search backwards covers just what stood before the message.
    auto list = m_conversation->messageList();
    for (auto question = list.rbegin(); question != list.rend(); ++question) {
        if (!(*question)->isFromMe())
            continue;
        // Set before sending, so that a reply arriving while sendMessage still runs already finds
        // the message to be filled.
        m_regenerating = kept;
        sendMessage(*question);
        return;
    }
}

// Regenerates by sending the expanded instructions instead of the earlier question. Here a message
// outside the conversation is accepted too: nothing is removed then, but it is still kept for the
// reply.
void KPChatConversationViewController::regenerateMessage(KPChatMessage& message, const String& instructions)
{
    int64_t index = m_conversation->indexOfMessage(message);
    RefPtr<KPChatMessage> kept(&message);
    if (index >= 0)
        removeFrom(*m_conversation, size_t(index));
    m_regenerating = kept;
    // The message's text reaches the instructions through the variable "message", as a value: the
    // expansion never expands inside it.
    auto context = make<KPRuntimeActionContext>();
    context->setValueForVariable("message", Value(kept->message()));
    String expanded = context->expandMacro(instructions);
    auto request = KPChatMessage::messageWithMessage(expanded);
    // The request is made up for this one call and is not a question the user wrote, so it is
    // marked temporary.
    request->setTemporary(true);
    sendMessage(request);
}

// Finishing and cancelling.

void KPChatConversationViewController::done()
{
    commit(false, String());
}

// Ends the screen with success through a queued turn. A delegate is told and receives commitCopy
// and finalActivity unchanged; without one the screen finishes its last activity itself.
void KPChatConversationViewController::commit(bool commitCopy, const String& finalActivity)
{
    // The buttons go off at once, before the turn gets to run, so a second tap cannot queue
    // another one. The second function given to queueTurn turns them on again.
    enableNavigationItemBarButtonItems(false);
    queueTurn("commit", [commitCopy, finalActivity](const RefPtr<Object>& target) {
        auto* screen = dynamic_cast<KPChatConversationViewController*>(target.get());
        if (!screen)
            return;
        if (auto* told = screen->delegate())
            told->chatConversationViewControllerFinished(*screen, true, commitCopy, finalActivity);
        else
            screen->finishLastActivity();
    }, [](const RefPtr<Object>& target) {
        if (auto* screen = dynamic_cast<KPChatConversationViewController*>(target.get()))
            screen->enableNavigationItemBarButtonItems(true);
    });
}

void KPChatConversationViewController::cancelWithButton()
{
    enableNavigationItemBarButtonItems(false);
    queueTurn("cancel", [](const RefPtr<Object>& target) {
        auto* screen = dynamic_cast<KPChatConversationViewController*>(target.get());
        if (!screen)
            return;
        // Taken before cancelWithPrompt, which may close the screen. The activity is finished as
        // soon as that call returns, even if the alert it put up is still waiting for an answer.
        RefPtr<KPActivity> running = screen->currentActivity();
        screen->cancelWithPrompt(true);
        if (running)
            screen->finishActivity(*running);
    }, [](const RefPtr<Object>& target) {
        if (auto* screen = dynamic_cast<KPChatConversationViewController*>(target.get()))
            screen->enableNavigationItemBarButtonItems(true);
    });
}

void KPChatConversationViewController::commitConversationToDelegate()
{
    if (auto* told = delegateFor(KPChatConversationViewControllerDelegate::Method::CommitChatConversation))
        told->chatConversationViewControllerCommitChatConversation(*this, *m_conversation);
}

// Asks about saving when four things hold: there are changes, the caller wants a prompt, history
// is kept, and there is a delegate to commit to. With automatic saving the conversation is
// committed without a question. In the remaining cases the screen is cancelled directly.
void KPChatConversationViewController::cancelWithPrompt(bool prompt)
{
    if (dirty() && prompt && m_maintainChatHistory && delegateFor(KPChatConversationViewControllerDelegate::Method::CommitChatConversation)) {
        if (!m_autoSaveConversations) {
            // The alert's actions hold the screen weakly, so an open alert does not keep it alive.
            WeakPtr<KPChatConversationViewController> weak(this);
            auto alert = AlertController::create(title(), "Current conversation is modified. Do you want to save it?");
            alert->addAction(AlertAction::create("Save", AlertAction::Style::Default, [weak](AlertAction&) {
                if (RefPtr<KPChatConversationViewController> screen = weak.strongRef()) {
                    screen->commitConversationToDelegate();
                    screen->cancel();
                }
            }));
            alert->addAction(AlertAction::create("Discard", AlertAction::Style::Default, [weak](AlertAction&) {
                if (RefPtr<KPChatConversationViewController> screen = weak.strongRef())
                    screen->cancel();
            }));
            // Without a handler this choice simply closes the alert, and the screen stays with its
            // changes.
            alert->addAction(AlertAction::create("Cancel", AlertAction::Style::Cancel));
            presentViewController(alert, true);
            return;
        }
        commitConversationToDelegate();
    }
    cancel();
}

void KPChatConversationViewController::cancel()
{
    // The strong reference lives in the finishing function, so the screen survives its own
    // dismissal long enough to tell the delegate.
    RefPtr<KPChatConversationViewController> self(this);
    auto finished = [self] {
        if (auto* told = self->delegate())
            told->chatConversationViewControllerFinished(*self, false, false, String());
    };
    // The screen goes with what presents it (its navigation controller or split view).
    RefPtr<ViewController> shown = self;
    // Climbs to the outermost container: for a screen in a navigation controller in a split view,
    // shown ends as the split view. If that one is not presented there is nothing to dismiss, and
    // the delegate is told at once.
    while (RefPtr<ViewController> parent = shown->parentViewController())
        shown = parent;
    if (!shown->presentingViewController()) {
        finished();
        return;
    }
    shown->dismissViewController(true, finished);
}

// Replacing the conversation.

void KPChatConversationViewController::queueReplaceAndCommitConversationWith(RefPtr<KPChatConversation> conversation, bool prompt)
{
    queueTurn("replaceAndCommitConversation", [conversation, prompt](const RefPtr<Object>& target) {
        auto* screen = dynamic_cast<KPChatConversationViewController*>(target.get());
        if (!screen)
            return;
        // Unlike in commit, the buttons are disabled when the turn starts, not when it is queued.
        screen->enableNavigationItemBarButtonItems(false);
        RefPtr<KPActivity> running = screen->currentActivity();
        WeakPtr<KPChatConversationViewController> weak(screen);
        // The activity is finished from the completion, so it stays open while an alert waits for
        // its answer. That is why replaceAndCommitConversationWith must call the completion on
        // every way out.
        screen->replaceAndCommitConversationWith(conversation, prompt, [weak, running] {
            RefPtr<KPChatConversationViewController> shown = weak.strongRef();
            if (shown && running)
                shown->finishActivity(*running);
        });
    }, [](const RefPtr<Object>& target) {
        if (auto* screen = dynamic_cast<KPChatConversationViewController*>(target.get()))
            screen->enableNavigationItemBarButtonItems(true);
    });
}

// Replaces the shown conversation, after a question or a save where changes would be lost. The
// completion also runs when the user declines, so it tells that the matter is settled, not that
// the conversation was replaced.
void KPChatConversationViewController::replaceAndCommitConversationWith(RefPtr<KPChatConversation> conversation, bool prompt, std::function<void()> completion)
{
    WeakPtr<KPChatConversationViewController> weak(this);
    auto replace = [weak, conversation] {
        if (RefPtr<KPChatConversationViewController> screen = weak.strongRef())
            screen->replaceConversationWith(conversation);
    };
    // Calling an empty std::function throws, so the optional completion is wrapped once here for
    // all branches.
    auto complete = [completion] {
        if (completion)
            completion();
    };
    if (dirty() && prompt && m_maintainChatHistory) {
        // With no delegate to commit to, saving cannot be offered, so the question is merely
        // whether to replace.
        if (!delegateFor(KPChatConversationViewControllerDelegate::Method::CommitChatConversation)) {
            UIAlertControllerExtended::showQuestionWithTitle(title(), "Are you sure you want to replace current conversation?",
                [replace, complete](AlertController&, int32_t option) {
                    if (option == UIAlertControllerExtended::OptionYes)
                        replace();
                    complete();
                },
                UIAlertControllerExtended::OptionYes | UIAlertControllerExtended::OptionNo);
            return;
        }
        if (!m_autoSaveConversations) {
            auto alert = AlertController::create(title(), "Current conversation is modified. Do you want to save it?");
            alert->addAction(AlertAction::create("Save", AlertAction::Style::Default, [weak, replace, complete](AlertAction&) {
                // Committing comes before replacing, because commitConversationToDelegate hands
                // over m_conversation, which replace exchanges.
                if (RefPtr<KPChatConversationViewController> screen = weak.strongRef())
                    screen->commitConversationToDelegate();
                replace();
                complete();
            }));
            alert->addAction(AlertAction::create("Discard", AlertAction::Style::Default, [replace, complete](AlertAction&) {
                replace();
                complete();
            }));
            alert->addAction(AlertAction::create("Cancel", AlertAction::Style::Cancel, [complete](AlertAction&) { complete(); }));
            // If the alert could not be presented, none of its actions will run, so the completion
            // is called here.
            if (!presentViewController(alert, true))
                complete();
            return;
        }
        commitConversationToDelegate();
    }
    replace();
    complete();
}

void KPChatConversationViewController::replaceConversationWith(RefPtr<KPChatConversation> conversation)
{
    // The screen shows a clone, so later edits here do not reach the caller's conversation. A null
    // conversation gives a new empty one.
    setChatConversation(conversation ? RefPtr<KPChatConversation>(static_cast<KPChatConversation*>(conversation->clone().get()))
                                     : make<KPChatConversation>());
    updateControls();
}

// Takes over the conversation itself, without copying, and resets what belonged to the previous
// one: delegate, speech, play button and closing countdown. Null, or a conversation that isEqual
// finds equal to the present one, changes nothing, even if it is another object.
void KPChatConversationViewController::setChatConversation(RefPtr<KPChatConversation> conversation)
{
    if (!conversation || (m_conversation && conversation->isEqual(*m_conversation)))
        return;
    // The old conversation is released just if this screen is still its delegate, so that a
    // delegate set by someone else is kept.
    if (m_conversation && m_conversation->delegate() == this)
        m_conversation->setDelegate(nullptr);
    m_conversation = std::move(conversation);
    m_conversation->setDelegate(this);
    if (m_messagesController)
        m_messagesController->setChatConversation(m_conversation);
    if (m_hasAppeared)
        calculateLimitProgress();
    RefPtr<KPChatConversation> posted = m_conversation;
    // Posted for a later pass of the main loop, after this method is through. The captured
    // reference makes the notification carry this conversation even if another has been set by
    // then.
    RunLoop::main().post([posted] {
        NotificationCenter::defaultCenter().post(selectedChatConversationNotification, Value(posted));
    });
    updateControls();
    stopSpeaking();
    // Written directly because speech was stopped above; setSpeakingStatus would pause the
    // synthesizer again. The play button must therefore be updated by hand, after the status it
    // reads.
    m_speakingStatus = 0;
    updatePlayButton();
    stopClosing();
}

// Conversation notifications.

void KPChatConversationViewController::chatConversationChanged()
{
    // Whatever is being read aloud stops on a change. Callers that want speech afterwards must
    // start it after this call.
    stopSpeaking();
    if (auto* told = delegateFor(KPChatConversationViewControllerDelegate::Method::ChatConversationChanged))
        told->chatConversationViewControllerChatConversationChanged(*this, *m_conversation);
}

void KPChatConversationViewController::reportDraftChange(KPChatConversation&)
{
    toggleDraftsEditor();
    chatConversationChanged();
}

// Common tail of the reactions to changes in the shown conversation. isAdd covers updates as well
// as additions, since both can bring a new answer to speak.
void KPChatConversationViewController::afterShownChange(bool messageIsTyping, bool isAdd, const std::vector<RefPtr<KPChatMessage>>& removed)
{
    if (!messageIsTyping)
        calculateLimitProgress();
    // Must be worked out before chatConversationChanged, which stops speech and so clears
    // m_spokenMessage.
    bool spokenGone = m_spokenMessage && std::any_of(removed.begin(), removed.end(), [&](const RefPtr<KPChatMessage>& message) {
        return message->isEqual(*m_spokenMessage);
    });
    chatConversationChanged();
    // Comes after chatConversationChanged, which would otherwise silence the answer just started.
    if (isAdd)
        maybeStartSpeaking();
    else if (spokenGone)
        stopSpeaking();
}

void KPChatConversationViewController::chatConversationMessageAdded(KPChatConversation& conversation, KPChatMessage& message)
{
    updateControls();
    // Both conversations report to this screen and are told apart by address. Draft changes affect
    // the drafts editor and the delegate, but neither the limit nor speech.
    if (&conversation == m_draftConversation.get()) {
        reportDraftChange(conversation);
        return;
    }
    afterShownChange(message.typing(), true, {});
}

void KPChatConversationViewController::chatConversationMessagesAdded(KPChatConversation& conversation, const std::vector<RefPtr<KPChatMessage>>&)
{
    updateControls();
    if (&conversation == m_draftConversation.get()) {
        reportDraftChange(conversation);
        return;
    }
    afterShownChange(false, true, {});
}

void KPChatConversationViewController::chatConversationMessageUpdated(KPChatConversation& conversation, KPChatMessage& message, size_t)
{
    updateControls();
    if (&conversation == m_draftConversation.get()) {
        reportDraftChange(conversation);
        return;
    }
    // Passed as an addition because addMessage replaces a typing indicator by an update; the
    // finished answer would otherwise not be spoken.
    afterShownChange(message.typing(), true, {});
}

void KPChatConversationViewController::chatConversationMessagesUpdated(KPChatConversation& conversation, const std::vector<RefPtr<KPChatMessage>>&, const std::vector<size_t>&)
{
    updateControls();
    if (&conversation == m_draftConversation.get()) {
        reportDraftChange(conversation);
        return;
    }
    // A batch is not checked for typing indicators, so the limit is recalculated each time.
    afterShownChange(false, true, {});
}

void KPChatConversationViewController::chatConversationMessageRemoved(KPChatConversation& conversation, KPChatMessage& message, size_t)
{
    updateControls();
    if (&conversation == m_draftConversation.get()) {
        reportDraftChange(conversation);
        return;
    }
    // The single message is wrapped in a list so that it can be compared with the spoken one in
    // the same way as a batch.
    afterShownChange(message.typing(), false, { RefPtr<KPChatMessage>(&message) });
}

void KPChatConversationViewController::chatConversationMessagesRemoved(KPChatConversation& conversation, const std::vector<RefPtr<KPChatMessage>>& messages, const std::vector<size_t>&)
{
    updateControls();
    if (&conversation == m_draftConversation.get()) {
        reportDraftChange(conversation);
        return;
    }
    afterShownChange(false, false, messages);
}

void KPChatConversationViewController::chatMessagesViewControllerSpeakMessage(KPChatMessagesViewController&, KPChatMessage& message)
{
    // Speaks the very message that was chosen, whereas startSpeaking picks the conversation's best
    // answer.
    startSpeakingMessage(message);
}
