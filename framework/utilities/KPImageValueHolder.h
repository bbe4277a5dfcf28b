#pragma once

#include "utilities/KPValueHolder.h"
#include <functional>
#include <optional>
#include <vector>

namespace Orvex {
class Data;
class Dictionary;
class Image;
class UserDefaults;
} // namespace Orvex

// The value holder of an image. The image comes from a decoded image in memory, encoded bytes, an asset
// of the photo library, or the file the holder wrote into the shared images folder when it was stored.
// The file is named after `valueID` ("<valueID>[@<n>x].<extension>") and is decoded again on first use
// after loading. The class also owns the shared images defaults suite: encoded images keyed by file name,
// used by the icon store and as a last fallback when a file is missing.
//
// Store types: 0 JPEG ("jpg"), 1 PNG ("png"), 2 GIF ("gif"), 3 HEIF ("heif"); other values have no
// extension and encode as JPEG. A file always holds bytes of its store type's format.
class KPImageValueHolder final : public KPValueHolder {
    ORVEX_OBJECT(KPImageValueHolder, KPValueHolder)
public:
    static constexpr const char* imagesGroup = "group.61lanterns.orvex.images";
    // Files changed within this many seconds are never collected: another process may have written one
    // whose record it has not saved yet.
    static constexpr double retainGracePeriod = 600;

    KPImageValueHolder() = default;

    // A dirty holder of an in-memory image with a fresh UUID.
    static Orvex::RefPtr<KPImageValueHolder> holderWithImage(Orvex::RefPtr<Orvex::Image>, int64_t imageStoreType = 0);
    // A dirty holder of encoded bytes: store type from the type identifier (else the default), size from
    // the bytes' pixel extent, metadata from the bytes; nothing is decoded yet.
    static Orvex::RefPtr<KPImageValueHolder> holderWithImageData(
        Orvex::RefPtr<Orvex::Data>, const Orvex::String& uti, int64_t defaultImageStoreType);
    // A dirty holder of a photo-library asset. With `fetchMetadata` the asset's bytes are read for their
    // metadata and auxiliary data; a store type of -1 then becomes 3 when the asset has depth data, else 0.
    static Orvex::RefPtr<KPImageValueHolder> holderWithAssetUID(const Orvex::String& assetUID,
        const Orvex::String& burstIdentifier, double width, double height, const Orvex::String& uti,
        int64_t defaultImageStoreType, bool fetchMetadata = true);

    // The asset's encoded bytes: the original when the store type asks for depth (-1 or 3) of a
    // depth-effect photo, else the current version. None for a missing or non-image asset.
    static Orvex::RefPtr<Orvex::Data> imageDataForAssetUID(const Orvex::String& assetUID, int64_t imageStoreType);

    Orvex::String uti() const;
    Orvex::String mimeType() const;
    int64_t imageStoreType() const;
    // A different type makes the holder dirty, except while it is restored from its record.
    void setImageStoreType(int64_t);
    void assignImageStoreType(const Orvex::String& uti, int64_t defaultImageStoreType);
    // The path of the image file for the scale of the image held (no suffix while none is held), or
    // for the given scale; null when the identity cannot name a file.
    Orvex::String imageFile() const;
    Orvex::String imageFile(double scale) const;
    void setupWithWidth(double width, double height, bool dirty, int64_t imageStoreType);
    bool usesAsset(const Orvex::String& path) const override;
    Orvex::String imageFileExtension() const;

    Orvex::RefPtr<Orvex::Object> clone() const override;
    Orvex::String description() const override;
    // Writes the image file when the holder is dirty (asset holders never write one). When there are no
    // bytes or the write fails, the holder stays dirty and the failure is logged.
    Orvex::RefPtr<Orvex::Dictionary> store(const Orvex::Value& context) const override;
    void loadStarted() override;
    void loadCompleted() override;

    // The encoded bytes: the kept bytes, else the asset's, else the image encoded for the store type.
    // Kept bytes of another format than the store type's are encoded anew; kept bytes whose metadata was
    // set since carry the new metadata.
    Orvex::RefPtr<Orvex::Data> imageData() const;
    // An image encoded for upload with its extra data: 0 as JPEG (quality 1), 3 as HEIF, each with the
    // metadata; any other type as PNG.
    static Orvex::RefPtr<Orvex::Data> imageData(const Orvex::Image&, const Orvex::Dictionary* metadata,
        const Orvex::Dictionary* disparityData, const Orvex::Dictionary* matteData, int64_t imageStoreType);

    // The image properties; read from the file when the image is decoded (JPEG and HEIF carry them).
    Orvex::RefPtr<Orvex::Dictionary> metadata() const;
    void setMetadata(Orvex::RefPtr<Orvex::Dictionary>);

    // The decoded image, loaded on first use.
    Orvex::Value value() const override;
    Orvex::RefPtr<Orvex::Image> image() const;
    // Replaces the image: the holder becomes a dirty, file-backed image under the same identity.
    void setImage(Orvex::RefPtr<Orvex::Image>);
    void clearCachedImage();
    void resetAndReload();
    // Whether an image is decoded and held.
    bool hasLoadedImage() const;
    void reset() override;
    void removeAssets() override;

    bool dirty() const;
    void setDirty(bool);
    double width() const;
    void setWidth(double);
    double height() const;
    void setHeight(double);
    Orvex::String assetUID() const;
    void setAssetUID(Orvex::String);
    Orvex::String burstIdentifier() const;
    void setBurstIdentifier(Orvex::String);
    Orvex::String name() const;
    void setName(Orvex::String);
    Orvex::RefPtr<Orvex::Dictionary> disparityData() const;
    void setDisparityData(Orvex::RefPtr<Orvex::Dictionary>);
    Orvex::RefPtr<Orvex::Dictionary> matteData() const;
    void setMatteData(Orvex::RefPtr<Orvex::Dictionary>);

    // The shared images defaults suite.
    static Orvex::RefPtr<Orvex::UserDefaults> userDefaults();
    // Deletes every entry of the images folder.
    static void removeAllAssets();
    // Moves the images folder, whole, to that path, which must not exist yet; a fresh folder is made on
    // next use. Answers NO, the folder left in place, where the file system cannot move it.
    static bool moveAllAssetsTo(const Orvex::String& path);
    // Moves the image files directly in the folder (a restored backup's "Images") into the images folder,
    // replacing files of the same names; answers whether every file was moved. Into an empty images
    // folder the folder itself moves, when it holds nothing but files.
    static bool importAssetsFromFolder(const Orvex::String& folder);
    // Deletes the image files that no name covers: a file is kept when its path less its extension
    // begins with a name less its extension (an empty name covers nothing). The names are gathered by
    // `reloadNames` while the images lock is held exclusively, so the caller reloads what it knows of
    // the stored actions then; when it answers none (the store failed to load) nothing is deleted. Files
    // changed within the grace period are kept. Answers whether the clean-up ran.
    using NamesProvider = std::function<std::optional<std::vector<Orvex::String>>()>;
    static bool retainAssets(const NamesProvider& reloadNames, double gracePeriod = retainGracePeriod);
    static bool retainAssets(const std::vector<Orvex::String>& names);

    // The images folder ("Images" in the group's container), made when missing.
    static Orvex::String imageFolder();
    // The holder's image encoded for the store type: 1 PNG, 2 GIF, 3 HEIF with the metadata, anything
    // else JPEG (quality 1) with the metadata.
    static Orvex::RefPtr<Orvex::Data> imageDataForValueHolder(const KPImageValueHolder&, int64_t imageStoreType);
    // An image encoded for the store type: 1 PNG, 2 GIF, 3 HEIF, anything else JPEG (quality 1).
    static Orvex::RefPtr<Orvex::Data> imageData(const Orvex::Image&, int64_t imageStoreType);
    // "jpg", "png", "gif", "heif" for 0 to 3, else null.
    static Orvex::String imageFileExtension(int64_t imageStoreType);
    // The images suite entry named by the last path component of a path.
    static void removeAsset(const Orvex::String& path);
    static void storeAsset(const Orvex::RefPtr<Orvex::Data>&, const Orvex::String& path);
    static Orvex::RefPtr<Orvex::Data> loadAsset(const Orvex::String& path);
    // The store type for a save-image-as choice (0 keep, 1 JPEG, 2 PNG, 3 HEIF).
    static int64_t imageStoreType(const Orvex::Value&, int64_t saveImageAs);
    // The store type of a type identifier, else the default.
    static int64_t imageStoreTypeForUTI(const Orvex::String& uti, int64_t defaultImageStoreType);

protected:
    bool valueIDNamesFiles() const override { return true; }

private:
    struct Loaded {
        Orvex::RefPtr<Orvex::Data> bytes;
        double scale { 1 };
    };
    std::optional<Loaded> loadBytes() const;
    Orvex::RefPtr<Orvex::Data> encodedBytes() const;
    // The kept bytes, rewritten with the metadata when it was set after they were given.
    Orvex::RefPtr<Orvex::Data> keptBytesWithMetadata(const Orvex::RefPtr<Orvex::Data>& kept) const;

    mutable std::mutex m_stateLock;
    int64_t m_imageStoreType { 0 };
    mutable double m_width { 0 };
    mutable double m_height { 0 };
    mutable bool m_dirty { false };
    bool m_restoring { false };
    mutable Orvex::RefPtr<Orvex::Data> m_imageData;
    mutable bool m_keptMetadataStale { false };
    mutable Orvex::RefPtr<Orvex::Dictionary> m_metadata;
    Orvex::String m_assetUID;
    Orvex::String m_burstIdentifier;
    Orvex::String m_name;
    Orvex::RefPtr<Orvex::Dictionary> m_disparityData;
    Orvex::RefPtr<Orvex::Dictionary> m_matteData;
    mutable Orvex::String m_description;
};
