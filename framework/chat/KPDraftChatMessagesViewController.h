#pragma once

#include "chat/KPChatConversation.h"
#include "chat/KPDraftChatMessagesViewControllerDelegate.h"
#include "chat/KPThumbnailImageCache.h"
#include "ui/CollectionViewDataSource.h"
#include "ui/CollectionViewDelegate.h"
#include "ui/ViewController.h"

namespace Orvex {
class CollectionView;
}

// The drafts strip of the chat screen: one 100 × 100 tile a message of the draft conversation, in a row
// that scrolls sideways. A tile shows the draft's picture, its text, or both; its remove button takes the
// draft out, and a tap on it hands the draft to the delegate. It stands between the draft conversation
// and its previous delegate (the chat screen), passing every change on before it updates its tiles.
class KPDraftChatMessagesViewController final : public Orvex::ViewController
    , public Orvex::CollectionViewDataSource
    , public Orvex::CollectionViewDelegate
    , public KPChatConversationDelegate
    , public KPThumbnailImageCacheDelegate {
    ORVEX_OBJECT(KPDraftChatMessagesViewController, Orvex::ViewController)
public:
    static constexpr const char* cellIdentifier = "draftChatMessageCell";
    static constexpr double tileSide = 100;
    static Orvex::RefPtr<KPDraftChatMessagesViewController> newInstance();

    KPDraftChatMessagesViewController();
    ~KPDraftChatMessagesViewController() override;

    const Orvex::RefPtr<KPChatConversation>& chatConversation() const { return m_conversation; }
    // Becomes the conversation's delegate; the one shown before is left with none. The tiles are not
    // reloaded here: the strip is given its conversation before it is first shown.
    void setChatConversation(Orvex::RefPtr<KPChatConversation>);
    KPDraftChatMessagesViewControllerDelegate* draftChatMessagesViewControllerDelegate() const;
    void setDraftChatMessagesViewControllerDelegate(KPDraftChatMessagesViewControllerDelegate*);
    void removeMessage(KPChatMessage&);
    KPThumbnailImageCache& thumbnailImageCache() { return *m_thumbnailCache; }
    Orvex::CollectionView& collectionView();

    size_t numberOfItemsInSection(Orvex::CollectionView&, size_t) override;
    Orvex::RefPtr<Orvex::CollectionViewCell> cellForItemAtIndexPath(Orvex::CollectionView&, Orvex::IndexPath) override;
    std::optional<Orvex::Size> sizeForItemAtIndexPath(Orvex::CollectionView&, Orvex::CollectionViewLayout&, Orvex::IndexPath) override;
    void didSelectItemAtIndexPath(Orvex::CollectionView&, Orvex::IndexPath) override;

    void chatConversationMessageAdded(KPChatConversation&, KPChatMessage&) override;
    void chatConversationMessagesAdded(KPChatConversation&, const std::vector<Orvex::RefPtr<KPChatMessage>>&) override;
    void chatConversationMessageUpdated(KPChatConversation&, KPChatMessage&, size_t index) override;
    void chatConversationMessagesUpdated(KPChatConversation&, const std::vector<Orvex::RefPtr<KPChatMessage>>&, const std::vector<size_t>&) override;
    void chatConversationMessageRemoved(KPChatConversation&, KPChatMessage&, size_t index) override;
    void chatConversationMessagesRemoved(KPChatConversation&, const std::vector<Orvex::RefPtr<KPChatMessage>>&, const std::vector<size_t>&) override;

    Orvex::RefPtr<Orvex::Image> thumbnailImageCacheImageForValue(KPThumbnailImageCache&, const Orvex::Value&) override;
    Orvex::Value thumbnailImageCacheKeyForValue(KPThumbnailImageCache&, const Orvex::Value&) override;

protected:
    void loadView() override;

private:
    KPChatConversationDelegate* previousDelegate() const;

    Orvex::RefPtr<KPChatConversation> m_conversation;
    KPChatConversationDelegate* m_previousDelegate { nullptr };
    Orvex::WeakPtr<Orvex::Object> m_previousDelegateObject;
    KPDraftChatMessagesViewControllerDelegate* m_delegate { nullptr };
    Orvex::WeakPtr<Orvex::Object> m_delegateObject;
    Orvex::RefPtr<KPThumbnailImageCache> m_thumbnailCache;
    Orvex::RefPtr<Orvex::CollectionView> m_collectionView;
};
