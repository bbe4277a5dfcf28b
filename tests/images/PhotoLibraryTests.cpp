/*
 * Exercises PhotoLibrary against real files: adding photos, fetching them by identifier, replacing
 * their bytes, deleting them and filtering bursts. The fixture points the library at a temporary
 * folder before each test body runs, because the library needs a folder before it can store
 * anything. Tests turn generated image bytes into a request, pass it to addAsset, and then use the
 * returned asset's identifier to read the stored state back through the fetch and data calls.
 */
#include "ImageTestSupport.h"
#include "image/ImageCodec.h"
#include "image/ImageProperties.h"
#include "photos/PhotoLibrary.h"
#include "support/TestSupport.h"
#include <filesystem>

using namespace Orvex;
using namespace ImageTest;

namespace {

class PhotoLibraryTest : public ::testing::Test {
protected:
    void SetUp() override { library.setFolder(String(folder.path().string())); }

    // With the defaults the photo has no date and belongs to no burst. The bytes are taken by
    // value and moved, so a caller that passes a named vector keeps its own copy to compare with
    // later.
    static PhotoLibrary::NewAsset photo(std::vector<uint8_t> bytes, std::optional<Date> created = std::nullopt,
        String burst = {}, bool represents = false)
    {
        PhotoLibrary::NewAsset asset;
        asset.bytes = std::move(bytes);
        asset.creationDate = created;
        asset.burstIdentifier = burst;
        asset.representsBurst = represents;
        return asset;
    }

    static PhotoFetchOptions options(bool includeBursts, bool ascending = true)
    {
        PhotoFetchOptions options;
        options.includeAllBurstAssets = includeBursts;
        options.ascending = ascending;
        return options;
    }

    // The default sides differ, so a swapped width and height shows up in the size checks. JPEG is
    // lossy, so tests compare these encoded bytes rather than pixels.
    std::vector<uint8_t> jpeg(PixelRGBA color, int width = 40, int height = 30)
    {
        return ImageCodec::encodeJPEG(*solidImage(width, height, color), 0.9)->vector();
    }

    // Declared before the library so that it is destroyed after it: members go in reverse order of
    // declaration.
    OrvexTest::TemporaryDirectory folder;
    PhotoLibrary library;
};

} // namespace

TEST_F(PhotoLibraryTest, AddedPhotosAreFetchedByStableIdentifier)
{
    auto request = photo(jpeg(red), Date(1000));
    request.originalFileName = "IMG_0001.JPG";
    request.mediaSubtypes = PhotoAsset::PhotoDepthEffect;
    auto added = library.addAsset(request);
    ASSERT_TRUE(added);
    EXPECT_TRUE(added->localIdentifier().endsWith("/L0/001"));
    EXPECT_EQ(added->mediaType(), PhotoAsset::Image);
    EXPECT_EQ(added->mediaSubtypes(), 16u);
    EXPECT_EQ(added->pixelWidth(), 40);
    EXPECT_EQ(added->uniformTypeIdentifier(), String("public.jpeg"));

    // Another library object over the same folder (another executable) sees the same photo.
    PhotoLibrary other;
    other.setFolder(String(folder.path().string()));
    // An unknown identifier is left out of the result; it neither fails the fetch nor leaves a
    // null entry. Two are asked for and one comes back.
    auto fetched = other.fetchAssets({ added->localIdentifier(), "missing/L0/001" });
    ASSERT_EQ(fetched.size(), 1u);
    EXPECT_TRUE(fetched[0]->isEqual(*added));
    EXPECT_EQ(fetched[0]->creationDate(), Date(1000));
    EXPECT_EQ(fetched[0]->originalFileName(), String("IMG_0001.JPG"));
    EXPECT_EQ(Value(fetched[0]).valueForKey("mediaSubtypes"), Value(int32_t(16)));
}

TEST_F(PhotoLibraryTest, OriginalAndCurrentVersions)
{
    auto original = jpeg(red);
    auto asset = library.addAsset(photo(original));
    ASSERT_TRUE(asset);
    // The edit differs from the original in format and in size (30 × 20 against 40 × 30), so
    // mixing up the two versions would show in the bytes and in the width.
    auto edited = ImageCodec::encodePNG(*solidImage(30, 20, blue))->vector();
    ASSERT_TRUE(library.updateAsset(asset->localIdentifier(), edited));
    auto current = library.requestImageData(*asset, PhotoLibrary::Version::Current);
    auto first = library.requestImageData(*asset, PhotoLibrary::Version::Original);
    ASSERT_TRUE(current && first);
    EXPECT_EQ(current->vector(), edited);
    EXPECT_EQ(first->vector(), original);
    auto refetched = library.fetchAssets({ asset->localIdentifier() });
    ASSERT_EQ(refetched.size(), 1u);
    EXPECT_TRUE(refetched[0]->hasAdjustments());
    EXPECT_EQ(refetched[0]->pixelWidth(), 30);

    EXPECT_TRUE(library.deleteAsset(asset->localIdentifier()));
    // The asset object outlives its deletion here, but its identifier no longer leads to data, a
    // fetch result or an update.
    EXPECT_FALSE(library.requestImageData(*asset));
    EXPECT_TRUE(library.fetchAssets({ asset->localIdentifier() }).empty());
    EXPECT_FALSE(library.updateAsset(asset->localIdentifier(), edited));
}

TEST_F(PhotoLibraryTest, BurstMembersAreHiddenUnlessAskedFor)
{
    std::vector<RefPtr<PhotoAsset>> burst;
    // The dates are 100, 101 and 102, and the middle photo represents the burst, so choosing the
    // oldest or the newest member instead would fail below.
    for (int i = 0; i < 3; ++i)
        burst.push_back(library.addAsset(photo(jpeg(green), Date(100 + i), "BURST-1", i == 1)));
    auto single = library.addAsset(photo(jpeg(blue), Date(50)));

    // Without options the order is oldest first: the single photo (50), then the burst's
    // representative (101).
    auto all = library.fetchAllAssets();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_TRUE(all[0]->isEqual(*single));
    EXPECT_TRUE(all[1]->isEqual(*burst[1]));
    auto newestFirst = library.fetchAllAssets(options(true, false));
    ASSERT_EQ(newestFirst.size(), 4u);
    EXPECT_TRUE(newestFirst[0]->isEqual(*burst[2]));

    // Naming a hidden member by its identifier is not enough; the option is needed here too.
    EXPECT_TRUE(library.fetchAssets({ burst[0]->localIdentifier() }).empty());
    auto withBursts = library.fetchAssets({ burst[0]->localIdentifier() }, options(true));
    ASSERT_EQ(withBursts.size(), 1u);
    EXPECT_EQ(withBursts[0]->burstIdentifier(), String("BURST-1"));
    EXPECT_EQ(library.fetchBurstAssets("BURST-1").size(), 3u);
}

TEST_F(PhotoLibraryTest, NonImagesAreRefusedAndOrientationCountsInTheSize)
{
    String error;
    EXPECT_FALSE(library.addAsset(photo({ 1, 2, 3 }), &error));
    EXPECT_EQ(error, String("Not an image"));

    // Orientation 6 means a quarter turn for display, so 40 × 30 stored pixels are reported as 30
    // × 40.
    auto rotated
        = ImageProperties::write(jpeg(red, 40, 30), *Dictionary::create({ { "Orientation", Value(int32_t(6)) } }));
    auto asset = library.addAsset(photo(rotated->vector()));
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->pixelWidth(), 30);
    EXPECT_EQ(asset->pixelHeight(), 40);
    // Nothing but the index and the stored photos is left in the folder.
    size_t temporaries = 0;
    // Each comparison adds 0 or 1. The whole path is searched, so the temporary folder's own name
    // must not contain the marker either.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path()))
        temporaries += entry.path().string().find(".tmp-") != std::string::npos;
    EXPECT_EQ(temporaries, 0u);
}
