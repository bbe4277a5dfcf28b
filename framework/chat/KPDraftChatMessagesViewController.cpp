/*
 * Shows the messages of a draft conversation as a row of tiles and keeps that row in step with the
 * conversation. It puts itself in as the conversation's delegate and remembers the delegate it
 * found, so a change goes first to that earlier delegate and then, if the view is loaded, to the
 * matching rows. Tiles call back into it for thumbnails and for removal; a removal goes to the
 * conversation, and the row is deleted when the conversation reports it.
 */
#include "chat/KPDraftChatMessagesViewController.h"

#include "chat/KPDraftChatMessageCell.h"
#include "engine/KPUtilityStoryboard.h"
#include "runtime/ClassBuilder.h"
#include "ui/CollectionView.h"
#include "ui/CollectionViewFlowLayout.h"
#include "utilities/KPImageValueHolder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDraftChatMessagesViewController)

namespace {

constexpr const char* draftsScreenIdentifier = "draftChatMessagesViewController";

} // namespace

RefPtr<KPDraftChatMessagesViewController> KPDraftChatMessagesViewController::newInstance()
{
    RefPtr<Storyboard> storyboard = Storyboard::named("Utility");
    // The factory is registered on first use, and the check keeps later calls from registering it
    // again.
    if (!storyboard->hasScreen(draftsScreenIdentifier))
        storyboard->registerScreen(draftsScreenIdentifier, [] { return make<KPDraftChatMessagesViewController>(); });
    RefPtr<ViewController> screen = storyboard->instantiateViewControllerWithIdentifier(draftsScreenIdentifier);
    // The unchecked cast relies on this identifier being registered with the factory above, which
    // makes this very class.
    return RefPtr<KPDraftChatMessagesViewController>(static_cast<KPDraftChatMessagesViewController*>(screen.get()));
}

KPDraftChatMessagesViewController::KPDraftChatMessagesViewController() = default;

KPDraftChatMessagesViewController::~KPDraftChatMessagesViewController() = default;

void KPDraftChatMessagesViewController::loadView()
{
    auto layout = make<CollectionViewFlowLayout>();
    layout->setScrollDirection(CollectionViewFlowLayout::ScrollDirection::Horizontal);
    layout->setItemSize({ tileSide, tileSide });
    layout->setMinimumInteritemSpacing(4);
    layout->setMinimumLineSpacing(4);
    m_collectionView = make<CollectionView>(Rect { {}, { 320, tileSide } }, layout);
    m_collectionView->setBackgroundColor(Color::create(0, 0, 0, 0));
    m_collectionView->setAccessibilityIdentifier("drafts");
    m_collectionView->registerCell(cellIdentifier, [] { return make<KPDraftChatMessageCell>(); });
    m_collectionView->setDataSource(this);
    m_collectionView->setDelegate(this);
    // Created with the view, not in the constructor. thumbnailImageCache() dereferences this
    // pointer, so it may be called only after the view has loaded; tiles meet that rule because
    // the collection view asks for them.
    m_thumbnailCache = make<KPThumbnailImageCache>();
    m_thumbnailCache->setDelegate(this);
    m_thumbnailCache->setDimension(tileSide);
    setView(m_collectionView);
}

CollectionView& KPDraftChatMessagesViewController::collectionView()
{
    // Called for its side effect: it loads the view if need be, and loadView() fills
    // m_collectionView.
    view();
    return *m_collectionView;
}

KPChatConversationDelegate* KPDraftChatMessagesViewController::previousDelegate() const
{
    // The raw pointer is used only while the weak reference beside it still finds the object
    // alive. A delegate that is not an Object leaves that reference null and so counts as absent.
    return m_previousDelegate && !m_previousDelegateObject.isNull() ? m_previousDelegate : nullptr;
}

void KPDraftChatMessagesViewController::setChatConversation(RefPtr<KPChatConversation> conversation)
{
    // Cleared before the delegate is read below. If the same conversation is set again, the strip
    // would otherwise find itself as the previous delegate and pass changes to itself without end.
    if (m_conversation)
        m_conversation->setDelegate(nullptr);
    m_conversation = std::move(conversation);
    // Whoever should go on hearing of changes must already be the conversation's delegate at this
    // point, because it is replaced just below.
    m_previousDelegate = m_conversation ? m_conversation->delegate() : nullptr;
    m_previousDelegateObject = dynamic_cast<Object*>(m_previousDelegate);
    if (m_conversation)
        m_conversation->setDelegate(this);
}

KPDraftChatMessagesViewControllerDelegate* KPDraftChatMessagesViewController::draftChatMessagesViewControllerDelegate() const
{
    return m_delegate && !m_delegateObject.isNull() ? m_delegate : nullptr;
}

void KPDraftChatMessagesViewController::setDraftChatMessagesViewControllerDelegate(KPDraftChatMessagesViewControllerDelegate* delegate)
{
    m_delegate = delegate;
    m_delegateObject = dynamic_cast<Object*>(delegate);
}

void KPDraftChatMessagesViewController::removeMessage(KPChatMessage& message)
{
    // The caller's reference may come from a tile that lets go of the message during the removal,
    // so one is held here until the call returns.
    RefPtr<KPChatMessage> kept(&message);
    if (m_conversation)
        m_conversation->removeMessage(*kept);
}

size_t KPDraftChatMessagesViewController::numberOfItemsInSection(CollectionView&, size_t)
{
    // No copy of the messages is kept, so a row number is also the message's index in the
    // conversation.
    return m_conversation ? m_conversation->count() : 0;
}

RefPtr<CollectionViewCell> KPDraftChatMessagesViewController::cellForItemAtIndexPath(CollectionView& collection, IndexPath path)
{
    RefPtr<CollectionViewCell> dequeued = collection.dequeueReusableCellWithReuseIdentifier(cellIdentifier, path);
    if (auto* tile = dynamic_cast<KPDraftChatMessageCell*>(dequeued.get())) {
        // The host goes first, since setMessage() takes the thumbnail from the host's cache.
        tile->setHost(this);
        tile->setMessage(m_conversation ? m_conversation->messageAtIndex(path.row) : nullptr);
    }
    return dequeued;
}

std::optional<Size> KPDraftChatMessagesViewController::sizeForItemAtIndexPath(CollectionView&, CollectionViewLayout&, IndexPath)
{
    return Size { tileSide, tileSide };
}

void KPDraftChatMessagesViewController::didSelectItemAtIndexPath(CollectionView&, IndexPath path)
{
    // Held by a strong reference so that the message outlives the callback even if the delegate
    // takes the draft out.
    RefPtr<KPChatMessage> message = m_conversation ? m_conversation->messageAtIndex(path.row) : nullptr;
    if (auto* told = draftChatMessagesViewControllerDelegate(); told && message)
        told->draftChatMessagesViewControllerChatMessageSelected(*this, *message);
}

void KPDraftChatMessagesViewController::chatConversationMessageAdded(KPChatConversation& conversation, KPChatMessage& message)
{
    // The previous delegate may drop its last reference to the strip while it is being told; this
    // keeps the members below valid. The other change handlers do the same.
    RefPtr<KPDraftChatMessagesViewController> protect(this);
    if (auto* previous = previousDelegate())
        previous->chatConversationMessageAdded(conversation, message);
    // Counts on the message having been appended already: with three drafts after the addition,
    // the new row is 2.
    if (isViewLoaded())
        m_collectionView->insertItemsAtIndexPaths({ { 0, conversation.count() - 1 } });
}

void KPDraftChatMessagesViewController::chatConversationMessagesAdded(KPChatConversation& conversation, const std::vector<RefPtr<KPChatMessage>>& messages)
{
    RefPtr<KPDraftChatMessagesViewController> protect(this);
    if (auto* previous = previousDelegate())
        previous->chatConversationMessagesAdded(conversation, messages);
    if (!isViewLoaded())
        return;
    // The new messages are taken to be the last ones: a count of 5 with 2 added gives rows 3 and
    // 4. The min keeps the unsigned subtraction from wrapping if more messages are reported than
    // the conversation now holds; the rows then start at 0.
    size_t first = conversation.count() - std::min(conversation.count(), messages.size());
    std::vector<IndexPath> items;
    for (size_t index = first; index < conversation.count(); ++index)
        items.push_back({ 0, index });
    if (!items.empty())
        m_collectionView->insertItemsAtIndexPaths(items);
}

// Drafts are added and removed, not changed in place; a change is still passed on and its tile drawn again.
void KPDraftChatMessagesViewController::chatConversationMessageUpdated(KPChatConversation& conversation, KPChatMessage& message, size_t index)
{
    RefPtr<KPDraftChatMessagesViewController> protect(this);
    if (auto* previous = previousDelegate())
        previous->chatConversationMessageUpdated(conversation, message, index);
    if (isViewLoaded())
        m_collectionView->reloadItemsAtIndexPaths({ { 0, index } });
}

void KPDraftChatMessagesViewController::chatConversationMessagesUpdated(
    KPChatConversation& conversation, const std::vector<RefPtr<KPChatMessage>>& messages, const std::vector<size_t>& indices)
{
    RefPtr<KPDraftChatMessagesViewController> protect(this);
    if (auto* previous = previousDelegate())
        previous->chatConversationMessagesUpdated(conversation, messages, indices);
    std::vector<IndexPath> items;
    for (size_t index : indices)
        items.push_back({ 0, index });
    if (isViewLoaded() && !items.empty())
        m_collectionView->reloadItemsAtIndexPaths(items);
}

void KPDraftChatMessagesViewController::chatConversationMessageRemoved(KPChatConversation& conversation, KPChatMessage& message, size_t index)
{
    RefPtr<KPDraftChatMessagesViewController> protect(this);
    if (auto* previous = previousDelegate())
        previous->chatConversationMessageRemoved(conversation, message, index);
    if (isViewLoaded())
        m_collectionView->deleteItemsAtIndexPaths({ { 0, index } });
}

void KPDraftChatMessagesViewController::chatConversationMessagesRemoved(
    KPChatConversation& conversation, const std::vector<RefPtr<KPChatMessage>>& messages, const std::vector<size_t>& indices)
{
    RefPtr<KPDraftChatMessagesViewController> protect(this);
    if (auto* previous = previousDelegate())
        previous->chatConversationMessagesRemoved(conversation, messages, indices);
    // All rows go in one call, so their numbers refer to the same layout. Deleting row 1 and then
    // row 3 separately would hit the tile that began as row 4.
    std::vector<IndexPath> items;
    for (size_t index : indices)
        items.push_back({ 0, index });
    if (isViewLoaded() && !items.empty())
        m_collectionView->deleteItemsAtIndexPaths(items);
}

RefPtr<Image> KPDraftChatMessagesViewController::thumbnailImageCacheImageForValue(KPThumbnailImageCache&, const Value& value)
{
    // The value is the message that the tile wrapped when it asked the cache for a thumbnail.
    return pictureOfMessage(value);
}

Value KPDraftChatMessagesViewController::thumbnailImageCacheKeyForValue(KPThumbnailImageCache&, const Value& value)
{
    return keyOfMessage(value);
}
