#pragma once

#include "image/Image.h"
#include "runtime/WeakPtr.h"
#include <mutex>
#include <vector>

class KPThumbnailImageCache;

// Where a thumbnail cache gets the key a value's thumbnail is kept under and the value's full picture.
class KPThumbnailImageCacheDelegate {
public:
    virtual ~KPThumbnailImageCacheDelegate() = default;
    virtual Orvex::RefPtr<Orvex::Image> thumbnailImageCacheImageForValue(KPThumbnailImageCache&, const Orvex::Value&) = 0;
    // A key compared by equality (a message's uid); nil when the value has none.
    virtual Orvex::Value thumbnailImageCacheKeyForValue(KPThumbnailImageCache&, const Orvex::Value&) = 0;

    // The answers for chat messages, which the message table and the drafts strip give: the message's
    // picture (its holder then lets its own copy go: only the thumbnail stays in memory) and its uid.
    static Orvex::RefPtr<Orvex::Image> pictureOfMessage(const Orvex::Value&);
    static Orvex::Value keyOfMessage(const Orvex::Value&);
};

// Small copies of pictures, so that rows scrolled back into view are not scaled again: at most
// `cacheSize` thumbnails, the least recently used going first, each fitting a square of `dimension`
// points at scale 1 (smaller pictures are kept at their own size). One request at a time: the lock is
// held for the delegate's answers and the scaling too. A value without a key is scaled on every request
// and not kept. The delegate is held weakly.
class KPThumbnailImageCache final : public Orvex::Object {
    ORVEX_OBJECT(KPThumbnailImageCache, Orvex::Object)
public:
    KPThumbnailImageCache() = default;

    int32_t cacheSize() const { return m_cacheSize; }
    void setCacheSize(int32_t size) { m_cacheSize = size; }
    double dimension() const { return m_dimension; }
    void setDimension(double dimension) { m_dimension = dimension; }
    KPThumbnailImageCacheDelegate* delegate() const;
    void setDelegate(KPThumbnailImageCacheDelegate*);

    // Null when the value has no picture (asked again next time).
    Orvex::RefPtr<Orvex::Image> thumbnailForValue(const Orvex::Value&);
    // The full picture, from the delegate.
    Orvex::RefPtr<Orvex::Image> imageForKey(const Orvex::Value&);
    // The keys kept, least recently used first.
    std::vector<Orvex::Value> keys() const;

private:
    struct Entry {
        Orvex::Value key;
        Orvex::RefPtr<Orvex::Image> thumbnail;
    };
    mutable std::recursive_mutex m_lock;
    // Least recently used first.
    std::vector<Entry> m_entries;
    int32_t m_cacheSize { 16 };
    double m_dimension { 320 };
    KPThumbnailImageCacheDelegate* m_delegate { nullptr };
    Orvex::WeakPtr<Orvex::Object> m_delegateObject;
};
