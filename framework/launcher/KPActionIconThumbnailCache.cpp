/*
 * Serves icon thumbnails from a list ordered by last use and makes the missing ones later on the
 * main loop. A lookup asks the delegate for the current icon; a hit moves to the front, a miss
 * joins the queue and gets the placeholder. One posted task at a time draws the front of the
 * queue, stores the result, tells the delegate and posts the next.
 */
#include "launcher/KPActionIconThumbnailCache.h"

#include "image/Image.h"
#include "launcher/KPActionIconView.h"
#include "loop/RunLoop.h"
#include "model/KPActionIcon.h"
#include "runtime/ClassBuilder.h"
#include "utilities/UIImageExtended.h"
#include <algorithm>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPActionIconThumbnailCache)

KPActionIconThumbnailCache::KPActionIconThumbnailCache() = default;
KPActionIconThumbnailCache::~KPActionIconThumbnailCache() = default;

bool KPActionIconThumbnailCache::sameData(const Value& a, const Value& b)
{
    // A text never equals a number or an object: both sides must be strings here, and below both
    // must hold the same object.
    if (a.isString() || b.isString())
        return a.isString() && b.isString() && a.string() == b.string();
    if (a.object() || b.object())
        return a.object() == b.object();
    return a == b;
}

bool KPActionIconThumbnailCache::sameLook(const KPActionIcon& a, const KPActionIcon& b)
{
    if (&a == &b)
        return true;
    auto sameColor = [](const RefPtr<Color>& x, const RefPtr<Color>& y) { return x ? y && x->isEqual(*y) : !y; };
    return a.classInfo().name() == b.classInfo().name() && a.fileName() == b.fileName() && a.type() == b.type()
        && sameColor(a.foregroundColor(), b.foregroundColor()) && sameColor(a.backgroundColor(), b.backgroundColor());
}

std::list<KPActionIconThumbnailCache::Entry>::iterator KPActionIconThumbnailCache::find(
    const Value& data, const KPActionIcon* icon, InterfaceStyle style)
{
    return std::find_if(m_entries.begin(), m_entries.end(),
        [&](const Entry& entry) { return entry.style == style && sameLook(*entry.icon, *icon) && sameData(entry.data, data); });
}

RefPtr<Image> KPActionIconThumbnailCache::thumbnailForData(const Value& data)
{
    RefPtr<KPActionIcon> icon = m_delegate ? m_delegate->actionIconForData(*this, data) : nullptr;
    if (!icon)
        return nullptr;
    auto found = find(data, icon.get(), Appearance::currentInterfaceStyle());
    if (found != m_entries.end()) {
        // Splicing moves the node without copying it, so the entry just found is now the front
        // one.
        m_entries.splice(m_entries.begin(), m_entries, found);
        return m_entries.front().thumbnail;
    }
    queue(data);
    if (!m_placeholder)
        m_placeholder = UIImageExtended::imageWithColor(*Color::create(0, 0, 0, 0), { thumbnailSide, thumbnailSide });
    return m_placeholder;
}

void KPActionIconThumbnailCache::clearThumbnailForData(const Value& data)
{
    // Entries go for both appearances and for whatever icon they showed. The queue is untouched,
    // so a thumbnail already waiting is still made.
    m_entries.remove_if([&](const Entry& entry) { return sameData(entry.data, data); });
}

void KPActionIconThumbnailCache::clearCache()
{
    m_entries.clear();
}

void KPActionIconThumbnailCache::queue(const Value& data)
{
    m_queue.push_back(data);
    // A size of one means no task is pending. With more, the running chain reaches the new item by
    // itself.
    if (m_queue.size() == 1)
        dispatchNext();
}

void KPActionIconThumbnailCache::dispatchNext()
{
    // The task holds a reference, so the cache outlives its owner's release until the task has
    // run.
    RefPtr<KPActionIconThumbnailCache> self(this);
    Value data = m_queue.front();
    RunLoop::main().post([self, data] { self->makeThumbnail(data); });
}

void KPActionIconThumbnailCache::makeThumbnail(const Value& data)
{
    // The icon is asked for again because it may have changed since the request was queued.
    RefPtr<KPActionIcon> icon = m_delegate ? m_delegate->actionIconForData(*this, data) : nullptr;
    if (icon) {
        if (!m_iconView)
            m_iconView = make<KPActionIconView>(Rect { { -100, -100 }, { thumbnailSide, thumbnailSide } });
        InterfaceStyle style = Appearance::currentInterfaceStyle();
        m_iconView->setActionIcon(icon);
        bool glyph = icon->type() == KPActionIconTypeGlyph;
        // Scale and tint must follow setActionIcon, whose reset() puts the scale back to 1 and
        // takes the colour from the icon.
        m_iconView->setImageScale(glyph ? 1.67 : 1);
        if (glyph && !icon->foregroundColor())
            m_iconView->setForegroundColor(style == InterfaceStyle::Dark ? Color::create(1, 1, 1, 1) : Color::create(0, 0, 0, 1));
        m_iconView->setNeedsLayout();
        m_iconView->setNeedsDisplay();
        RefPtr<Image> thumbnail = m_iconView->snapshot();
        ++m_drawCount;
        auto stale = find(data, icon.get(), style);
        if (stale != m_entries.end())
            m_entries.erase(stale);
        m_entries.push_front({ data, icon, style, thumbnail });
        if (m_entries.size() > cacheLimit)
            m_entries.pop_back();
        // The entry is stored before the news goes out, so a delegate that asks again at once can
        // hit it. The item is still queued here, so a request made inside the call starts no
        // second chain.
        if (m_delegate)
            m_delegate->thumbnailAvailable(*this, thumbnail, data);
    }
    // Repeated requests are answered by one drawing: with A, B, A queued, making A leaves only B.
    // This also runs when there was no icon, or the queue would stall.
    std::erase_if(m_queue, [&](const Value& queued) { return sameData(queued, data); });
    if (!m_queue.empty())
        dispatchNext();
}
