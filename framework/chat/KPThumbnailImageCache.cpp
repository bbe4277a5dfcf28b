/*
 * Keeps small versions of pictures in a bounded list, ordered from least to most recently used.
 * The delegate supplies both the key and the full picture for a value; a hit moves its entry to
 * the back, and a miss scales the picture and drops entries from the front. Lookup and key listing
 * share one lock.
 */
#include "chat/KPThumbnailImageCache.h"

#include "chat/KPChatMessage.h"
#include "runtime/ClassBuilder.h"
#include "utilities/UIImageExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPThumbnailImageCache)

RefPtr<Image> KPThumbnailImageCacheDelegate::pictureOfMessage(const Value& value)
{
    auto* message = value.as<KPChatMessage>();
    RefPtr<KPImageValueHolder> holder = message ? message->image() : nullptr;
    if (!holder)
        return nullptr;
    RefPtr<Image> full = holder->image();
    // The local reference keeps the picture alive for scaling while the holder lets go of its
    // cached one.
    holder->clearCachedImage();
    return full;
}

Value KPThumbnailImageCacheDelegate::keyOfMessage(const Value& value)
{
    auto* message = value.as<KPChatMessage>();
    return message ? Value(message->uid()) : Value();
}

KPThumbnailImageCacheDelegate* KPThumbnailImageCache::delegate() const
{
    if (!m_delegate || m_delegateObject.isNull())
        return nullptr;
    return m_delegate;
}

void KPThumbnailImageCache::setDelegate(KPThumbnailImageCacheDelegate* delegate)
{
    m_delegate = delegate;
    m_delegateObject = dynamic_cast<Object*>(delegate);
    // A delegate that is not also an Object is refused, leaving the cache without one.
    if (delegate && m_delegateObject.isNull())
        m_delegate = nullptr;
}

RefPtr<Image> KPThumbnailImageCache::imageForKey(const Value& value)
{
    auto* source = delegate();
    return source ? source->thumbnailImageCacheImageForValue(*this, value) : nullptr;
}

RefPtr<Image> KPThumbnailImageCache::thumbnailForValue(const Value& value)
{
    std::lock_guard lock(m_lock);
    auto* source = delegate();
    if (!source)
        return nullptr;
    Value key = source->thumbnailImageCacheKeyForValue(*this, value);
    if (key) {
        for (auto entry = m_entries.begin(); entry != m_entries.end(); ++entry) {
            if (entry->key == key) {
                Entry used = std::move(*entry);
                m_entries.erase(entry);
                m_entries.push_back(std::move(used));
                return m_entries.back().thumbnail;
            }
        }
    }
    // A value without a key still gets a thumbnail, but it is made anew on each request because
    // nothing can find it again.
    RefPtr<Image> full = imageForKey(value);
    RefPtr<Image> thumbnail = full ? UIImageExtended::resizeImageToFitSize(full, { m_dimension, m_dimension }, 1.0) : nullptr;
    if (!thumbnail || !key)
        return thumbnail;
    m_entries.push_back({ key, thumbnail });
    // With size 2 and entries A, B, a hit on A gives B, A; adding C then drops B. A negative size
    // counts as 0, so even the new entry goes, though the caller still receives its thumbnail.
    while (m_entries.size() > static_cast<size_t>(std::max(0, m_cacheSize)))
        m_entries.erase(m_entries.begin());
    return thumbnail;
}

std::vector<Value> KPThumbnailImageCache::keys() const
{
    std::lock_guard lock(m_lock);
    std::vector<Value> keys;
    for (const auto& entry : m_entries)
        keys.push_back(entry.key);
    return keys;
}
