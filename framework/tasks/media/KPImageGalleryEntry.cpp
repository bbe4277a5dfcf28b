/*
 * Holds one gallery item and asks the gallery for its thumbnail at most once, on the first read
 * that finds none.
 */
#include "tasks/media/KPImageGalleryEntry.h"

#include "image/Image.h"
#include "runtime/ClassBuilder.h"
#include "tasks/media/KPImageGalleryController.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPImageGalleryEntry)

KPImageGalleryEntry::KPImageGalleryEntry() = default;
KPImageGalleryEntry::~KPImageGalleryEntry() = default;

RefPtr<KPImageGalleryEntry> KPImageGalleryEntry::entryWithController(
    KPImageGalleryController* controller, Value value, RefPtr<Image> thumbnail, RefPtr<Dictionary> metadata)
{
    auto entry = make<KPImageGalleryEntry>();
    entry->m_controller = controller;
    entry->m_value = std::move(value);
    entry->m_metadata = std::move(metadata);
    // Must be read before the next line moves `thumbnail` away.
    entry->m_thumbnailRequested = thumbnail != nullptr;
    entry->m_thumbnail = std::move(thumbnail);
    return entry;
}

RefPtr<Image> KPImageGalleryEntry::thumbnail()
{
    if (!m_thumbnail && !m_thumbnailRequested) {
        // Set before asking, so redrawing the row doesn't queue the entry twice.
        m_thumbnailRequested = true;
        if (auto controller = m_controller.strongRef())
            controller->takeThumbnail(RefPtr<KPImageGalleryEntry>(this));
    }
    return m_thumbnail;
}

void KPImageGalleryEntry::setThumbnail(RefPtr<Image> thumbnail)
{
    m_thumbnail = std::move(thumbnail);
    // Once true, the flag stays true: setting a null thumbnail doesn't cause a new request.
    m_thumbnailRequested = m_thumbnailRequested || m_thumbnail;
}
