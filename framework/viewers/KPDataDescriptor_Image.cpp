/*
 * Shows pictures as rows with square thumbnails and brings new or changed pictures back to the
 * client. Subtitles, thumbnails and icons go through imageForData, which keeps the small square
 * and the full size in m_cache, a list ordered from latest to least recent use. Pasted pictures
 * are reported directly, while camera and library pictures pass through reportPicture, which wraps
 * them in a holder. An edit spans two steps: editData stores the value and its index, and
 * photoEditorDidFinish uses them to drop the cached entry and report the result.
 */
#include "viewers/KPDataDescriptor_Image.h"

#include "viewers/KPImageViewController.h"
#include "viewers/KPViewerScreens.h"
#include "image/Image.h"
#include "image/Screen.h"
#include "model/KPPhotoActionIcon.h"
#include "photos/PhotoAsset.h"
#include "runtime/Dictionary.h"
#include "services/KPNavigationController.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"
#include "services/KPBundleImage.h"
#include "tasks/media/KPTask_CropPhoto.h"
#include "ui/AlertAction.h"
#include "ui/AlertController.h"
#include "ui/Pasteboard.h"
#include "ui/SystemColors.h"
#include "utilities/KPImageValueHolder.h"
#include "utilities/UIImageExtended.h"
#include <algorithm>
#include <cmath>
#include <utility>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDataDescriptor_Image)

// A value is known by what it is, never by a hash that two values may share: an image holder by its
// value identifier, a text by its characters, any other object by itself (kept, so that its address is
// not reused while the entry lives).
struct KPDataDescriptor_Image::CacheEntry {
    Value identity;
    // The holder's identifier as it was when the entry was made; comparing it with the current one
    // reveals a holder whose identifier has changed since. Stays empty for values that are not
    // holders.
    String valueID;
    RefPtr<Image> thumbnail;
    Size size;

    bool matches(const Value& value) const
    {
        if (auto* holder = value.as<KPImageValueHolder>()) {
            auto* kept = identity.as<KPImageValueHolder>();
            if (!kept)
                return false;
            String id = holder->valueID().description();
            // The same holder matches while its identifier is unchanged. A different holder
            // matches only with an equal, non-empty identifier and no unsaved changes: if a holder
            // with identifier 7 is cached, a second one with 7 shares its thumbnail unless it is
            // dirty.
            return kept == holder ? id == valueID : (!id.isEmpty() && id == valueID && !holder->dirty());
        }
        if (value.isString())
            return identity.isString() && identity.string() == value.string();
        // The first check keeps two values without an object from matching each other as null
        // pointers.
        return value.object() && identity.object() == value.object();
    }
};

KPDataDescriptor_Image::KPDataDescriptor_Image() = default;
KPDataDescriptor_Image::~KPDataDescriptor_Image() = default;

void KPDataDescriptor_Image::reset()
{
    m_cache.clear();
}

// A hit changes the list: the entry moves to the front, which is what makes the last entry the
// least recently used. The pointer stays valid only until that entry is removed, so it must not be
// kept across calls that may trim or clear the cache.
KPDataDescriptor_Image::CacheEntry* KPDataDescriptor_Image::find(const Value& value)
{
    auto found = std::find_if(m_cache.begin(), m_cache.end(), [&](const CacheEntry& entry) { return entry.matches(value); });
    if (found == m_cache.end())
        return nullptr;
    // Splicing relinks the node without copying the entry or its image.
    m_cache.splice(m_cache.begin(), m_cache, found);
    return &m_cache.front();
}

RefPtr<Image> KPDataDescriptor_Image::imageForData(const Value& value)
{
    if (auto* entry = find(value))
        return entry->thumbnail;
    // A failed decode is not cached, so a value without an image is tried again on each request.
    RefPtr<Image> image = UIImageExtended::imageWithValue(value);
    if (!image)
        return nullptr;
    ++m_decodeCount;
    // The image is cropped to a 1:1 area before scaling, so the thumbnail is square without being
    // stretched.
    RefPtr<Image> square = UIImageExtended::cropImage(*image, KPTask_CropPhoto::pixelAligned(KPTask_CropPhoto::cropRect(image->size(), 1, 1)));
    RefPtr<Image> thumbnail = square ? UIImageExtended::resizeImageToFitSize(square, { thumbnailSide, thumbnailSide }, 0) : nullptr;
    CacheEntry entry;
    entry.identity = value;
    if (auto* holder = value.as<KPImageValueHolder>())
        entry.valueID = holder->valueID().description();
    // May be null when cropping or resizing fails. The entry is still stored, so the full size
    // stays available and the decode is not repeated.
    entry.thumbnail = thumbnail;
    entry.size = image->size();
    // One entry is added per miss, so removing a single one is enough to hold the limit: the 65th
    // entry pushes out the last.
    m_cache.push_front(std::move(entry));
    if (m_cache.size() > thumbnailCacheLimit)
        m_cache.pop_back();
    return thumbnail;
}

String KPDataDescriptor_Image::titleForData(const Value& value)
{
    String name = UIImageExtended::imageNameForValue(value);
    return name.isEmpty() ? String("Image") : name;
}

String KPDataDescriptor_Image::subTitleForData(const Value& value)
{
    // Called for its side effect of filling the cache; the size is then read from the entry.
    // Without an image there is no entry, and the text is "0x0".
    imageForData(value);
    Size size;
    if (auto* entry = find(value))
        size = entry->size;
    return format("%dx%d", { static_cast<int64_t>(size.width), static_cast<int64_t>(size.height) });
}

RefPtr<Image> KPDataDescriptor_Image::thumbnailForData(const Value& value)
{
    if (auto thumbnail = imageForData(value))
        return thumbnail;
    // Built once, on the first value without a thumbnail, and shared by all later ones.
    static RefPtr<Image> warning = [] {
        RefPtr<Image> image = KPBundleImage::named("warning");
        return image ? UIImageExtended::imageWithTintColor(*image, *Color::create(1, 0, 0)) : nullptr;
    }();
    return warning;
}

RefPtr<KPActionIcon> KPDataDescriptor_Image::actionIconForData(const Value& value)
{
    auto icon = make<KPPhotoActionIcon>();
    icon->setIcon(thumbnailForData(value));
    return icon;
}

void KPDataDescriptor_Image::createData(ViewController* parent)
{
    if (!parent)
        return;
    // The choice is made after this method has returned, so the actions hold strong references to
    // the descriptor and the parent. Paste opens no screen and needs only the descriptor.
    RefPtr<KPDataDescriptor_Image> self(this);
    RefPtr<ViewController> host(parent);
    auto sheet = AlertController::create(String(), String(), AlertController::Style::ActionSheet);
    sheet->addAction(AlertAction::create("Cancel", AlertAction::Style::Cancel));
    sheet->addAction(AlertAction::create("Take Photo", AlertAction::Style::Default, [self, host](AlertAction&) { self->takePhoto(host.get()); }));
    sheet->addAction(AlertAction::create("Choose from Photos", AlertAction::Style::Default, [self, host](AlertAction&) { self->choosePhoto(host.get()); }));
    sheet->addAction(AlertAction::create("Paste", AlertAction::Style::Default, [self](AlertAction&) { self->pastePhotos(); }));
    parent->presentViewController(sheet, true);
}

void KPDataDescriptor_Image::takePhoto(ViewController* parent)
{
    KPViewerScreens::showCamera(parent, this);
}

void KPDataDescriptor_Image::choosePhoto(ViewController* parent)
{
    KPViewerScreens::showPhotoPicker(parent, this);
}

void KPDataDescriptor_Image::pastePhotos()
{
    // Each pasted image is reported as a separate new value; an empty pasteboard reports nothing.
    for (const RefPtr<Image>& image : Pasteboard::generalPasteboard()->images())
        reportCreated(Value(image));
}

void KPDataDescriptor_Image::reportPicture(const RefPtr<Image>& picture, const Dictionary* metadata)
{
    auto holder = KPImageValueHolder::holderWithImage(picture);
    if (!holder)
        return;
    // The holder gets its own mutable copy, so later changes to its metadata leave the picker's
    // dictionary alone.
    if (metadata)
        holder->setMetadata(metadata->mutableCopy());
    reportCreated(Value(holder));
}

void KPDataDescriptor_Image::cameraPickerFinished(KPCameraPickerController&, const RefPtr<Image>& picture, const RefPtr<Dictionary>& metadata)
{
    if (picture)
        reportPicture(picture, metadata.get());
}

void KPDataDescriptor_Image::photoPickerFinished(KPPhotoPickerController&, const std::vector<RefPtr<PhotoAsset>>& picked)
{
    for (const auto& asset : picked) {
        RefPtr<Dictionary> metadata;
        if (RefPtr<Image> picture = KPViewerScreens::pickedPicture(*asset, &metadata))
            reportPicture(picture, metadata.get());
    }
}

void KPDataDescriptor_Image::editData(const Value& value, uint64_t index, ViewController* parent)
{
    RefPtr<Image> image = UIImageExtended::imageWithValue(value);
    if (!image || !parent)
        return;
    auto editor = KPPhotoEditorViewController::create(image, this);
    if (!KPNavigationController::presentViewController(editor, RefPtr<ViewController>(parent), true))
        return;
    // Stored only once the editor is actually on screen, so a failed presentation leaves the
    // earlier edit state untouched.
    m_editedValue = value;
    m_editedDataIndex = index;
}

void KPDataDescriptor_Image::photoEditorDidFinish(KPPhotoEditorViewController& editor, const RefPtr<Image>& edited)
{
    Value value = std::exchange(m_editedValue, Value());
    // The cached thumbnail shows the picture before the edit, so it has to go before the client
    // asks for the row again.
    m_cache.remove_if([&](const CacheEntry& entry) { return entry.matches(value); });
    RefPtr<KPDataDescriptor_Image> self(this);
    // Copied because the closure runs later, when another edit may have changed the member. The
    // report waits for the editor to close; a null result closes it without reporting.
    uint64_t index = m_editedDataIndex;
    KPViewerScreens::close(editor, [self, edited, index] {
        if (edited)
            self->reportEdited(Value(edited), index, true);
    });
}

void KPDataDescriptor_Image::photoEditorDidCancel(KPPhotoEditorViewController& editor)
{
    m_editedValue = Value();
    KPViewerScreens::close(editor, {});
}

void KPDataDescriptor_Image::previewData(const Value& value, const String&, ViewController* parent)
{
    auto screen = KPImageViewController::newInstance();
    // Decoded anew at full size, since the cache holds only the small squares.
    screen->setImage(UIImageExtended::imageWithValue(value));
    screen->setTitle(format("View %@", { titleForData(value) }));
    presentViewController(screen, parent);
}
