#pragma once

#include "chat/KPActivityQueue.h"
#include "chat/KPChatConversation.h"
#include "chat/KPChatMessageCell_Text.h"
#include "chat/KPChatMessagesViewControllerDelegate.h"
#include "chat/KPThumbnailImageCache.h"
#include "loop/Timer.h"
#include "notify/NotificationObserver.h"
#include "ui/TableViewController.h"
#include <set>
#include <unordered_map>

class KPChatConversationViewController;
class KPChatMessageCell;

// The table of one conversation's messages ("chatMessagesViewController"): one row a message, in
// conversation order. It stands between the conversation and the conversation's previous delegate,
// passing every change on before it updates its rows, and it counts unread messages and typing
// indicators, animates the indicators, follows new messages when the reader is at the end, offers a
// selection mode, expands long messages, keeps the texts of the code blocks' Copy links (only those of
// the messages it shows), and gives its cells a thumbnail cache.
//
// Row heights are measured when a row is shown and kept per message; rows not measured yet stand at an
// estimate, so that a long conversation opens at once at its last screen.
class KPChatMessagesViewController final : public Orvex::TableViewController
    , public Orvex::TableViewDataSource
    , public Orvex::TableViewDelegate
    , public KPChatConversationDelegate
    , public KPThumbnailImageCacheDelegate {
    ORVEX_OBJECT(KPChatMessagesViewController, Orvex::TableViewController)
public:
    static constexpr const char* screenIdentifier = "chatMessagesViewController";
    static constexpr const char* cellIdentifier = "chatMessageCell";
    static Orvex::RefPtr<KPChatMessagesViewController> newInstance();
    static void registerScreens();
    // "■ □ □", "□ ■ □", "□ □ ■".
    static const std::vector<Orvex::String>& typingIndicatorStrings();

    KPChatMessagesViewController();
    ~KPChatMessagesViewController() override;

    KPChatMessagesViewControllerDelegate* delegate() const;
    void setDelegate(KPChatMessagesViewControllerDelegate*);
    const Orvex::RefPtr<KPChatConversation>& chatConversation() const { return m_conversation; }
    void setChatConversation(Orvex::RefPtr<KPChatConversation>);

    bool selectionMode() const { return m_selectionMode; }
    void setSelectionMode(bool);
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool dirty() const { return m_dirty; }
    void setDirty(bool dirty) { m_dirty = dirty; }
    bool toolbarHidden() const { return m_toolbarHidden; }
    void setToolbarHidden(bool hidden) { m_toolbarHidden = hidden; }
    // Shared with the owner: the favourites actions change this array in place.
    const Orvex::RefPtr<Orvex::Array>& favoritePrompts() const { return m_favoritePrompts; }
    void setFavoritePrompts(Orvex::RefPtr<Orvex::Array> prompts) { m_favoritePrompts = std::move(prompts); }
    // The system green and blue unless set.
    Orvex::RefPtr<Orvex::Color> incomingColor() const;
    void setIncomingColor(Orvex::RefPtr<Orvex::Color>);
    Orvex::RefPtr<Orvex::Color> outgoingColor() const;
    void setOutgoingColor(Orvex::RefPtr<Orvex::Color>);
    int32_t messageBubbleSizeLimit() const { return m_messageBubbleSizeLimit; }
    void setMessageBubbleSizeLimit(int32_t);
    int32_t unreadMessagesCount() const { return m_unreadMessagesCount; }
    void setUnreadMessagesCount(int32_t);
    int32_t typingMessagesCount() const { return m_typingMessagesCount; }
    void setTypingMessagesCount(int32_t);
    bool scrolledToBottom() const { return m_scrolledToBottom; }
    bool typingTimerRunning() const { return m_typingTimer.isValid(); }

    void selectAllMessages();
    void selectNoneMessages();
    void selectMessagesForContact(const Orvex::String&);
    void selectMessagesForAnyContact();
    std::vector<Orvex::RefPtr<KPChatMessage>> selectedMessages() const;
    bool toggleSelectedMessage(KPChatMessage&);
    bool isSelected(const KPChatMessage&) const;

    void scrollToBottom();
    void maybeScrollToBottom();
    void scrollToFirstUnreadMessage();
    void checkScrolledToBottom();
    void checkScrolledToBottomLater();
    bool isAtBottom();
    double verticalOffsetForBottom();

    void setUnread(bool, KPChatMessage&);
    Orvex::RefPtr<KPChatMessage> messageAtIndexPath(Orvex::IndexPath) const;
    std::optional<Orvex::IndexPath> indexPathForMessage(const KPChatMessage&) const;

    // What the cells ask of their host.
    KPThumbnailImageCache& thumbnailImageCache() { return *m_thumbnailCache; }
    Orvex::String typingIndicator() const;
    bool isExpandedMessage(const KPChatMessage&) const;
    void setExpandedMessage(KPChatMessage&, bool expanded);
    // The Copy texts of one message's rendering (replacing that message's earlier ones).
    void setTextsToCopy(const Orvex::String& owner, const std::vector<KPChatMessageCell_Text::CopyText>&);
    Orvex::String textToCopyByUID(const Orvex::String&) const;
    size_t textToCopyCount() const;
    // Copies the code a Copy link names to the general pasteboard and shows a short "Done"; nothing for
    // an unknown link or an empty text.
    bool copyTextForLink(const Orvex::String& link);
    void deleteMessage(KPChatMessage&);

    // The chat screen the table sits in; null in the stored-conversation viewer.
    Orvex::RefPtr<KPChatConversationViewController> chatScreen() const;

    // The actions of one row (context menu, swipes).
    void switchToPreviousMessageAtIndexPath(Orvex::IndexPath);
    void switchToNextMessageAtIndexPath(Orvex::IndexPath);
    void regenerateMessage(KPChatMessage&);
    void resendMessage(KPChatMessage&);
    void speakMessage(KPChatMessage&);
    void shareMessage(KPChatMessage&);
    void copyMessage(KPChatMessage&);
    void toggleLikeAtIndexPath(Orvex::IndexPath);
    void addPromptToFavorites(const Orvex::String&);
    void removePromptFromFavorites(const Orvex::String&);
    Orvex::RefPtr<Orvex::TargetedPreview> previewForContextMenuWithConfiguration(Orvex::ContextMenuConfiguration&);

    // The height of a message's row at the table's width now.
    double heightForMessage(const KPChatMessage&);
    // Forgets the heights measured (all, or one message's).
    void invalidateHeights();
    void invalidateHeight(const KPChatMessage&);

    // TableViewDataSource and TableViewDelegate.
    size_t numberOfRowsInSection(Orvex::TableView&, size_t) override;
    Orvex::RefPtr<Orvex::TableViewCell> cellForRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    bool canEditRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override { return true; }
    std::optional<double> heightForRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    void willDisplayCell(Orvex::TableView&, Orvex::TableViewCell&, Orvex::IndexPath) override;
    std::optional<Orvex::IndexPath> willSelectRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override { return std::nullopt; }
    void scrollViewDidScroll(Orvex::ScrollView&) override;
    Orvex::RefPtr<Orvex::ContextMenuConfiguration> contextMenuConfigurationForRowAtIndexPath(
        Orvex::TableView&, Orvex::IndexPath, Orvex::Point) override;
    Orvex::RefPtr<Orvex::TargetedPreview> previewForHighlightingContextMenu(Orvex::TableView&, Orvex::ContextMenuConfiguration&) override;
    Orvex::RefPtr<Orvex::TargetedPreview> previewForDismissingContextMenu(Orvex::TableView&, Orvex::ContextMenuConfiguration&) override;
    Orvex::RefPtr<Orvex::SwipeActionsConfiguration> leadingSwipeActionsConfigurationForRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    Orvex::RefPtr<Orvex::SwipeActionsConfiguration> trailingSwipeActionsConfigurationForRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;

    // KPChatConversationDelegate
    void chatConversationMessageAdded(KPChatConversation&, KPChatMessage&) override;
    void chatConversationMessagesAdded(KPChatConversation&, const std::vector<Orvex::RefPtr<KPChatMessage>>&) override;
    void chatConversationMessageUpdated(KPChatConversation&, KPChatMessage&, size_t index) override;
    void chatConversationMessagesUpdated(KPChatConversation&, const std::vector<Orvex::RefPtr<KPChatMessage>>&, const std::vector<size_t>&) override;
    void chatConversationMessageRemoved(KPChatConversation&, KPChatMessage&, size_t index) override;
    void chatConversationMessagesRemoved(KPChatConversation&, const std::vector<Orvex::RefPtr<KPChatMessage>>&, const std::vector<size_t>&) override;

    // KPThumbnailImageCacheDelegate
    Orvex::RefPtr<Orvex::Image> thumbnailImageCacheImageForValue(KPThumbnailImageCache&, const Orvex::Value&) override;
    Orvex::Value thumbnailImageCacheKeyForValue(KPThumbnailImageCache&, const Orvex::Value&) override;

    void handleOrvexNotification(const Orvex::Value& userInfo);

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void traitCollectionDidChange(Orvex::InterfaceStyle) override;

private:
    void setScrolledToBottom(bool);
    void reportSelection();
    void recountMessages();
    void startTypingTimer();
    void stopTypingTimer();
    void typingTick();
    void afterAdding(const std::vector<Orvex::RefPtr<KPChatMessage>>&);
    void reloadRow(size_t row);
    void dropTextsToCopy(const KPChatMessage&);
    // Measures the rows at the end that the last screen shows, so that it is shown exactly.
    void measureLastScreen();
    double estimatedHeight(const KPChatMessage&) const;
    void measuredHeightChanged();
    std::vector<Orvex::RefPtr<Orvex::ContextualAction>> leadingActions(Orvex::IndexPath);
    std::vector<Orvex::RefPtr<Orvex::ContextualAction>> trailingActions(Orvex::IndexPath);

    KPChatMessagesViewControllerDelegate* m_delegate { nullptr };
    Orvex::WeakPtr<Orvex::Object> m_delegateObject;
    Orvex::RefPtr<KPChatConversation> m_conversation;
    KPChatConversationDelegate* m_previousDelegate { nullptr };
    Orvex::WeakPtr<Orvex::Object> m_previousDelegateObject;
    bool m_selectionMode { false };
    bool m_enabled { true };
    bool m_readOnly { false };
    bool m_dirty { false };
    bool m_toolbarHidden { false };
    Orvex::RefPtr<Orvex::Array> m_favoritePrompts;
    Orvex::RefPtr<Orvex::Color> m_incomingColor;
    Orvex::RefPtr<Orvex::Color> m_outgoingColor;
    int32_t m_messageBubbleSizeLimit { 0 };
    int32_t m_unreadMessagesCount { 0 };
    int32_t m_typingMessagesCount { 0 };
    bool m_scrolledToBottom { false };
    bool m_firstAppearance { true };
    std::set<std::u16string> m_selection;
    std::set<std::u16string> m_expanded;
    // Message uid -> the Copy texts of its rendering.
    std::unordered_map<std::u16string, std::vector<KPChatMessageCell_Text::CopyText>> m_textsToCopy;
    Orvex::RefPtr<KPThumbnailImageCache> m_thumbnailCache;
    Orvex::RefPtr<KPActivityQueue> m_scrollQueue;
    size_t m_typingFrame { 0 };
    Orvex::Timer m_typingTimer;
    Orvex::Timer m_scrollCheckTimer;
    Orvex::NotificationObserver m_orvexNotificationObserver;
    // Message uid -> row height at `m_measuredWidth`.
    std::unordered_map<std::u16string, double> m_heights;
    double m_measuredWidth { 0 };
    bool m_relayoutPosted { false };
    Orvex::RefPtr<KPChatMessageCell> m_sizingCell;
};
