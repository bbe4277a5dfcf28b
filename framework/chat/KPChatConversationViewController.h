/*
 * Declares the screen object that stands between a conversation model, the two embedded message
 * lists and a delegate that does the real work. User input and model changes arrive through the
 * delegate interfaces it implements; work for the delegate is wrapped by the private `queueTurn`
 * and held in `m_activityQueue` until `finishLastActivity` or `finishActivity` ends it. Changes in
 * the shown and the draft conversation come back through the same conversation callbacks. Setters
 * with a body here just store their value, so a caller that wants the screen to follow has to ask
 * for that separately. Several states are not stored as flags but read from timers, an optional or
 * a pointer, and those must be changed through their source.
 */
#pragma once

#include "audio/SpeechSynthesizer.h"
#include "chat/KPActivityQueue.h"
#include "chat/KPChatConversation.h"
#include "chat/KPChatConversationViewControllerDelegate.h"
#include "chat/KPChatMessagesViewControllerDelegate.h"
#include "chat/KPDraftChatMessagesViewControllerDelegate.h"
#include "engine/KPInlaidViewHost.h"
#include "text/AttributedString.h"
#include "ui/Menu.h"
#include "loop/Timer.h"
#include "notify/NotificationObserver.h"
#include "ui/DropInteraction.h"
#include "ui/PopoverPresentationController.h"
#include "ui/TextViewDelegate.h"
#include "ui/ViewController.h"
#include "viewers/KPChooserViewDelegate.h"
#include "viewers/KPListEditorDelegate.h"

// These types are named here just through pointers, references and `RefPtr`, so forward
// declarations are enough and the header stays light. Inline code that calls into one of them
// needs its full header; such a method belongs in a source file instead.
class KPChatMessagesViewController;
class KPDraftChatMessagesViewController;
class KPChooserView;
namespace Orvex {
class ActivityIndicatorView;
class BarButtonItem;
class BlurView;
class Button;
class MenuAction;
class ProgressView;
class TextView;
class TooltipView;
}

// The chat screen ("chatViewController"): one conversation in the embedded message table, the drafts
// strip and the message field below it, and the toolbar. Every exchange with the delegate (the chat
// task) is a turn queued on the screen's activity queue: a turn ends only when the delegate calls
// `finishLastActivity` for it, so turns never overlap. The screen runs no workflow itself.
//
// Its parts: turns, sending and refreshing (KPChatConversationViewController.cpp); the controls, menus,
// layout, selection, copy and paste, the history popover and the limit gauge (…Controls.cpp); prompts
// and the slash-command list (…Prompts.cpp); speech, dictation, the closing countdown and the guest view
// (…Speech.cpp); drafts, pictures and dropped content (…Drafts.cpp); commands (…Commands.cpp); replies,
// regeneration, finishing and conversation changes (…Replies.cpp). Main thread only.
class KPChatConversationViewController final : public Orvex::ViewController
    , public KPChatConversationDelegate
    , public KPChatMessagesViewControllerDelegate
    , public Orvex::TextViewDelegate
    , public Orvex::PopoverPresentationControllerDelegate
    , public KPChooserViewDelegate
    , public KPActivityQueueDelegate
    , public KPInlaidViewHost
    , public KPDraftChatMessagesViewControllerDelegate
    , public KPListEditorDelegate
    , public Orvex::SpeechSynthesizerDelegate
    , public Orvex::DropInteractionDelegate {
    ORVEX_OBJECT(KPChatConversationViewController, Orvex::ViewController)
public:
    static constexpr const char* screenIdentifier = "chatViewController";
    // The name is shared by whoever posts the notification and whoever observes it, so both should
    // use this constant: a misspelt literal would compile and simply never match.
    static constexpr const char* selectedChatConversationNotification = "selectedChatConversation";
    static Orvex::RefPtr<KPChatConversationViewController> newInstance();
    // The screen whose view last came on screen, until it goes away (null then).
    static Orvex::RefPtr<KPChatConversationViewController> presentedChatConversationViewController();

    KPChatConversationViewController();
    // Has no body here because the `RefPtr` members point to types that are only forward declared
    // in this header. Releasing them needs the complete types, which a source file can include.
    ~KPChatConversationViewController() override;

    KPChatConversationViewControllerDelegate* delegate() const;
    // The delegate is not owned by the screen. Its raw pointer and its weak object reference
    // describe the same object, so a change of delegate has to update both.
    void setDelegate(KPChatConversationViewControllerDelegate*);

    // Returns a reference to the member, not a copy. After `setChatConversation` the same
    // reference shows the new conversation, so code that must go on with the old one across a
    // replacement needs its own `RefPtr`.
    const Orvex::RefPtr<KPChatConversation>& chatConversation() const { return m_conversation; }
    void setChatConversation(Orvex::RefPtr<KPChatConversation>);
    const Orvex::RefPtr<KPChatConversation>& draftChatConversation() const { return m_draftConversation; }
    void setDraftChatConversation(Orvex::RefPtr<KPChatConversation>);
    // The conversation a turn hands over: the selected messages in selection mode, else a clone.
    Orvex::RefPtr<KPChatConversation> selectedChatConversation() const;
    // The vector is a fresh copy that holds references to the messages, so the caller can walk it
    // while the selection or the conversation changes, for instance when deleting what it lists.
    std::vector<Orvex::RefPtr<KPChatMessage>> selectedMessages() const;
    // The reference points into the screen's own vector. Replacing the history while looping over
    // it would invalidate the iterators, so copy the vector first if the loop can lead to
    // `setChatConversationHistory`.
    const std::vector<Orvex::RefPtr<KPChatConversation>>& chatConversationHistory() const { return m_history; }
    void setChatConversationHistory(std::vector<Orvex::RefPtr<KPChatConversation>>);
    bool chatConversationHistoryHidden() const { return m_historyHidden; }
    void setChatConversationHistoryHidden(bool);
    // Shared with the message table.
    const Orvex::RefPtr<Orvex::Array>& favoritePrompts() const { return m_favoritePrompts; }
    // Takes a raw pointer, so null is a possible argument, while the getter above hands out the
    // array the screen itself holds.
    void setFavoritePrompts(const Orvex::Array*);

    bool enabled() const { return m_enabled; }
    void setEnabled(bool);
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool);
    // Unlike `receiving`, this has no field of its own in the class; the answer is derived from
    // other state. To change it, go through `setSending` and do not look for a flag to flip.
    bool sending() const;
    void setSending(bool);
    bool receiving() const { return m_receiving; }
    void setReceiving(bool);
    bool refreshable() const { return m_refreshable; }
    // Just stores the flag: it neither starts nor stops `m_refreshTimer`, so a caller that needs
    // the timer to follow must see to that itself.
    void setRefreshable(bool refreshable) { m_refreshable = refreshable; }
    int32_t refreshTimeInterval() const { return m_refreshTimeInterval; }
    // Stores the seconds and leaves `m_refreshTimer` alone. Going from 10 to 30 while a timer is
    // scheduled does not reschedule it in this call; that takes a new `startRefreshTimer`.
    void setRefreshTimeInterval(int32_t seconds) { m_refreshTimeInterval = seconds; }
    bool canSendImages() const { return m_canSendImages; }
    // This setter and the four simple ones after it change no control by themselves. Call
    // `updateControls` when a change made after the screen is up should be reflected there.
    void setCanSendImages(bool value) { m_canSendImages = value; }
    bool canPerformCommands() const { return m_canPerformCommands; }
    void setCanPerformCommands(bool value) { m_canPerformCommands = value; }
    bool maintainChatHistory() const { return m_maintainChatHistory; }
    void setMaintainChatHistory(bool value) { m_maintainChatHistory = value; }
    bool autoSaveConversations() const { return m_autoSaveConversations; }
    void setAutoSaveConversations(bool value) { m_autoSaveConversations = value; }
    bool autoSendChosenPrompts() const;
    void setAutoSendChosenPrompts(bool);
    int32_t messageBubbleSizeLimit() const { return m_messageBubbleSizeLimit; }
    void setMessageBubbleSizeLimit(int32_t);
    bool showLimitProgress() const { return m_showLimitProgress; }
    void setShowLimitProgress(bool);
    // There is no number stored for this in the class, only the flag that says whether the gauge
    // is shown, so the value lives with something else, and the getter is not a plain field read.
    float limitProgress() const;
    void setLimitProgress(float);
    Orvex::String messageText() const;
    void setMessageText(const Orvex::String&);
    const Orvex::String& messagePlaceholder() const { return m_messagePlaceholder; }
    void setMessagePlaceholder(const Orvex::String&);
    Orvex::RefPtr<Orvex::Color> incomingColor() const { return m_incomingColor; }
    void setIncomingColor(Orvex::RefPtr<Orvex::Color>);
    Orvex::RefPtr<Orvex::Color> outgoingColor() const { return m_outgoingColor; }
    void setOutgoingColor(Orvex::RefPtr<Orvex::Color>);
    // No field backs this either. Treat it as a question that is answered anew at the call, not as
    // a value cached by the screen.
    bool dirty() const;
    void setDirty(bool);

    // The command lists (KPNamedValue entries) and the startup commands.
    const Orvex::RefPtr<Orvex::Array>& commandList() const { return m_commandList; }
    // The command list setters take over the reference to the array and do no more. Menus that
    // were already built, such as `m_addMenu` and `m_moreMenu`, are not rebuilt by the assignment.
    void setCommandList(Orvex::RefPtr<Orvex::Array> list) { m_commandList = std::move(list); }
    const Orvex::RefPtr<Orvex::Array>& addMessageCommandList() const { return m_addMessageCommandList; }
    void setAddMessageCommandList(Orvex::RefPtr<Orvex::Array> list) { m_addMessageCommandList = std::move(list); }
    const Orvex::RefPtr<Orvex::Array>& contextMessageCommandList() const { return m_contextMessageCommandList; }
    void setContextMessageCommandList(Orvex::RefPtr<Orvex::Array> list) { m_contextMessageCommandList = std::move(list); }
    const Orvex::RefPtr<Orvex::Array>& menuCommandList() const { return m_menuCommandList; }
    void setMenuCommandList(Orvex::RefPtr<Orvex::Array> list) { m_menuCommandList = std::move(list); }
    const Orvex::RefPtr<Orvex::Array>& finalActivityCommandsList() const { return m_finalActivityCommandsList; }
    void setFinalActivityCommandsList(Orvex::RefPtr<Orvex::Array> list) { m_finalActivityCommandsList = std::move(list); }
    const std::vector<Orvex::String>& startupCommandsList() const { return m_startupCommands; }
    // Replaces the stored names without running them; `performStartupCommands` is the separate
    // step that does. The postponed commands are kept in their own vector and are not touched
    // here.
    void setStartupCommandsList(std::vector<Orvex::String> list) { m_startupCommands = std::move(list); }

    // Speech and dictation.
    bool voiceInputEnabled() const { return m_voiceInputEnabled; }
    // A plain store, in contrast to `setVoiceConversationEnabled` below, which has its own
    // implementation and should not be bypassed by writing its field.
    void setVoiceInputEnabled(bool value) { m_voiceInputEnabled = value; }
    bool voiceConversationEnabled() const { return m_voiceConversationEnabled; }
    void setVoiceConversationEnabled(bool);
    bool voiceInputInProgress() const { return m_voiceInputInProgress; }
    void setVoiceInputInProgress(bool);
    bool speakNewMessages() const;
    void setSpeakNewMessages(bool);
    int64_t speakingStatus() const { return m_speakingStatus; }
    void setSpeakingStatus(int64_t);
    Orvex::String dictationLanguage() const;
    void setDictationLanguage(const Orvex::String&);
    void speak(const Orvex::String&);
    void startSpeaking();
    // The message comes by reference, which does not keep it alive. Speech goes on after the call
    // returns, so whatever is needed later has to be held by a `RefPtr`, as `m_spokenMessage` is.
    void startSpeakingMessage(KPChatMessage&);
    bool canStartSpeaking() const;
    void stopSpeaking();
    bool speaking() const;
    void setSpeaking(bool);
    // Takes no event as argument: start, pause and continue of the synthesizer all lead here. The
    // new status must therefore come from the state found at the time of the call, which also
    // makes repeated calls harmless to reason about.
    void updateSpeakingStatus();
    void toggleSpeakingStatus();
    void updatePlayButton();
    bool checkPlayButtonEnabled() const;
    void maybeStartSpeaking();
    void updateSpeakNewMessagesAction();
    void startVoiceInput();
    void startVoiceInputAndSend();
    void maybeContinueVoiceConversation();
    // The language the speech is in: the detected one, else "en".
    Orvex::String lastSpokenLanguage() const { return m_lastSpokenLanguage; }
    // The field's edit menu: the suggested actions, "Clear" with text, one action per preferred language.
    Orvex::RefPtr<Orvex::Menu> editMenuForTextInRange(std::vector<Orvex::RefPtr<Orvex::MenuElement>> suggested);

    // The closing countdown.
    void startClosingTimer();
    void stopClosingTimer();
    void stopClosing();
    int32_t closingSecondsLeft() const { return m_closingSecondsLeft; }
    // Asks the timer, not the counter. With `m_closingSecondsLeft` at 3 but the timer no longer
    // valid, the answer is false, so invalidating the timer is what ends the closing state.
    bool isClosing() const { return m_closingTimer.isValid(); }
    // Static, so the text depends on the number passed and on no state of the screen; each second
    // of the countdown can be rendered or tested without an instance.
    static Orvex::RefPtr<Orvex::AttributedString> closingAttributedTooltipText(int32_t seconds);
    void hideAllMessageEntryTooltips();
    // A borrowed pointer that is null while there is no such tooltip. Check it before use and do
    // not keep it, since the screen may drop its reference.
    Orvex::TooltipView* closingTooltip() const { return m_closingTooltip.get(); }
    Orvex::TooltipView* inlaidViewTooltip() const { return m_inlaidViewTooltip.get(); }

    // Turns.
    bool canSend() const;
    void send();
    void sendMessages(Orvex::RefPtr<KPChatMessage>);
    void sendTypedText();
    void sendMessage(const Orvex::RefPtr<KPChatMessage>&);
    bool canRefresh() const;
    void refresh();
    void startRefreshTimer();
    // Timer validity is the one record of whether periodic refreshing is on. `m_refreshable` and
    // the interval are settings and say nothing about a running timer.
    bool refreshTimerRunning() const { return m_refreshTimer.isValid(); }
    // Ends the running turn; a finish whose turn is no longer running ends nothing.
    void finishLastActivity();
    // Names the turn to end, which matters when an answer comes late: by then another turn may be
    // running, and ending whichever is current would cut that one short.
    void finishActivity(const KPActivity&);
    // Returns an owning reference, so the caller can compare or use the activity even if its turn
    // ends meanwhile. The queue pointer is used unchecked here and in the next method, so it must
    // be set for the life of the screen.
    Orvex::RefPtr<KPActivity> currentActivity() const { return m_activityQueue->currentActivity(); }
    KPActivityQueue& activityQueue() { return *m_activityQueue; }
    bool canBeDismissed() const;

    // Replies and changes (replies).
    void addMessages(const std::vector<Orvex::RefPtr<KPChatMessage>>&);
    void addMessage(Orvex::RefPtr<KPChatMessage>);
    void removeTemporaryTypingMessages();
    void removeTypingMessagesForContact(const Orvex::String&);
    void removedTypingMessages(const std::vector<Orvex::RefPtr<KPChatMessage>>&);
    // The message is passed by plain reference and the reply comes later, so the reference must
    // not be captured for that time; `m_regenerating` is the owning one. The overload below adds
    // instructions for the same operation.
    void regenerateMessage(KPChatMessage&);
    void regenerateMessage(KPChatMessage&, const Orvex::String& instructions);
    const Orvex::RefPtr<KPChatMessage>& messageBeingRegenerated() const { return m_regenerating; }
    void done();
    void commit(bool commitCopy, const Orvex::String& finalActivity);
    void cancelWithButton();
    void cancelWithPrompt(bool prompt);
    void cancel();
    // Goes through the queue, so the replacement waits its turn behind the exchanges already
    // queued. The next method has no place in the queue of its own and reports its end through
    // `completion`, because a prompt can leave the answer open after the call returns.
    void queueReplaceAndCommitConversationWith(Orvex::RefPtr<KPChatConversation>, bool prompt);
    void replaceAndCommitConversationWith(Orvex::RefPtr<KPChatConversation>, bool prompt, std::function<void()> completion);
    void replaceConversationWith(Orvex::RefPtr<KPChatConversation>);
    void chatConversationChanged();

    // Commands.
    void performCommand(const Orvex::String&);
    void performMenuCommand(const Orvex::String&);
    void performAddMessageCommand(const Orvex::String&);
    void performContextMessageCommand(const Orvex::String&, KPChatMessage&);
    // Takes the conversation explicitly, so a command can work on a selection or a clone instead
    // of the shown conversation. A turn may start after this call, which is why the conversation
    // is passed as a `RefPtr` that can be kept.
    void performCommand(const Orvex::String&, const Orvex::RefPtr<KPChatConversation>&);
    // The command name comes back along with the result because the answer arrives separately from
    // the request, and the name tells which command it belongs to.
    void commandFinished(const Orvex::String& command, Orvex::RefPtr<KPChatConversation> result);
    bool sendNewMessages(const KPChatConversation&);
    void messageTapped(KPChatMessage&);
    void messageDoubleTapped(KPChatMessage&);
    void newChatConversation();
    void performStartupCommands();
    void performNewConversationOnStartup();
    const std::vector<Orvex::String>& postponedStartupCommands() const { return m_postponedStartupCommands; }

    // Prompts.
    void showPrompts();
    // Not const, unlike `promptInFavorites`: collecting prompts may fill `m_promptCache`. Code
    // that has only a const screen cannot ask for the list.
    std::vector<Orvex::String> allPrompts();
    std::vector<Orvex::String> prompts();
    void refreshPrompts();
    void applyPrompt(const Orvex::String&);
    bool promptInFavorites(const Orvex::String&) const;
    void addPromptToFavorites(const Orvex::String&);
    void removePromptFromFavorites(const Orvex::String&);
    Orvex::RefPtr<Orvex::BarButtonItem> autoSendChosenPromptsBarButtonItem(Orvex::NavigationItem&);
    void showCommandList();
    // Starting and stopping come in pairs, here and for the prompt filter, with a separate timer
    // member for each. Stopping one leaves the other running.
    void startShowCommandListTimer();
    void stopShowCommandListTimer();
    void startFilterPromptsTimer();
    void stopFilterPromptsTimer();
    Orvex::RefPtr<KPChooserView> presentedChooser() const;
    // Tells whether the optional is filled, not whether it has prompts. A cached list of 0 prompts
    // gives true; a reset optional gives false.
    bool promptCacheExists() const { return m_promptCache.has_value(); }

    // Drafts, pictures and drops.
    void toggleDraftsEditor();
    void sendImage(int64_t source);
    void addMessageForDroppedText(const Orvex::String&);
    // Static: the text is worked out from the item alone, so dropped content can be converted
    // without touching the state of the screen.
    static Orvex::String textForDroppedItem(const Orvex::Value&);
    const std::vector<Orvex::String>& droppedFolders() const { return m_droppedFolders; }

    // Controls.
    void updateControls();
    void updateSendButton();
    void toggleSelectionMode();
    void deleteMessages();
    void copyMessages();
    void paste();
    void showConversationHistory();
    void calculateLimitProgress();
    void showLimitProgressExplanation();
    void scrollToLastMessage();
    void scrollToUnreadMessages();
    void setScrollToUnreadMessagesButtonHidden(bool);
    void setHasUnreadMessages(bool);
    void updateYTableViewContentInset();
    // The menu getters return an owning reference, so a menu handed out stays alive even if the
    // screen builds a new one; the caller then holds the old menu, not the current one.
    Orvex::RefPtr<Orvex::Menu> moreMenu() const { return m_moreMenu; }
    Orvex::RefPtr<Orvex::Menu> addMenu() const { return m_addMenu; }
    Orvex::RefPtr<Orvex::Menu> doneMenu() const { return m_doneMenu; }
    Orvex::RefPtr<Orvex::Menu> playMenu() const { return m_playMenu; }
    Orvex::RefPtr<Orvex::MenuAction> moreMenuAction(const Orvex::String& identifier) const;

    // The views, for the tests and the task prompt's guests.
    Orvex::TextView& edtMessage() { return *m_edtMessage; }
    Orvex::Button& btnSend() { return *m_btnSend; }
    Orvex::Button& btnAdd() { return *m_btnAdd; }
    Orvex::View& composeView() { return *m_composeView; }
    Orvex::View& composeEditor() { return *m_composeEditor; }
    Orvex::View& draftsViewHost() { return *m_draftsViewHost; }
    Orvex::View& guestViewHost() { return *m_guestViewHost; }
    Orvex::Button& btnScrollToUnreadMessages() { return *m_btnScrollToUnread; }
    // Has no inline body because the member is a `BlurView`, which is only forward declared here.
    // Turning it into a `View` reference requires the compiler to see the inheritance between the
    // two.
    Orvex::View& scrollToUnreadMessagesHost();
    Orvex::View& unreadIndicator() { return *m_unreadIndicator; }
    Orvex::ActivityIndicatorView& sendingIndicator() { return *m_sendingIndicator; }
    Orvex::ProgressView& limitProgressView() { return *m_limitProgressView; }
    Orvex::View& limitProgressViewHost() { return *m_limitProgressViewHost; }
    Orvex::BarButtonItem& btnConversationHistory() { return *m_btnConversationHistory; }
    Orvex::BarButtonItem& btnPlay() { return *m_btnPlay; }
    Orvex::BarButtonItem& btnMenu() { return *m_btnMenu; }
    Orvex::BarButtonItem& composeItem() { return *m_composeItem; }
    const Orvex::RefPtr<KPChatMessagesViewController>& messagesViewController() const { return m_messagesController; }
    const Orvex::RefPtr<KPDraftChatMessagesViewController>& draftMessagesViewController() const { return m_draftsController; }
    double composeViewHeight() const { return m_composeViewHeight; }
    double composeViewLeft() const { return m_composeViewLeft; }
    double editMessageHeight() const { return m_editMessageHeight; }
    double draftsViewHeight() const { return m_draftsViewHeight; }
    Orvex::Rect keptKeyboardFrame() const { return m_keyboardFrame; }
    bool hasAppeared() const { return m_hasAppeared; }
    const Orvex::String& sendButtonImageName() const { return m_sendButtonImageName; }
    const Orvex::String& playButtonImageName() const { return m_playButtonImageName; }
    bool scrollToUnreadMessagesButtonHidden() const { return m_scrollToUnreadHidden; }
    bool hasUnreadMessages() const { return m_hasUnreadMessages; }
    // The frame is where the keyboard ends up, in window coordinates. It has to be converted
    // before it is compared with frames in the coordinates of this screen's own views.
    void keyboardWillShow(Orvex::Rect endFrameInWindow);
    void keyboardWillHide();

    // KPInlaidViewHost
    Orvex::Size inlaidViewSize() const override;
    // Every view is accepted, so a refusal cannot be expressed here. There is a single slot,
    // `m_inlaidView`, which means a guest shown later takes the place of an earlier one.
    bool acceptsInlaidView(const Orvex::View&) const override { return true; }
    Orvex::RefPtr<Orvex::View> inlaidView() const override { return m_inlaidView; }
    void setInlaidView(Orvex::RefPtr<Orvex::View>) override;
    // This form returns a bool, so a caller can learn that the view was not placed; the form above
    // gives no such answer.
    bool setInlaidView(Orvex::RefPtr<Orvex::View>, const Orvex::String& tag, const Orvex::String& tooltip, const Orvex::Value& context) override;
    void showInlaidViewTooltip(const Orvex::String& markup);
    void hideInlaidViewTooltip();

    // KPChatConversationDelegate, for the shown and the draft conversation.
    void chatConversationMessageAdded(KPChatConversation&, KPChatMessage&) override;
    void chatConversationMessagesAdded(KPChatConversation&, const std::vector<Orvex::RefPtr<KPChatMessage>>&) override;
    void chatConversationMessageUpdated(KPChatConversation&, KPChatMessage&, size_t index) override;
    void chatConversationMessagesUpdated(KPChatConversation&, const std::vector<Orvex::RefPtr<KPChatMessage>>&, const std::vector<size_t>&) override;
    void chatConversationMessageRemoved(KPChatConversation&, KPChatMessage&, size_t index) override;
    void chatConversationMessagesRemoved(KPChatConversation&, const std::vector<Orvex::RefPtr<KPChatMessage>>&, const std::vector<size_t>&) override;

    // KPChatMessagesViewControllerDelegate
    void chatMessagesViewControllerSelectionModeChanged(KPChatMessagesViewController&, bool) override;
    void chatMessagesViewControllerUnreadMessagesCountChanged(KPChatMessagesViewController&, int32_t) override;
    void chatMessagesViewControllerScrolledToBottom(KPChatMessagesViewController&, bool) override;
    void chatMessagesViewControllerResendMessage(KPChatMessagesViewController&, KPChatMessage&) override;
    void chatMessagesViewControllerRegenerateMessage(KPChatMessagesViewController&, KPChatMessage&) override;
    void chatMessagesViewControllerSpeakMessage(KPChatMessagesViewController&, KPChatMessage&) override;
    bool chatMessagesViewControllerHandlesMessageActions() const override { return true; }

    // TextViewDelegate
    bool shouldChangeTextInRange(Orvex::TextView&, Orvex::TextRange, const Orvex::String&) override { return true; }
    void textViewDidChange(Orvex::TextView&) override;

    // PopoverPresentationControllerDelegate
    std::optional<Orvex::ModalPresentationStyle> adaptivePresentationStyleForPresentationController(Orvex::PopoverPresentationController&) override;
    void popoverPresentationControllerDidDismissPopover(Orvex::PopoverPresentationController&) override;

    // KPChooserViewDelegate
    Orvex::String itemName(const Orvex::Value&, KPChooserView&) override;
    Orvex::String itemDescription(const Orvex::Value&, KPChooserView&) override;
    Orvex::RefPtr<Orvex::Image> itemImage(const Orvex::Value&, KPChooserView&) override;
    void itemSelected(const Orvex::Value&, KPChooserView&) override;
    // Does nothing on purpose of the interface: a choice is handled through `itemSelected`, which
    // delivers a single item.
    void itemsChosen(Orvex::Array&, KPChooserView&) override { }

    // KPActivityQueueDelegate
    void activityQueueActivityFinished(KPActivityQueue&, KPActivity&) override;

    // KPDraftChatMessagesViewControllerDelegate
    void draftChatMessagesViewControllerChatMessageSelected(KPDraftChatMessagesViewController&, KPChatMessage&) override;

    // KPListEditorDelegate, for the history list.
    void listEditorFinished(KPListEditor&, bool) override { }
    void listEditorListChanged(KPListEditor&) override;
    void listEditorSelectionChanged(KPListEditor&, Orvex::Array& selectedItems) override;

    // SpeechSynthesizerDelegate
    void speechDidStart() override { updateSpeakingStatus(); }
    void speechDidPause() override { updateSpeakingStatus(); }
    void speechDidContinue() override { updateSpeakingStatus(); }
    void speechDidCancel() override;
    void speechDidFinish() override;

    // DropInteractionDelegate
    bool dropInteractionCanHandleSession(Orvex::DropInteraction&, Orvex::DropSession&) override { return true; }
    Orvex::DropOperation dropInteractionSessionDidUpdate(Orvex::DropInteraction&, Orvex::DropSession&) override;
    void dropInteractionPerformDrop(Orvex::DropInteraction&, Orvex::DropSession&) override;

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void traitCollectionDidChange(Orvex::InterfaceStyle) override;

public:
    // Lays out the compose area, the drafts strip, the message field and the buttons.
    void viewDidLayoutSubviews();

private:
    // This class may use the private members below, so a change to them has to be checked against
    // its code as well as the screen's own source files.
    friend class KPChatScreenView;

    void removeDroppedFolders();
    // A timer of the main loop that calls the method while the screen lives.
    Orvex::Timer scheduleOnScreen(double seconds, bool repeats, void (KPChatConversationViewController::*)());
    // The delegate, when it implements the method.
    KPChatConversationViewControllerDelegate* delegateFor(KPChatConversationViewControllerDelegate::Method) const;
    Orvex::Value delegateValue(const Orvex::String& variable) const;
    bool writeDelegateValue(const Orvex::Value&, const Orvex::String& variable);
    // Queues the two halves of a turn. `perform` may have to wait for earlier turns and `finish`
    // runs later still, so neither block may capture references to the caller's local variables;
    // capture by value or by an owning or weak pointer.
    void queueTurn(const Orvex::String& uid, KPActivity::Block perform, KPActivity::Block finish);
    void enableNavigationItemBarButtonItems(bool);
    void setNetworkActivityIndicatorVisible(bool);
    void embedChildScreens();
    void setupToolbarItems();
    void setupNavigationItem();
    void setupAddMessageMenu();
    void setupScrollToUnread();
    void setupComposeLook();
    void applyEditMessageHeight(double);
    void reportDraftChange(KPChatConversation&);
    void afterShownChange(bool messageIsTyping, bool isAdd, const std::vector<Orvex::RefPtr<KPChatMessage>>& removed);
    void showClosingTooltip();
    void hideClosingTooltip();
    void closingTick();
    void commitConversationToDelegate();
    void presentPopover(Orvex::RefPtr<Orvex::ViewController>, Orvex::Size, Orvex::View* anchor, Orvex::Rect anchorRect,
        Orvex::BarButtonItem* barItem, std::function<void()> completion = {});
    // The default completion is an empty `std::function`. Calling one throws
    // `std::bad_function_call`, so it must be tested before it is invoked; the same goes for
    // `presentPopover`.
    void dismissPresented(bool animated, std::function<void()> completion = {});
    void sendImageResults(const Orvex::Value& current);

    KPChatConversationViewControllerDelegate* m_delegate { nullptr };
    // A raw pointer cannot show that its object is gone, whereas a weak pointer can. It keeps the
    // delegate alive no longer than its owners do, which also avoids an ownership cycle between
    // the two.
    Orvex::WeakPtr<Orvex::Object> m_delegateObject;
    Orvex::RefPtr<KPChatConversation> m_conversation;
    Orvex::RefPtr<KPChatConversation> m_draftConversation;
    std::vector<Orvex::RefPtr<KPChatConversation>> m_history;
    bool m_historyHidden { false };
    Orvex::RefPtr<Orvex::Array> m_favoritePrompts;
    bool m_enabled { true };
    bool m_readOnly { false };
    bool m_receiving { false };
    bool m_refreshable { true };
    int32_t m_refreshTimeInterval { 10 };
    bool m_canSendImages { false };
    bool m_canPerformCommands { false };
    bool m_maintainChatHistory { false };
    bool m_autoSaveConversations { false };
    bool m_autoSendChosenPrompts { false };
    int32_t m_messageBubbleSizeLimit { 0 };
    bool m_showLimitProgress { false };
    Orvex::String m_pendingMessageText;
    // Needed beside the text because an empty string is a valid pending text: clearing the field
    // must be distinguishable from having nothing pending.
    bool m_hasPendingMessageText { false };
    Orvex::String m_messagePlaceholder;
    Orvex::RefPtr<Orvex::Color> m_incomingColor;
    Orvex::RefPtr<Orvex::Color> m_outgoingColor;
    Orvex::RefPtr<Orvex::Array> m_commandList;
    Orvex::RefPtr<Orvex::Array> m_addMessageCommandList;
    Orvex::RefPtr<Orvex::Array> m_contextMessageCommandList;
    Orvex::RefPtr<Orvex::Array> m_menuCommandList;
    Orvex::RefPtr<Orvex::Array> m_finalActivityCommandsList;
    std::vector<Orvex::String> m_startupCommands;
    std::vector<Orvex::String> m_postponedStartupCommands;
    // Separates a postponed but empty list from no postponement at all, which the size of the
    // vector, 0 in both cases, could not do.
    bool m_hasPostponedStartupCommands { false };
    bool m_voiceInputEnabled { false };
    bool m_voiceConversationEnabled { false };
    bool m_voiceInputInProgress { false };
    bool m_speakNewMessages { false };
    int64_t m_speakingStatus { 0 };
    Orvex::String m_dictationLanguage;
    // The getter returns this untouched, so the fallback to "en" has to be applied when the value
    // is written.
    Orvex::String m_lastSpokenLanguage;
    Orvex::RefPtr<Orvex::SpeechSynthesizer> m_synthesizer;
    Orvex::RefPtr<KPChatMessage> m_spokenMessage;
    // An owning reference, so the message stays valid while its new text is awaited, even if it is
    // removed from the conversation in the meantime.
    Orvex::RefPtr<KPChatMessage> m_regenerating;
    bool m_hasAppeared { false };
    // The folders of dropped files' copies, removed when the screen is dismissed or goes.
    std::vector<Orvex::String> m_droppedFolders;

    Orvex::RefPtr<KPActivityQueue> m_activityQueue;
    Orvex::Timer m_refreshTimer;
    Orvex::Timer m_promptFilterTimer;
    Orvex::Timer m_commandListTimer;
    Orvex::Timer m_closingTimer;
    int32_t m_closingSecondsLeft { 0 };
    // Resetting the optional is how the cache is invalidated; assigning an empty vector would
    // instead record that there are no prompts.
    std::optional<std::vector<Orvex::String>> m_promptCache;
    std::vector<Orvex::NotificationObserver> m_observers;

    Orvex::RefPtr<KPChatMessagesViewController> m_messagesController;
    Orvex::RefPtr<KPDraftChatMessagesViewController> m_draftsController;
    Orvex::RefPtr<Orvex::View> m_composeView;
    Orvex::RefPtr<Orvex::View> m_composeEditor;
    Orvex::RefPtr<Orvex::TextView> m_edtMessage;
    Orvex::RefPtr<Orvex::Button> m_btnSend;
    Orvex::RefPtr<Orvex::ActivityIndicatorView> m_sendingIndicator;
    Orvex::RefPtr<Orvex::Button> m_btnAdd;
    Orvex::RefPtr<Orvex::View> m_draftsViewHost;
    Orvex::RefPtr<Orvex::View> m_guestViewHost;
    Orvex::RefPtr<Orvex::BlurView> m_scrollToUnreadHost;
    Orvex::RefPtr<Orvex::Button> m_btnScrollToUnread;
    Orvex::RefPtr<Orvex::View> m_unreadIndicator;
    Orvex::RefPtr<Orvex::View> m_inlaidView;
    Orvex::RefPtr<Orvex::TooltipView> m_closingTooltip;
    Orvex::RefPtr<Orvex::TooltipView> m_inlaidViewTooltip;
    Orvex::RefPtr<Orvex::BarButtonItem> m_btnMenu;
    Orvex::RefPtr<Orvex::BarButtonItem> m_btnConversationHistory;
    Orvex::RefPtr<Orvex::BarButtonItem> m_btnPlay;
    Orvex::RefPtr<Orvex::BarButtonItem> m_composeItem;
    Orvex::RefPtr<Orvex::BarButtonItem> m_limitGaugeItem;
    Orvex::RefPtr<Orvex::View> m_limitProgressViewHost;
    Orvex::RefPtr<Orvex::ProgressView> m_limitProgressView;
    Orvex::RefPtr<Orvex::Menu> m_moreMenu;
    Orvex::RefPtr<Orvex::Menu> m_addMenu;
    Orvex::RefPtr<Orvex::Menu> m_doneMenu;
    Orvex::RefPtr<Orvex::Menu> m_playMenu;
    Orvex::RefPtr<Orvex::Image> m_sendSelectedImage;
    Orvex::RefPtr<Orvex::Image> m_microphoneImage;
    // Kept as text next to the button because an image object cannot readily be asked for its
    // name; the getter lets callers tell which picture is shown. It must change together with the
    // image.
    Orvex::String m_sendButtonImageName;
    Orvex::String m_playButtonImageName;
    Orvex::Rect m_keyboardFrame;
    bool m_scrollToUnreadHidden { true };
    bool m_hasUnreadMessages { false };
    double m_composeViewHeight { 80 };
    double m_composeViewLeft { 52 };
    double m_editMessageHeight { 36 };
    // Starts at 0, so the drafts strip takes no height until it is given one.
    double m_draftsViewHeight { 0 };
};
