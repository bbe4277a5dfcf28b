#pragma once

#include "runtime/Object.h"
#include "runtime/Value.h"
#include "ui/Appearance.h"
#include <deque>
#include <list>

namespace Orvex {
class Image;
}

class KPActionIcon;
class KPActionIconThumbnailCache;
class KPActionIconView;

// What a thumbnail cache asks of its owner: the icon of a data object, and the news of a finished
// thumbnail.
class KPActionIconThumbnailCacheDelegate {
public:
    virtual ~KPActionIconThumbnailCacheDelegate() = default;
    virtual Orvex::RefPtr<KPActionIcon> actionIconForData(KPActionIconThumbnailCache&, const Orvex::Value& data) = 0;
    virtual void thumbnailAvailable(KPActionIconThumbnailCache&, const Orvex::RefPtr<Orvex::Image>&, const Orvex::Value& data) = 0;
};

// Icons as small images for table rows: one off-screen 36-point icon view draws them, one per turn of
// the main loop, and a miss answers a clear placeholder at once. Thumbnails are kept per data object (the
// object itself, a text by its characters, a number by its value) with the icon it showed and the
// appearance, at most `cacheLimit` of them, the least recently used going first: a data object whose
// icon now draws differently misses; a copy of the same icon hits.
// The owner (who is the delegate) lets the cache go with `setDelegate(nullptr)`. Main thread only.
class KPActionIconThumbnailCache final : public Orvex::Object {
    ORVEX_OBJECT(KPActionIconThumbnailCache, Orvex::Object)
public:
    static constexpr size_t cacheLimit = 64;
    static constexpr double thumbnailSide = 36;

    KPActionIconThumbnailCache();
    ~KPActionIconThumbnailCache() override;

    KPActionIconThumbnailCacheDelegate* delegate() const { return m_delegate; }
    void setDelegate(KPActionIconThumbnailCacheDelegate* delegate) { m_delegate = delegate; }

    // The thumbnail, the placeholder while it is made, or null when the data has no icon.
    Orvex::RefPtr<Orvex::Image> thumbnailForData(const Orvex::Value& data);
    void clearThumbnailForData(const Orvex::Value& data);
    // The clear image that misses answer.
    const Orvex::RefPtr<Orvex::Image>& placeholder() const { return m_placeholder; }
    void clearCache();

    size_t cachedCount() const { return m_entries.size(); }
    size_t queuedCount() const { return m_queue.size(); }
    // How many thumbnails were drawn (for callers that check the cache).
    size_t drawCount() const { return m_drawCount; }

private:
    struct Entry {
        Orvex::Value data;
        Orvex::RefPtr<KPActionIcon> icon;
        Orvex::InterfaceStyle style;
        Orvex::RefPtr<Orvex::Image> thumbnail;
    };
    static bool sameData(const Orvex::Value&, const Orvex::Value&);
    // Icons that draw alike: the same one, or copies of the same kind, file and colours.
    static bool sameLook(const KPActionIcon&, const KPActionIcon&);
    std::list<Entry>::iterator find(const Orvex::Value& data, const KPActionIcon*, Orvex::InterfaceStyle);
    void queue(const Orvex::Value& data);
    void dispatchNext();
    void makeThumbnail(const Orvex::Value& data);

    KPActionIconThumbnailCacheDelegate* m_delegate { nullptr };
    std::list<Entry> m_entries;
    std::deque<Orvex::Value> m_queue;
    Orvex::RefPtr<KPActionIconView> m_iconView;
    Orvex::RefPtr<Orvex::Image> m_placeholder;
    size_t m_drawCount { 0 };
};
