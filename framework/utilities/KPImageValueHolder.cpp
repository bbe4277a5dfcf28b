/*
 * Keeps one image per holder and turns it, on demand, between a decoded picture, encoded bytes, a
 * photo-library asset and a file in a shared folder. Reading goes through `value()`, which asks
 * `loadBytes()` for the best source and caches the decoded result; saving goes through `store()`,
 * which gets bytes from `imageData()` and writes them to the path `imageFile()` names.
 * `m_stateLock` guards the holder's own fields and is not recursive, so methods copy what they
 * need under it and do slow or re-locking work after releasing it. The static functions at the end
 * work on the whole folder under an inter-process lock.
 */
#include "utilities/KPImageValueHolder.h"

#include "defaults/UserDefaults.h"
#include "fs/FileSystem.h"
#include "fs/PathText.h"
#include "fs/Paths.h"
#include "image/ImageCodec.h"
#include "image/ImageProperties.h"
#include "image/Screen.h"
#include "photos/PhotoLibrary.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Clock.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "services/KPStorageConstants.h"
#include "types/TypeDatabase.h"
#include "types/TypeIdentifiers.h"
#include "utilities/KPImageFolderLock.h"
#include "utilities/UIImageExtended.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>

using namespace Orvex;

// `uti` and `mimeType` are registered with a getter only, because both are derived from
// `imageStoreType`. The cast picks the const member without arguments, since `imageStoreType` is
// also the name of a static function.
ORVEX_DEFINE_CLASS(
    KPImageValueHolder, b.property<&KPImageValueHolder::width, &KPImageValueHolder::setWidth>("width");
    b.property<&KPImageValueHolder::height, &KPImageValueHolder::setHeight>("height");
    b.property<static_cast<int64_t (KPImageValueHolder::*)() const>(&KPImageValueHolder::imageStoreType),
        &KPImageValueHolder::setImageStoreType>("imageStoreType");
    b.property<&KPImageValueHolder::dirty, &KPImageValueHolder::setDirty>("dirty");
    b.property<&KPImageValueHolder::assetUID, &KPImageValueHolder::setAssetUID>("assetUID");
    b.property<&KPImageValueHolder::burstIdentifier, &KPImageValueHolder::setBurstIdentifier>("burstIdentifier");
    b.property<&KPImageValueHolder::name, &KPImageValueHolder::setName>("name");
    b.property<&KPImageValueHolder::metadata, &KPImageValueHolder::setMetadata>("metadata");
    b.property<&KPImageValueHolder::uti>("uti"); b.property<&KPImageValueHolder::mimeType>("mimeType"))

namespace {

// Image files carry the integer part of their image's scale; a file of any of these may be found for an
// identity whatever the screen's scale is now.
constexpr int largestProbedScale = 16;

// Answers null for a value that is not an image. An image gets the default store type 0, so it is
// stored as JPEG.
RefPtr<KPValueHolder> holderForPlainImage(const Value& value)
{
    if (Image* image = value.as<Image>())
        return KPImageValueHolder::holderWithImage(image);
    return nullptr;
}

// The constant exists for its initializer: running the lambda during static initialization
// registers the factory without a call from elsewhere.
const bool s_registeredPlainImageFactory = [] {
    KPValueHolder::registerPlainValueFactory("KPImageValueHolder", &holderForPlainImage);
    return true;
}();

// Type 0 and unknown types share the default branch, so a type such as 7 is encoded as JPEG
// although `imageFileExtension` gives it no extension.
ImageFormat formatForStoreType(int64_t imageStoreType)
{
    switch (imageStoreType) {
    case 1:
        return ImageFormat::PNG;
    case 2:
        return ImageFormat::GIF;
    case 3:
        return ImageFormat::HEIF;
    default:
        return ImageFormat::JPEG;
    }
}

// Null and empty metadata count as the same thing: nothing to write.
bool isEmpty(const Dictionary* dictionary)
{
    return !dictionary || dictionary->isEmpty();
}

// The image in the store type's format; JPEG and HEIF carry the metadata.
RefPtr<Data> encodeForStoreType(const Image& image, int64_t imageStoreType, const Dictionary* metadata)
{
    switch (formatForStoreType(imageStoreType)) {
    case ImageFormat::PNG:
        return ImageCodec::encodePNG(image);
    case ImageFormat::GIF:
        return ImageCodec::encodeGIF(image);
    case ImageFormat::HEIF:
        // This check must come before the line below, which dereferences `metadata`. The JPEG
        // branch needs none, as it hands the pointer on as it is.
        if (isEmpty(metadata))
            return ImageCodec::encodeHEIF(image, 1.0);
        return ImageProperties::encode(image, ImageFormat::HEIF, 1.0, *ImageProperties::uprightCopy(*metadata));
    default:
        return UIImageExtended::addMetaData(image, metadata);
    }
}

// Turns zero-length data into null, so callers test for one kind of failure and an empty result is
// never written out or taken for an image.
RefPtr<Data> nonEmpty(RefPtr<Data> data)
{
    return data && data->length() ? data : nullptr;
}

} // namespace

// MARK: - Making holders

RefPtr<KPImageValueHolder> KPImageValueHolder::holderWithImage(RefPtr<Image> image, int64_t imageStoreType)
{
    auto holder = make<KPImageValueHolder>();
    holder->setValueID(newUUID());
    // The size has to be read here, before `std::move` below empties `image`. A null image leaves
    // the size at 0 by 0.
    if (image) {
        holder->m_width = image->size().width;
        holder->m_height = image->size().height;
    }
    holder->KPValueHolder::setValue(std::move(image));
    holder->m_dirty = true;
    holder->setImageStoreType(imageStoreType);
    return holder;
}

RefPtr<KPImageValueHolder> KPImageValueHolder::holderWithImageData(
    RefPtr<Data> data, const String& uti, int64_t defaultImageStoreType)
{
    auto holder = make<KPImageValueHolder>();
    holder->setValueID(newUUID());
    holder->m_dirty = true;
    // A null or unknown identifier leaves the given default as the store type. The bytes
    // themselves are not consulted for it; `imageData()` compares the two formats later and
    // encodes anew when they differ.
    holder->assignImageStoreType(uti, defaultImageStoreType);
    if (data) {
        // Bytes whose extent cannot be read leave the size at 0 by 0 until `value()` decodes them
        // and fills it in.
        if (auto extent = ImageCodec::pixelSize(data->span())) {
            holder->m_width = extent->width;
            holder->m_height = extent->height;
        }
        holder->m_metadata = ImageProperties::read(data->span());
    }
    // Moved last, because the size and the metadata above are read from the same bytes.
    holder->m_imageData = std::move(data);
    return holder;
}

// The unnamed parameter is the type identifier and is ignored: the store type follows from the
// default and, for -1, from the depth data.
RefPtr<KPImageValueHolder> KPImageValueHolder::holderWithAssetUID(const String& assetUID, const String& burstIdentifier,
    double width, double height, const String&, int64_t defaultImageStoreType, bool fetchMetadata)
{
    auto holder = make<KPImageValueHolder>();
    holder->setValueID(newUUID());
    holder->m_assetUID = assetUID;
    holder->m_burstIdentifier = burstIdentifier;
    holder->m_width = width;
    holder->m_height = height;
    holder->m_dirty = true;
    if (fetchMetadata) {
        // The default is passed on unresolved, so that -1 still makes `imageDataForAssetUID`
        // prefer the original of a depth-effect photo, which is where the disparity data is then
        // looked for.
        if (RefPtr<Data> data = imageDataForAssetUID(assetUID, defaultImageStoreType)) {
            holder->m_metadata = UIImageExtended::metadata(*data);
            holder->m_disparityData = UIImageExtended::disparityData(*data);
            holder->m_matteData = UIImageExtended::matteData(*data);
        }
    }
    int64_t imageStoreType = defaultImageStoreType;
    // With -1, an asset with disparity data gives 3 and one without gives 0. When nothing was
    // fetched, `m_disparityData` is still null and the result is 0 as well. A default other than
    // -1 is taken as given.
    if (imageStoreType == -1)
        imageStoreType = holder->m_disparityData ? 3 : 0;
    holder->setImageStoreType(imageStoreType);
    return holder;
}

RefPtr<Data> KPImageValueHolder::imageDataForAssetUID(const String& assetUID, int64_t imageStoreType)
{
    if (assetUID.isEmpty())
        return nullptr;
    PhotoFetchOptions options;
    // Lets the fetch find a frame of a burst by its own identifier, not just the picture that
    // represents the burst.
    options.includeAllBurstAssets = true;
    PhotoLibrary& library = PhotoLibrary::sharedPhotoLibrary();
    auto assets = library.fetchAssets({ assetUID }, options);
    if (assets.empty() || assets.front()->mediaType() != PhotoAsset::Image)
        return nullptr;
    const PhotoAsset& asset = *assets.front();
    // -1 stands for a type not yet decided and counts as wanting depth, like HEIF (3). For 0, 1
    // and 2 the current version is requested even from a depth-effect photo.
    bool wantsDepth = imageStoreType == -1 || imageStoreType == 3;
    auto version = wantsDepth && asset.mediaSubtypes() == PhotoAsset::PhotoDepthEffect ? PhotoLibrary::Version::Original
                                                                                       : PhotoLibrary::Version::Current;
    return nonEmpty(library.requestImageData(asset, version));
}

// MARK: - Store type and files

String KPImageValueHolder::uti() const
{
    // Unknown types answer JPEG here too, matching the format that `formatForStoreType` encodes
    // them in.
    switch (imageStoreType()) {
    case 0:
        return kUTTypeJPEG;
    case 1:
        return kUTTypePNG;
    case 2:
        return kUTTypeGIF;
    case 3:
        return kUTTypeHEIF;
    default:
        return kUTTypeJPEG;
    }
}

String KPImageValueHolder::mimeType() const
{
    // Derived from `uti()` at each call, so it follows a change of the store type without being
    // kept up to date separately.
    return TypeDatabase::shared().preferredMIMEType(uti());
}

int64_t KPImageValueHolder::imageStoreType() const
{
    std::lock_guard lock(m_stateLock);
    return m_imageStoreType;
}

void KPImageValueHolder::setImageStoreType(int64_t imageStoreType)
{
    std::lock_guard lock(m_stateLock);
    // Another type means another extension and format, so the stored file no longer fits and has
    // to be written again. While a record is loaded, the change merely repeats what is already on
    // disk.
    if (imageStoreType != m_imageStoreType && !m_restoring)
        m_dirty = true;
    m_imageStoreType = imageStoreType;
}

void KPImageValueHolder::assignImageStoreType(const String& uti, int64_t defaultImageStoreType)
{
    setImageStoreType(imageStoreTypeForUTI(uti, defaultImageStoreType));
}

int64_t KPImageValueHolder::imageStoreTypeForUTI(const String& uti, int64_t defaultImageStoreType)
{
    // Case is ignored in the comparisons below, so "PUBLIC.PNG" gives 1. HEIC and HEIF both give
    // 3, which means that `uti()` may later answer HEIF for an image that came in as HEIC.
    if (uti.isNull())
        return defaultImageStoreType;
    if (uti.equalsIgnoringCase(kUTTypeJPEG))
        return 0;
    if (uti.equalsIgnoringCase(kUTTypeGIF))
        return 2;
    if (uti.equalsIgnoringCase(kUTTypePNG))
        return 1;
    if (uti.equalsIgnoringCase(kUTTypeHEIF) || uti.equalsIgnoringCase(kUTTypeHEIC))
        return 3;
    return defaultImageStoreType;
}

String KPImageValueHolder::imageFile() const
{
    // The base class is asked on purpose: the overridden `value()` would load and decode the image
    // just to learn a file name, and `loadBytes()` itself depends on file names.
    Value held = KPValueHolder::value();
    Image* image = held.as<Image>();
    return imageFile(image ? image->scale() : 1);
}

String KPImageValueHolder::imageFile(double scale) const
{
    // An identity that cannot name a file stops here, before it becomes part of a path.
    if (!isFileNameSafeID(valueID()))
        return {};
    String folder = imageFolder();
    if (folder.isNull())
        return {};
    String name = valueIDText();
    // The fraction is cut off, so 2.5 gives 2. The cap comes before the cast because converting a
    // double too large for an int is undefined; NaN and infinity count as 1.
    int wholeScale = std::isfinite(scale) ? static_cast<int>(std::min(scale, 1000.0)) : 1;
    if (wholeScale > 1)
        name = name + format("@%dx", { wholeScale });
    return Paths::join(folder, PathText::appendingPathExtension(name, imageFileExtension()));
}

void KPImageValueHolder::setupWithWidth(double width, double height, bool dirty, int64_t imageStoreType)
{
    {
        std::lock_guard lock(m_stateLock);
        m_width = width;
        m_height = height;
        m_dirty = dirty;
    }
    // Called outside the block above because it takes `m_stateLock` itself; calling it with the
    // lock held would deadlock.
    setImageStoreType(imageStoreType);
}

bool KPImageValueHolder::usesAsset(const String& path) const
{
    String file = imageFile();
    // The null check keeps a holder without a usable file name from matching a null path. Only the
    // name for the current scale and store type is compared.
    return !file.isNull() && path == file;
}

String KPImageValueHolder::imageFileExtension() const
{
    return imageFileExtension(imageStoreType());
}

String KPImageValueHolder::imageFileExtension(int64_t imageStoreType)
{
    switch (imageStoreType) {
    case 0:
        return "jpg";
    case 1:
        return "png";
    case 2:
        return "gif";
    case 3:
        return "heif";
    default:
        return {};
    }
}

String KPImageValueHolder::imageFolder()
{
    String container = Paths::containerForGroup(imagesGroup);
    if (container.isNull())
        return {};
    String folder = Paths::join(container, FOLDER_IMAGES);
    // The folder is checked for at each call, so it comes back after `moveAllAssetsTo` has moved
    // it away. A failed creation is logged and the path still returned; the caller's own file
    // operation then fails and reports it.
    if (!FileSystem::isDirectory(folder)) {
        String error;
        if (!FileSystem::createDirectory(folder, &error))
            Log::write("Unable to create a directory: %@", { error });
    }
    return folder;
}

// MARK: - Copying, describing, storing

RefPtr<Object> KPImageValueHolder::clone() const
{
    auto copy = make<KPImageValueHolder>();
    copy->KPValueHolder::setValue(KPValueHolder::value());
    // The copy has the same identity, so it names the same file as the original.
    copy->setValueID(valueID());
    // These locals carry the values out of the locked block, since `setupWithWidth` then takes the
    // copy's own lock. The copy's other fields can be written without that lock, as no other
    // thread knows the copy yet.
    double width, height;
    bool dirty;
    int64_t imageStoreType;
    {
        std::lock_guard lock(m_stateLock);
        copy->m_metadata = m_metadata;
        copy->m_assetUID = m_assetUID;
        copy->m_burstIdentifier = m_burstIdentifier;
        copy->m_name = m_name;
        width = m_width;
        height = m_height;
        dirty = m_dirty;
        imageStoreType = m_imageStoreType;
    }
    copy->setupWithWidth(width, height, dirty, imageStoreType);
    return copy;
}

String KPImageValueHolder::description() const
{
    std::lock_guard lock(m_stateLock);
    // Built once and kept until `setImage` clears it. The static `imageFileExtension` is used
    // because the member version would take `m_stateLock` a second time. A JPEG of 640 by 480
    // reads "Image<640x480, jpg>".
    if (m_description.isNull()) {
        m_description = format("Image<%dx%d, %@>",
            { static_cast<int32_t>(m_width), static_cast<int32_t>(m_height), imageFileExtension(m_imageStoreType) });
    }
    return m_description;
}

RefPtr<Dictionary> KPImageValueHolder::store(const Value& context) const
{
    RefPtr<Dictionary> record = KPValueHolder::store(context);
    bool dirty;
    bool hasAsset;
    {
        std::lock_guard lock(m_stateLock);
        record->set("width", Value(static_cast<float>(m_width)));
        record->set("height", Value(static_cast<float>(m_height)));
        record->set("imageStoreType", Value(static_cast<int32_t>(m_imageStoreType)));
        // Null texts get no key in the record at all. `hasAsset` below tests for empty instead, so
        // an empty identifier still counts as having no asset.
        if (!m_assetUID.isNull())
            record->set("assetUID", m_assetUID);
        if (!m_burstIdentifier.isNull())
            record->set("burstIdentifier", m_burstIdentifier);
        if (!m_name.isNull())
            record->set("name", m_name);
        // Copied out so that the lock can be released here: `imageData()` and `imageFile()` below
        // take it again.
        dirty = m_dirty;
        hasAsset = !m_assetUID.isEmpty();
    }
    if (dirty && !hasAsset) {
        String identity = valueIDText();
        // Encoding happens before the folder lock is taken, so a clean-up in another process waits
        // only for the write itself.
        RefPtr<Data> bytes = nonEmpty(imageData());
        if (!bytes) {
            // The image is kept in memory and the holder stays dirty, so a later store can still write it.
            Log::write("nil data");
            Log::write("Unable to store image: %@", { identity });
            return record;
        }
        // Must come after `imageData()`, which may be what loads the image: the name depends on
        // the scale of the image held at this moment.
        String path = imageFile();
        if (path.isNull()) {
            Log::write("Unable to store image: %@. Error:%@", { identity, "the image folder is not available" });
            return record;
        }
        String error;
        bool written;
        {
            KPImageFolderLock lock(KPImageFolderLock::Mode::Shared);
            written = FileSystem::writeAtomically(path, bytes->span(), &error);
        }
        if (!written) {
            Log::write("Unable to store image: %@. Error:%@", { identity, error });
            // The record is returned on failure too, and the early return skips the reset of
            // `m_dirty` below, so the next `store()` tries the write again.
            return record;
        }
        Log::write("Stored image: %@", { identity });
    }
    std::lock_guard lock(m_stateLock);
    // Also reached by holders that had nothing to write: clean ones and those backed by an asset.
    // `m_dirty` is mutable because `store()` is const.
    m_dirty = false;
    return record;
}

void KPImageValueHolder::loadStarted()
{
    std::lock_guard lock(m_stateLock);
    // Until `loadCompleted()` clears the flag, `setImageStoreType` leaves `m_dirty` alone. The two
    // calls must therefore enclose the restoring of the properties.
    m_restoring = true;
}

void KPImageValueHolder::loadCompleted()
{
    KPValueHolder::loadCompleted();
    std::lock_guard lock(m_stateLock);
    // Cleared after the base class has finished, so a store type set during its completion still
    // counts as restored.
    m_restoring = false;
}

// MARK: - Encoded bytes

RefPtr<Data> KPImageValueHolder::imageData() const
{
    RefPtr<Data> kept;
    String assetUID;
    int64_t imageStoreType;
    {
        // A consistent snapshot of the three fields; the decoding and encoding below run without
        // the lock, and `metadata()` needs to take it.
        std::lock_guard lock(m_stateLock);
        kept = m_imageData;
        assetUID = m_assetUID;
        imageStoreType = m_imageStoreType;
    }
    if (kept) {
        ImageFormat format = ImageCodec::formatOf(kept->span());
        // Bytes of an unrecognized format are handed out untouched, because they can be neither
        // compared with the store type nor reliably encoded anew.
        if (format == ImageFormat::Unknown)
            return kept;
        if (format == formatForStoreType(imageStoreType))
            return keptBytesWithMetadata(kept);
        // Bytes of another format would be mislabelled by the store type's extension and type.
        RefPtr<Image> image = ImageCodec::decode(kept->span());
        if (!image)
            return kept;
        RefPtr<Dictionary> metadata = this->metadata();
        RefPtr<Data> encoded = nonEmpty(encodeForStoreType(*image, imageStoreType, metadata.get()));
        // When encoding fails, the original bytes are still better than none, even though their
        // format differs from the store type's.
        return encoded ? encoded : kept;
    }
    // An asset's bytes come back as the library gives them; they are not converted to the store
    // type's format.
    if (!assetUID.isEmpty())
        return imageDataForAssetUID(assetUID, imageStoreType);
    return imageDataForValueHolder(*this, imageStoreType);
}

RefPtr<Data> KPImageValueHolder::keptBytesWithMetadata(const RefPtr<Data>& kept) const
{
    RefPtr<Dictionary> metadata;
    {
        std::lock_guard lock(m_stateLock);
        // The common case: the bytes already carry the current metadata and need no rewriting.
        if (!m_keptMetadataStale)
            return kept;
        metadata = m_metadata;
    }
    // Metadata set after the bytes were given goes into them; the pixels stay as they are.
    RefPtr<Data> rewritten = metadata ? nonEmpty(ImageProperties::write(kept->span(), *metadata)) : nullptr;
    // Reached when the metadata was set to null or could not be written. The stale flag stays set,
    // so the next call tries again.
    if (!rewritten) {
        Log::write("Unable to write the metadata of image %@", { valueIDText() });
        return kept;
    }
    std::lock_guard lock(m_stateLock);
    // The lock was released during the rewrite, and another thread may have replaced the bytes or
    // the metadata meanwhile. The result is cached only if both are still the objects it was made
    // from; this caller gets it either way.
    if (m_imageData == kept && m_metadata == metadata) {
        m_imageData = rewritten;
        m_keptMetadataStale = false;
    }
    return rewritten;
}

RefPtr<Data> KPImageValueHolder::imageDataForValueHolder(const KPImageValueHolder& holder, int64_t imageStoreType)
{
    // `value()` loads the image if needed, which may also fill the metadata fetched below, so it
    // goes first. The type passed in decides the format and may differ from the holder's own.
    Value decoded = holder.value();
    Image* image = decoded.as<Image>();
    if (!image)
        return nullptr;
    RefPtr<Dictionary> metadata = holder.metadata();
    return encodeForStoreType(*image, imageStoreType, metadata.get());
}

RefPtr<Data> KPImageValueHolder::imageData(const Image& image, int64_t imageStoreType)
{
    return encodeForStoreType(image, imageStoreType, nullptr);
}

RefPtr<Data> KPImageValueHolder::imageData(const Image& image, const Dictionary* metadata,
    const Dictionary* disparityData, const Dictionary* matteData, int64_t imageStoreType)
{
    RefPtr<Data> encoded;
    // Unlike `encodeForStoreType`, this turns type 2 into PNG rather than GIF. The PNG branch
    // returns at once, so metadata, disparity and matte data reach JPEG and HEIF only.
    if (imageStoreType == 0)
        encoded = ImageCodec::encodeJPEG(image, 1.0);
    else if (imageStoreType == 3)
        encoded = ImageCodec::encodeHEIF(image, 1.0);
    else
        return ImageCodec::encodePNG(image);
    if (!encoded)
        return nullptr;
    // Empty metadata becomes null, and `get()` then passes null on; the disparity and matte data
    // may still be added.
    RefPtr<Dictionary> upright = isEmpty(metadata) ? nullptr : ImageProperties::uprightCopy(*metadata);
    return UIImageExtended::alterImageData(encoded, upright.get(), disparityData, matteData);
}

// MARK: - Metadata

RefPtr<Dictionary> KPImageValueHolder::metadata() const
{
    {
        std::lock_guard lock(m_stateLock);
        if (m_metadata)
            return m_metadata;
    }
    // Called for its side effect: loading a JPEG or HEIF fills `m_metadata`. It has to run
    // unlocked, since it takes `m_stateLock`. If the image was already in memory nothing is read,
    // and the answer can still be null.
    value();
    std::lock_guard lock(m_stateLock);
    return m_metadata;
}

void KPImageValueHolder::setMetadata(RefPtr<Dictionary> metadata)
{
    std::lock_guard lock(m_stateLock);
    m_metadata = std::move(metadata);
    m_dirty = true;
    // Only kept bytes can lag behind the new metadata. Without them, `imageData()` encodes the
    // image with `m_metadata` anyway, so there is nothing to mark.
    m_keptMetadataStale = m_imageData != nullptr;
}

// MARK: - The decoded image

std::optional<KPImageValueHolder::Loaded> KPImageValueHolder::loadBytes() const
{
    RefPtr<Data> kept;
    String assetUID;
    int64_t imageStoreType;
    {
        std::lock_guard lock(m_stateLock);
        kept = m_imageData;
        assetUID = m_assetUID;
        imageStoreType = m_imageStoreType;
    }
    if (kept)
        return Loaded { kept, 1 };
    // The search ends here even when the asset yields nothing: `store()` writes no file for an
    // asset holder, so looking in the folder would be pointless.
    if (!assetUID.isEmpty()) {
        if (RefPtr<Data> bytes = imageDataForAssetUID(assetUID, imageStoreType))
            return Loaded { bytes, 1 };
        return std::nullopt;
    }

    // An empty file counts as missing, so the search moves on to the next candidate.
    auto readFile = [](const String& path) -> RefPtr<Data> {
        if (path.isNull() || !FileSystem::fileExists(path))
            return nullptr;
        return nonEmpty(FileSystem::readFile(path));
    };
    String plainFile = imageFile(1);
    if (RefPtr<Data> bytes = readFile(plainFile))
        return Loaded { bytes, 1 };
    double screenScale = Screen::mainScale();
    int wholeScreenScale = static_cast<int>(screenScale);
    // A scale of 1 would name the plain file again, which was just tried.
    if (wholeScreenScale > 1) {
        if (RefPtr<Data> bytes = readFile(imageFile(screenScale)))
            return Loaded { bytes, screenScale };
    }
    // The file of a holder stored on a screen of another scale.
    if (!plainFile.isNull()) {
        for (int scale = 2; scale <= largestProbedScale; ++scale) {
            if (scale == wholeScreenScale)
                continue;
            if (RefPtr<Data> bytes = readFile(imageFile(scale)))
                return Loaded { bytes, static_cast<double>(scale) };
        }
    }
    String identity = valueIDText();
    if (!identity.isNull()) {
        // The suite may hold the image under the bare identity or under the plain file name, so
        // both are tried. Neither key records a scale, so the screen's is assumed.
        if (RefPtr<Data> bytes = loadAsset(identity))
            return Loaded { bytes, screenScale };
    }
    if (!plainFile.isNull()) {
        if (RefPtr<Data> bytes = loadAsset(plainFile))
            return Loaded { bytes, screenScale };
    }
    return std::nullopt;
}

Value KPImageValueHolder::value() const
{
    Value current = KPValueHolder::value();
    if (current)
        return current;
    // No lock may be held here, because `loadBytes()` takes `m_stateLock` itself.
    auto loaded = loadBytes();
    if (!loaded)
        return {};
    ImageCodec::DecodeOptions options;
    // Passes on the scale that belongs to the source, such as 2 for an "@2x" file.
    options.scale = loaded->scale;
    RefPtr<Image> image = ImageCodec::decode(loaded->bytes->span(), options);
    if (!image)
        return {};
    // Loading only fills a cache, so `value()` is const, but the base class's setter is not. The
    // base setter is called before `m_stateLock` is taken.
    const_cast<KPImageValueHolder*>(this)->KPValueHolder::setValue(image);
    std::lock_guard lock(m_stateLock);
    // The decoded size replaces whatever the record or the creator gave. The metadata below is
    // filled only when there is none, so metadata set by a caller wins over the file's.
    m_width = image->size().width;
    m_height = image->size().height;
    // JPEG and HEIF files carry the metadata; read it, so that writing the image again keeps it.
    if ((m_imageStoreType == 0 || m_imageStoreType == 3) && !m_metadata)
        m_metadata = ImageProperties::read(loaded->bytes->span());
    return image;
}

RefPtr<Image> KPImageValueHolder::image() const
{
    return value().as<Image>();
}

void KPImageValueHolder::setImage(RefPtr<Image> image)
{
    {
        std::lock_guard lock(m_stateLock);
        m_width = image ? image->size().width : 0;
        m_height = image ? image->size().height : 0;
        m_dirty = true;
        m_description = {};
        // Kept bytes and the asset identifier come before the image in both `imageData()` and
        // `loadBytes()`. If they stayed, the old picture would be stored or loaded in place of the
        // new one.
        m_imageData = nullptr;
        m_keptMetadataStale = false;
        m_assetUID = {};
    }
    KPValueHolder::setValue(std::move(image));
}

void KPImageValueHolder::clearCachedImage()
{
    bool canMakeAgain;
    {
        std::lock_guard lock(m_stateLock);
        // An image backed by neither bytes nor an asset stays in memory, because it may not have
        // been written to a file yet.
        canMakeAgain = m_imageData || !m_assetUID.isEmpty();
    }
    if (canMakeAgain)
        KPValueHolder::setValue({});
}

void KPImageValueHolder::resetAndReload()
{
    // `reset()` drops only a clean image. For a dirty one, `value()` finds the image still held
    // and nothing is read again.
    reset();
    value();
}

bool KPImageValueHolder::hasLoadedImage() const
{
    // Asks the base class, since the overridden `value()` would load the image and so change the
    // answer.
    return !KPValueHolder::value().isNil();
}

void KPImageValueHolder::reset()
{
    KPValueHolder::reset();
    // A dirty image may exist nowhere but in memory, so it is dropped only once it has been stored
    // or was never changed.
    if (!dirty())
        KPValueHolder::setValue({});
}

void KPImageValueHolder::removeAssets()
{
    // Whatever the image was stored as: its file at any scale, or an entry of the asset store.
    String plainFile = imageFile(1);
    // Null when the identity cannot name a file or there is no container; no path could be built
    // for the loop below either.
    if (plainFile.isNull())
        return;
    {
        // Shared mode is enough: it keeps a folder-wide clean-up out while still letting other
        // holders write their own files.
        KPImageFolderLock lock(KPImageFolderLock::Mode::Shared);
        // Scale 1 names the plain file, so the loop covers it together with "@2x" to "@16x", the
        // same range that `loadBytes()` searches.
        for (int scale = 1; scale <= largestProbedScale; ++scale) {
            String file = imageFile(scale);
            if (FileSystem::fileExists(file))
                FileSystem::removeItem(file);
        }
    }
    // The two keys are those `loadBytes()` falls back to; with either left behind, the image could
    // still be loaded after its removal.
    removeAsset(plainFile);
    removeAsset(valueIDText());
}

// MARK: - Plain accessors

bool KPImageValueHolder::dirty() const
{
    std::lock_guard lock(m_stateLock);
    return m_dirty;
}

void KPImageValueHolder::setDirty(bool dirty)
{
    std::lock_guard lock(m_stateLock);
    m_dirty = dirty;
}

double KPImageValueHolder::width() const
{
    std::lock_guard lock(m_stateLock);
    return m_width;
}

// The plain setters for size, names, asset and auxiliary data do not mark the holder dirty.
// `setImage`, `setMetadata` and a changed store type do.
void KPImageValueHolder::setWidth(double width)
{
    std::lock_guard lock(m_stateLock);
    m_width = width;
}

double KPImageValueHolder::height() const
{
    std::lock_guard lock(m_stateLock);
    return m_height;
}

void KPImageValueHolder::setHeight(double height)
{
    std::lock_guard lock(m_stateLock);
    m_height = height;
}

String KPImageValueHolder::assetUID() const
{
    std::lock_guard lock(m_stateLock);
    return m_assetUID;
}

void KPImageValueHolder::setAssetUID(String assetUID)
{
    std::lock_guard lock(m_stateLock);
    // A non-empty identifier changes where the image comes from: `loadBytes()` then asks the
    // library instead of the folder, and `store()` stops writing a file. Bytes already kept still
    // take precedence.
    m_assetUID = std::move(assetUID);
}

String KPImageValueHolder::burstIdentifier() const
{
    std::lock_guard lock(m_stateLock);
    return m_burstIdentifier;
}

void KPImageValueHolder::setBurstIdentifier(String burstIdentifier)
{
    std::lock_guard lock(m_stateLock);
    m_burstIdentifier = std::move(burstIdentifier);
}

String KPImageValueHolder::name() const
{
    std::lock_guard lock(m_stateLock);
    return m_name;
}

void KPImageValueHolder::setName(String name)
{
    std::lock_guard lock(m_stateLock);
    m_name = std::move(name);
}

// Null unless `holderWithAssetUID` found such data in the asset or a caller set it; the same goes
// for the matte data.
RefPtr<Dictionary> KPImageValueHolder::disparityData() const
{
    std::lock_guard lock(m_stateLock);
    return m_disparityData;
}

void KPImageValueHolder::setDisparityData(RefPtr<Dictionary> disparityData)
{
    std::lock_guard lock(m_stateLock);
    m_disparityData = std::move(disparityData);
}

RefPtr<Dictionary> KPImageValueHolder::matteData() const
{
    std::lock_guard lock(m_stateLock);
    return m_matteData;
}

void KPImageValueHolder::setMatteData(RefPtr<Dictionary> matteData)
{
    std::lock_guard lock(m_stateLock);
    m_matteData = std::move(matteData);
}

// MARK: - The images suite and the folder

RefPtr<UserDefaults> KPImageValueHolder::userDefaults()
{
    // One suite object per data root; the lock also keeps two threads from opening it twice.
    static std::mutex lock;
    static RefPtr<UserDefaults> suite;
    std::lock_guard guard(lock);
    // Worked out at each call, so that a changed data root is noticed and the suite opened again.
    // The name built here has to agree with the suite's `databasePath()`, or the suite would be
    // reopened on every call.
    String path = Paths::join(Paths::preferencesFolder(), String(imagesGroup) + ".sqlite");
    if (!suite || suite->databasePath() != path)
        suite = UserDefaults::suite(imagesGroup);
    return suite;
}

void KPImageValueHolder::removeAsset(const String& path)
{
    if (path.isEmpty())
        return;
    // Only the last component is the key: a path ending in "Images/A.png" and the bare name
    // "A.png" address the same entry. The folder can therefore move without the keys changing.
    if (RefPtr<UserDefaults> defaults = userDefaults())
        defaults->removeObjectForKey(PathText::lastPathComponent(path));
}

void KPImageValueHolder::storeAsset(const RefPtr<Data>& data, const String& path)
{
    if (!data || path.isEmpty())
        return;
    if (RefPtr<UserDefaults> defaults = userDefaults())
        defaults->setObject(Value(data), PathText::lastPathComponent(path));
}

RefPtr<Data> KPImageValueHolder::loadAsset(const String& path)
{
    if (path.isEmpty())
        return nullptr;
    RefPtr<UserDefaults> defaults = userDefaults();
    return defaults ? nonEmpty(defaults->dataForKey(PathText::lastPathComponent(path))) : nullptr;
}

void KPImageValueHolder::removeAllAssets()
{
    String folder = imageFolder();
    if (folder.isNull())
        return;
    KPImageFolderLock lock(KPImageFolderLock::Mode::Exclusive);
    std::error_code error;
    // The names are collected before anything is deleted, because whether a directory iterator
    // notices entries removed during the walk is unspecified.
    std::vector<String> entries;
    for (const auto& entry : std::filesystem::directory_iterator(folder.utf8(), error))
        entries.push_back(String(entry.path().string()));
    for (const auto& entry : entries)
        FileSystem::removeItem(entry);
}

bool KPImageValueHolder::moveAllAssetsTo(const String& path)
{
    String folder = imageFolder();
    if (folder.isNull())
        return false;
    // The lock file lies beside the images folder, not in it, so the lock stays in place while the
    // folder moves.
    KPImageFolderLock lock(KPImageFolderLock::Mode::Exclusive);
    // A single rename moves everything or nothing. `RENAME_NOREPLACE` makes it fail if the
    // destination exists, and a destination on another file system fails too.
    return ::renameat2(AT_FDCWD, folder.utf8().c_str(), AT_FDCWD, path.utf8().c_str(), RENAME_NOREPLACE) == 0;
}

bool KPImageValueHolder::importAssetsFromFolder(const String& source)
{
    String folder = imageFolder();
    auto entries = FileSystem::subpathsOfDirectory(source);
    if (folder.isNull() || !entries)
        return false;
    KPImageFolderLock lock(KPImageFolderLock::Mode::Exclusive);
    // Into an empty images folder (as a restore leaves it) a folder of plain files moves in one rename.
    bool plainFilesOnly = true;
    // The iterator is advanced with an error code so that a read failure ends the loop instead of
    // throwing. It also rules out the quick move below, because the unseen entries might not be
    // plain files.
    std::error_code listError;
    for (std::filesystem::directory_iterator each(source.utf8(), listError), end; !listError && each != end;
         each.increment(listError))
        plainFilesOnly = plainFilesOnly && each->is_regular_file(listError) && !each->is_symlink(listError);
    // The destination has to be gone before the source can take its place, and a folder that still
    // holds images must not be removed, so this step succeeds only when it is empty.
    if (plainFilesOnly && !listError && FileSystem::removeEmptyDirectory(folder)) {
        if (FileSystem::moveItem(source, folder))
            return true;
        // The quick move failed after the folder was removed, so it is made again for the
        // file-by-file moves below.
        FileSystem::createDirectory(folder);
    }
    bool allMoved = true;
    for (const auto& name : *entries) {
        String from = Paths::join(source, name);
        // Folders and whatever lies inside them are passed over, and doing so does not count as a
        // failure in the answer.
        if (name.contains("/") || FileSystem::isDirectory(from))
            continue;
        String to = Paths::join(folder, name);
        String error;
        if (FileSystem::fileExists(to))
            FileSystem::removeItem(to);
        if (!FileSystem::moveItem(from, to, &error)) {
            Log::write("Unable to import image: %@", { error });
            // One failed file does not stop the others; it only turns the final answer to NO.
            allMoved = false;
        }
    }
    return allMoved;
}

bool KPImageValueHolder::retainAssets(const std::vector<String>& names)
{
    // A fixed list always counts as loaded, so this form never takes the path that skips the
    // clean-up. It uses the default grace period.
    return retainAssets([&] { return std::optional<std::vector<String>>(names); });
}

bool KPImageValueHolder::retainAssets(const NamesProvider& reloadNames, double gracePeriod)
{
    String folder = imageFolder();
    if (folder.isNull() || !reloadNames)
        return false;
    // Held from the reload to the last deletion: no other clean-up interleaves, and no image write is
    // half done while the folder is listed.
    KPImageFolderLock lock(KPImageFolderLock::Mode::Exclusive);
    // Stays without a value if the provider throws, so an exception is treated like a store that
    // could not be loaded.
    std::optional<std::vector<String>> names;
    try {
        names = reloadNames();
    } catch (const Exception& exception) {
        Log::exception(exception);
    } catch (const std::exception& exception) {
        Log::exception(exception);
    }
    // No answer and an empty list differ: the first deletes nothing, the second covers no file, so
    // everything past the grace period goes.
    if (!names) {
        Log::write("Skipped the image clean-up: the stored actions could not be loaded");
        return false;
    }
    std::vector<String> prefixes;
    for (const auto& name : *names) {
        String stem = PathText::deletingPathExtension(name);
        if (!stem.isEmpty())
            prefixes.push_back(stem);
    }
    auto entries = FileSystem::subpathsOfDirectory(folder);
    if (!entries)
        return false;

    Date now = Clock::now();
    std::vector<String> folders;
    for (const auto& relative : *entries) {
        String path = Paths::join(folder, relative);
        if (FileSystem::isDirectory(path)) {
            folders.push_back(path);
            // Folders are only noted here; whether they can go is known once the files have been
            // dealt with.
            continue;
        }
        String stem = PathText::deletingPathExtension(relative);
        bool covered = std::any_of(
            prefixes.begin(), prefixes.end(), [&](const String& prefix) { return stem.startsWith(prefix); });
        if (covered)
            continue;
        auto modified = FileSystem::modificationDate(path);
        // With a period of 600, a file changed 599 seconds ago stays and one changed 600 seconds
        // ago goes. A file without a readable date stays, as does one dated in the future, whose
        // age is negative.
        if (!modified || now.timeIntervalSince(*modified) < gracePeriod)
            continue;
        FileSystem::removeItem(path);
    }
    // Folders go once nothing is left in them, innermost first.
    for (auto folderPath = folders.rbegin(); folderPath != folders.rend(); ++folderPath) {
        std::error_code error;
        if (std::filesystem::is_empty(folderPath->utf8(), error) && !error)
            FileSystem::removeItem(*folderPath);
    }
    return true;
}

int64_t KPImageValueHolder::imageStoreType(const Value& value, int64_t saveImageAs)
{
    // The choices are numbered differently from the store types: 2 (PNG) gives 1, and 1 (JPEG)
    // gives 0. Only 3 is the same in both.
    switch (saveImageAs) {
    case 1:
        return 0;
    case 2:
        return 1;
    case 3:
        return 3;
    default:
        // Choice 0 and unknown choices keep the type of an image holder, so a GIF stays 2. A value
        // that is not an image holder has no type to keep and gives JPEG.
        if (auto* holder = value.as<KPImageValueHolder>())
            return holder->imageStoreType();
        return 0;
    }
}
