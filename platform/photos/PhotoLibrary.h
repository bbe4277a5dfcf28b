#pragma once

#include "photos/PhotoAsset.h"
#include "runtime/Data.h"
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Orvex {

struct PhotoFetchOptions {
    // Photos of a burst that do not represent it are only found with this.
    bool includeAllBurstAssets { false };
    // Only this media type, when set.
    std::optional<PhotoAsset::MediaType> mediaType;
    // By creation date; oldest first when ascending.
    bool ascending { true };
};

// An album of the library ("PHAssetCollection"): a regular album the person made, which holds the
// assets added to it in the order they were added, or a smart album, which the library fills by a rule
// (the user library, "Recents", holds every item).
struct PhotoCollection {
    enum class Kind { Regular = 1, Smart = 2 };
    // Subtypes of smart albums, numbered as the platform numbers them.
    enum Subtype : int64_t {
        AlbumRegular = 2,
        SmartAlbumPanoramas = 201,
        SmartAlbumVideos = 202,
        SmartAlbumUserLibrary = 209,
        SmartAlbumBursts = 207,
        SmartAlbumScreenshots = 211,
    };
    String localIdentifier;
    String title;
    Kind kind { Kind::Regular };
    int64_t subtype { AlbumRegular };
};

// The user's photo library, kept in a folder: the original bytes of each photo under "Originals",
// the current (edited) bytes under "Edits", and an index ("Library.sqlite") with a stable local
// identifier per photo, its media type and subtypes, burst membership and dates. Every executable of
// the user sees the same library; writes of files are atomic and the index is a database shared
// across processes. The folder is "Pictures" under the data root unless set.
class PhotoLibrary final {
public:
    static PhotoLibrary& sharedPhotoLibrary();

    // The library's folder; changing it (tests, settings) closes the current index.
    String folder() const;
    void setFolder(const String&);

    enum class Version { Current = 0, Original = 2 };

    struct NewAsset {
        std::vector<uint8_t> bytes;
        String originalFileName;
        std::optional<Date> creationDate;
        uint64_t mediaSubtypes { 0 };
        String burstIdentifier;
        bool representsBurst { false };
        // A video's bytes are kept as they are; an image's must decode.
        PhotoAsset::MediaType mediaType { PhotoAsset::Image };
        // A video copied from this regular file instead of `bytes`: videos are never read into memory.
        String sourceFile;
    };
    // Adds a photo; null (with the reason) when the bytes are not an image or cannot be stored.
    RefPtr<PhotoAsset> addAsset(NewAsset, String* error = nullptr);
    // Replaces the current version with edited bytes; the original stays.
    bool updateAsset(const String& localIdentifier, std::span<const uint8_t> currentBytes, String* error = nullptr);
    bool deleteAsset(const String& localIdentifier, String* error = nullptr);

    using FetchOptions = PhotoFetchOptions;
    // The assets with these identifiers, in the order given; unknown identifiers are skipped.
    std::vector<RefPtr<PhotoAsset>> fetchAssets(const std::vector<String>& localIdentifiers, const FetchOptions& = {});
    std::vector<RefPtr<PhotoAsset>> fetchAllAssets(const FetchOptions& = {});
    // Every photo of a burst, oldest first.
    std::vector<RefPtr<PhotoAsset>> fetchBurstAssets(const String& burstIdentifier);

    // Regular albums in the order they were made, and the smart albums.
    std::vector<PhotoCollection> fetchAlbums();
    std::vector<PhotoCollection> smartAlbums() const;
    std::optional<PhotoCollection> createAlbum(const String& title, String* error = nullptr);
    // Adds assets to a regular album after the ones it holds; an asset already in it stays where it is.
    bool addAssetsToAlbum(const String& albumIdentifier, const std::vector<String>& localIdentifiers, String* error = nullptr);
    // The assets of an album, by creation date as the options say.
    std::vector<RefPtr<PhotoAsset>> fetchAssetsInAlbum(const PhotoCollection&, const FetchOptions& = {});

    // The encoded bytes of a version, read synchronously; null for an asset that is gone.
    RefPtr<Data> requestImageData(const PhotoAsset&, Version = Version::Current, String* error = nullptr);
    // Copies the asset's file (a video, which is never read into memory) to the destination, replacing
    // what is there.
    bool copyAssetFile(const PhotoAsset&, const String& destination, Version = Version::Current, String* error = nullptr);

    PhotoLibrary();
    ~PhotoLibrary();

private:
    struct Index;
    Index* openIndex(String* error);
    RefPtr<PhotoAsset> addVideo(NewAsset, String* error);
    RefPtr<PhotoAsset> insertAsset(const NewAsset&, PhotoAsset::Fields, const char* extension, String* error);
    std::optional<std::string> assetFilePath(const PhotoAsset&, Version, String* error);

    mutable std::mutex m_mutex;
    String m_folder;
    std::unique_ptr<Index> m_index;
};

} // namespace Orvex
