/*
 * Encodes each input item and adds it to the photo library, and to an album when one is named.
 * perform() walks the list, has encodedPhoto() make the bytes, stores them as a new asset and then
 * puts that asset in the album. The album is looked up once, after the first asset is stored, and
 * reused for the rest. The first failure is shown and stops the loop; photos already stored stay
 * in the library.
 */
#include "tasks/media/KPTask_SavePhoto.h"

#include "engine/KPRuntimeActionContext.h"
#include "image/Image.h"
#include "image/ImageCodec.h"
#include "image/ImageProperties.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Array.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "tasks/media/KPImageTaskSupport.h"
#include "tasks/textweb/KPShownProgress.h"
#include "utilities/KPImageValueHolder.h"
#include "utilities/UIImageExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_SavePhoto,
    KPFieldTableBuilder table(b);
    table.group();
    table.field<&KPTask_SavePhoto::m_fileName>("fileName").expanded().form("Name", KPEditors::text(nullptr, 2));
    table.field<&KPTask_SavePhoto::m_saveImageAs>("saveImageAs")
        .form("Save as", KPEditors::options<&KPTask_SavePhoto::saveImageAsTable>(0), 0, "NSNumber"))

const KPOptionTable& KPTask_SavePhoto::saveImageAsTable()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const KPOptionTable table {
        { 0, "Default" },
        { 1, "JPEG" },
        { 2, "PNG" },
        { 3, "HEIF" },
    };
    return table;
}

RefPtr<Dictionary> KPTask_SavePhoto::addFileName(const RefPtr<Dictionary>& metadata)
{
    auto context = actionContext();
    String name = context ? context->expandMacro(m_fileName, true) : m_fileName;
    // With no name the metadata goes back as it came, which may be null.
    if (name.isEmpty())
        return metadata;
    // Works on copies, the nested dictionary included, so the caller's metadata is not changed.
    // Other entries are kept and only ObjectName is replaced.
    RefPtr<Dictionary> named = metadata ? metadata->mutableCopy() : Dictionary::create();
    auto* current = named->get("{IPTC}").asDictionary();
    RefPtr<Dictionary> iptc = current ? current->mutableCopy() : Dictionary::create();
    iptc->set("ObjectName", name);
    named->set("{IPTC}", iptc);
    return named;
}

RefPtr<Data> KPTask_SavePhoto::encodedPhoto(const Value& item, String* error)
{
    int64_t storeType = KPImageValueHolder::imageStoreType(item, m_saveImageAs);
    auto* holder = item.as<KPImageValueHolder>();
    // Must come before decoding, since encoding again would lose the animation. Bytes that are not
    // a GIF fall through to the normal path.
    if (storeType == 2) {
        // A GIF keeps its frames and delays: its own bytes when it has them.
        if (holder) {
            if (RefPtr<Data> bytes = holder->imageData(); bytes && ImageCodec::formatOf(bytes->span()) == ImageFormat::GIF)
                return bytes;
        } else if (RefPtr<Data> bytes = item.asRef<Data>(); bytes && ImageCodec::formatOf(bytes->span()) == ImageFormat::GIF) {
            return bytes;
        }
    }
    RefPtr<Image> image = UIImageExtended::imageWithValue(item);
    if (!image) {
        if (error)
            *error = "Not an image";
        return nullptr;
    }
    // These two types end here and skip the metadata steps below. The encoder takes no error
    // argument, so the reason is filled in here.
    if (storeType == 1 || storeType == 2) {
        RefPtr<Data> bytes = KPImageValueHolder::imageData(*image, storeType);
        if (!bytes && error)
            *error = "The image could not be encoded";
        return bytes;
    }
    // Type 3 becomes HEIF and any other type left at this point JPEG, both at quality 1.0.
    ImageFormat format = storeType == 3 ? ImageFormat::HEIF : ImageFormat::JPEG;
    RefPtr<Data> plain = ImageCodec::encode(*image, format, 1.0, error);
    if (!plain)
        return nullptr;
    // A holder still at Default has no metadata of its own to write.
    if (storeType != 0 && storeType != 3)
        return plain;
    RefPtr<Dictionary> metadata = UIImageExtended::imageMetadata(item);
    if (metadata)
        metadata = ImageProperties::uprightCopy(*metadata);
    // Only type 0 gets the file name; HEIF output keeps the metadata it had.
    if (storeType == 0)
        metadata = addFileName(metadata);
    // Only a holder can supply these two; for other items both are null.
    RefPtr<Dictionary> disparity = holder ? holder->disparityData() : nullptr;
    RefPtr<Dictionary> matte = holder ? holder->matteData() : nullptr;
    RefPtr<Data> altered = UIImageExtended::alterImageData(plain, metadata.get(), disparity.get(), matte.get());
    // An empty result counts as a failure too, so that no zero-length photo reaches the library.
    if (!altered || !altered->length()) {
        if (error)
            *error = "The image metadata could not be written";
        return nullptr;
    }
    return altered;
}

KPTaskResult KPTask_SavePhoto::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    run->setTaskResult(KPTaskResult::Success);
    auto items = KPImageTaskSupport::listOfValue(rawValueForInVariable());
    // The order matters: an empty list succeeds without asking for access, while a refusal returns
    // the failure that accessGranted() has set.
    if (!items->count() || !accessGranted(*run))
        return run->taskResult();
    KPShownProgress shown(*this, "Saving Photos...");
    // The bar is used only for several items. With four it is set to 0, 0.25, 0.5 and 0.75, each
    // before the photo is handled.
    RefPtr<KPTaskProgress> display = items->count() > 1 ? progress() : nullptr;
    String albumTitle = run->expandMacro(album(), true);
    auto& library = PhotoLibrary::sharedPhotoLibrary();
    std::optional<PhotoCollection> targetAlbum;
    size_t index = 0;
    for (const Value& item : items->items()) {
        if (display)
            display->setProgress(float(index) / float(items->count()));
        ++index;
        String error;
        RefPtr<Data> bytes = encodedPhoto(item, &error);
        RefPtr<PhotoAsset> asset;
        if (bytes) {
            PhotoLibrary::NewAsset photo;
            photo.bytes.assign(bytes->span().begin(), bytes->span().end());
            asset = library.addAsset(std::move(photo), &error);
        }
        // Photos go into a missing album in any case: a stored task without "createAlbum" always did.
        if (asset && !albumTitle.isEmpty() && !targetAlbum)
            targetAlbum = albumForTitle(albumTitle, true, &error);
        // With an album named, the photo counts as added only when it is in that album too. If
        // that last step fails the run fails, although the photo is already in the library.
        bool added = asset && (albumTitle.isEmpty() || (targetAlbum && library.addAssetsToAlbum(targetAlbum->localIdentifier, { asset->localIdentifier() }, &error)));
        if (!added) {
            String message = String("Unable to save photo(s): ") + error;
            run->setFailMessage(message);
            showMessageWithTitleAndWait("Error", message);
            run->setTaskResult(KPTaskResult::Failed);
            // The remaining items are not tried, so the user gets one message and not one for each
            // photo.
            break;
        }
    }
    return run->taskResult();
}
