/*
 * These tests follow an image holder through its life: made from an image, from bytes or from a
 * photo asset, written as a file when it is serialized, restored from JSON, and read again when
 * its image is asked for. The holder's identity names the file, its store type picks format and
 * extension, and its dirty flag decides whether a store writes. Tests therefore usually serialize
 * first and then inspect the images folder, the log or a second holder restored from the same
 * JSON. Other parts cover fallback entries in the images suite, the photo library, removal and the
 * import of a backup's images.
 */
#include "ImageStoreTestSupport.h"
#include "engine/KPActionContext.h"
#include "image/ImageProperties.h"
#include "model/KPJSONSerializer.h"
#include "photos/PhotoLibrary.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include "types/TypeIdentifiers.h"
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace Orvex;
using namespace ImageTest;

namespace {

class ImageValueHolderTest : public DataRootTest {
protected:
    // Serializing is what writes a dirty holder's image file and clears the flag, so many tests
    // call this and ignore the text it answers.
    static String storeToJSON(const RefPtr<KPImageValueHolder>& holder)
    {
        return KPJSONSerializer().serializeToString(holder, false);
    }
    static RefPtr<KPImageValueHolder> restore(const String& json)
    {
        return KPJSONSerializer().deSerializeFromString(json).asRef<KPImageValueHolder>();
    }
    // Builds a holder from a handwritten record, as if loaded from a document: not dirty, no image
    // in memory, and a recorded size of 4x4 whatever the real image measures. No file is created,
    // so a test decides whether there is one for that identity.
    static RefPtr<KPImageValueHolder> restoredHolder(const String& valueID, int64_t imageStoreType)
    {
        return restore(format(
            "{\"$class$\":\"KPImageValueHolder\",\"valueID\":\"%@\",\"width\":4,\"height\":4,\"imageStoreType\":%d}",
            { valueID, imageStoreType }));
    }
    // The order in which a directory is iterated is unspecified, so the names are sorted to make
    // the comparison with an expected list dependable.
    static std::vector<std::string> imageFolderEntries()
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(imageFolder().utf8()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};


} // namespace

// The image has 20x10 pixels at scale 2, which is 10x5 points. The scale travels in the file name
// as "@2x", and the record holds 10 and 5.
TEST_F(ImageValueHolderTest, StoredHolderComesBackFromItsFileOnEveryScreenScale)
{
    auto holder = KPImageValueHolder::holderWithImage(twoColourImage(20, 10, 2), 1);
    String identity = holder->valueIDText();
    EXPECT_TRUE(KPValueHolder::isFileNameSafeID(holder->valueID()));
    EXPECT_TRUE(holder->dirty());

    OrvexTest::LogCapture log;
    String json = storeToJSON(holder);
    EXPECT_FALSE(holder->dirty());
    EXPECT_TRUE(log.contains("Stored image: " + identity));
    // The file carries the image's scale; the record keeps its size in points.
    EXPECT_EQ(imageFolderEntries(), std::vector<std::string> { (identity + "@2x.png").utf8() });
    EXPECT_EQ(formatOfFile(inImages(identity + "@2x.png")), ImageFormat::PNG);
    auto record = holder->store({});
    // The type codes are part of the stored format: sizes are written as floats ('f') and the
    // store type as an int ('i').
    EXPECT_EQ(record->get("width").objCType(), 'f');
    EXPECT_EQ(record->get("width").doubleValue(), 10);
    EXPECT_EQ(record->get("height").doubleValue(), 5);
    EXPECT_EQ(record->get("imageStoreType").objCType(), 'i');
    // Optional entries that have no value are left out of the record instead of being stored
    // empty.
    EXPECT_FALSE(record->contains("assetUID"));
    EXPECT_FALSE(record->contains("name"));

    // Another executable, or this one on a screen of another scale, finds the same image.
    for (double scale : { 2.0, 1.0, 3.0 }) {
        SCOPED_TRACE(scale);
        Screen::setMainScale(scale);
        auto restored = restore(json);
        ASSERT_TRUE(restored);
        EXPECT_FALSE(restored->dirty());
        EXPECT_EQ(restored->valueIDText(), identity);
        EXPECT_EQ(restored->width(), 10);
        RefPtr<Image> image = restored->image();
        ASSERT_TRUE(image);
        // The scale comes from the file and not from the screen: even with the main scale at 1 or
        // 3 the image has scale 2, so its 20 pixels remain 10 points wide.
        EXPECT_EQ(image->scale(), 2);
        EXPECT_EQ(image->size().width, 10);
        EXPECT_TRUE(near(at(image, 0, 0), red));
        // Coordinates are in pixels, so (19, 9) is the last pixel of the 20x10 image, not a point
        // position.
        EXPECT_TRUE(near(at(image, 19, 9), blue));
        EXPECT_EQ(restored->imageFile(), inImages(identity + "@2x.png"));
        EXPECT_TRUE(restored->usesAsset(inImages(identity + "@2x.png")));
    }
}

// The lossy formats, JPEG and HEIF, are compared with a colour tolerance, while PNG and GIF must
// give the two colours back exactly.
TEST_F(ImageValueHolderTest, FilesHoldBytesOfTheirStoreTypesFormat)
{
    struct Case {
        int64_t imageStoreType;
        const char* extension;
        ImageFormat format;
        int tolerance;
    } cases[] = {
        { 0, ".jpg", ImageFormat::JPEG, 8 },
        { 1, ".png", ImageFormat::PNG, 0 },
        { 2, ".gif", ImageFormat::GIF, 0 },
        { 3, ".heif", ImageFormat::HEIF, 24 },
        // A type outside the table: no extension, JPEG bytes.
        { 7, "", ImageFormat::JPEG, 8 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.imageStoreType);
        auto holder = KPImageValueHolder::holderWithImage(twoColourImage(16, 16), c.imageStoreType);
        String json = storeToJSON(holder);
        // For type 7 the extension is empty, so the file's name is the bare identity; the holder
        // must still find it when it is restored.
        String file = inImages(holder->valueIDText() + c.extension);
        ASSERT_TRUE(FileSystem::fileExists(file));
        EXPECT_EQ(formatOfFile(file), c.format);

        auto restored = restore(json);
        RefPtr<Image> image = restored->image();
        ASSERT_TRUE(image);
        EXPECT_TRUE(near(at(image, 1, 8), red, c.tolerance));
        EXPECT_TRUE(near(at(image, 14, 8), blue, c.tolerance));
        // Storing the restored holder leaves the file as it was.
        RefPtr<Data> before = read(file);
        // The capture starts after the first store, which logs "Stored image" itself, so the check
        // below concerns the second store alone.
        OrvexTest::LogCapture log;
        storeToJSON(restored);
        EXPECT_FALSE(log.contains("Stored image"));
        // The bytes are compared and not just the pictures, because decoding and encoding a lossy
        // file once more could change it without any visible sign.
        EXPECT_TRUE(read(file)->isEqual(*before));
    }
}

// Bytes given to a holder are kept and written unchanged as long as the store type matches their
// format. Encoding happens when the type is changed.
TEST_F(ImageValueHolderTest, KeptBytesAreWrittenAsTheyAreOrEncodedForANewStoreType)
{
    auto jpeg = ImageCodec::encodeJPEG(*twoColourImage(16, 8), 0.9);
    auto holder = KPImageValueHolder::holderWithImageData(jpeg, kUTTypeJPEG, 1);
    // The identifier of the bytes wins over the default store type: JPEG gives 0 although 1 was
    // passed.
    EXPECT_EQ(holder->imageStoreType(), 0);
    // The size is known although nothing has been decoded, as the next check shows.
    EXPECT_EQ(holder->width(), 16);
    EXPECT_FALSE(holder->KPValueHolder::value()) << "nothing is decoded before it is needed";
    storeToJSON(holder);
    String jpegFile = inImages(holder->valueIDText() + ".jpg");
    EXPECT_TRUE(read(jpegFile)->isEqual(*jpeg));

    // Saved as GIF: the new file holds GIF bytes; the first file stays, it is still the holder's.
    holder->setImageStoreType(2);
    EXPECT_TRUE(holder->dirty());
    storeToJSON(holder);
    EXPECT_EQ(formatOfFile(inImages(holder->valueIDText() + ".gif")), ImageFormat::GIF);
    EXPECT_TRUE(FileSystem::fileExists(jpegFile));
    // The holder's own bytes follow the new store type too, so a later reader gets GIF data and
    // not the JPEG it began with.
    EXPECT_EQ(ImageCodec::formatOf(holder->imageData()->span()), ImageFormat::GIF);

    // An unknown type identifier takes the default.
    EXPECT_EQ(KPImageValueHolder::holderWithImageData(jpeg, "public.tiff", 1)->imageStoreType(), 1);
}

TEST_F(ImageValueHolderTest, AnimatedGIFsKeepTheirFrames)
{
    std::vector<RefPtr<Bitmap>> frames { solidImage(8, 8, red)->bitmapRef(), solidImage(8, 8, blue)->bitmapRef() };
    auto animated = Image::createAnimated(frames, { 0.1, 0.2 });
    auto holder = KPImageValueHolder::holderWithImage(animated, 2);
    auto restored = restore(storeToJSON(holder));
    RefPtr<Image> image = restored->image();
    ASSERT_TRUE(image);
    // Asserted rather than expected, because the next checks read the frame and the duration at
    // index 1.
    ASSERT_EQ(image->images().size(), 2u);
    EXPECT_TRUE(near(at(image->images()[1], 4, 4), blue));
    // GIF stores delays in hundredths of a second, so 0.2 s is kept as 20; the tolerance is one
    // such step.
    EXPECT_NEAR(image->frameDurations()[1], 0.2, 0.01);
}

// A store that cannot get image bytes must not clear the dirty flag, since the flag is what makes
// a later store try again.
TEST_F(ImageValueHolderTest, AStoreWithoutBytesKeepsTheHolderDirty)
{
    String identity = KPValueHolder::newUUID();
    auto holder = restoredHolder(identity, 1);
    ASSERT_TRUE(holder);
    EXPECT_FALSE(holder->dirty());
    EXPECT_FALSE(holder->image()) << "no file, no suite entry";
    EXPECT_EQ(holder->width(), 4) << "the stored size stays";

    // The restored holder is not dirty and a store would skip it. Changing the type from 1 to 0
    // makes it dirty, so the store has to look for bytes that do not exist.
    holder->setImageStoreType(0);
    OrvexTest::LogCapture log;
    storeToJSON(holder);
    EXPECT_TRUE(log.contains("nil data"));
    EXPECT_TRUE(log.contains("Unable to store image: " + identity));
    EXPECT_FALSE(log.contains("Stored image"));
    EXPECT_TRUE(holder->dirty());
    EXPECT_TRUE(imageFolderEntries().empty());

    // Once there is an image, the next store writes it.
    holder->setImage(solidImage(4, 4, green));
    storeToJSON(holder);
    EXPECT_FALSE(holder->dirty());
    // The extension is ".jpg" because the store type set before the failed attempt is still in
    // force.
    EXPECT_TRUE(FileSystem::fileExists(inImages(identity + ".jpg")));
}

// Replacing an image must give the name to a new file instead of overwriting the old bytes, or a
// reader in the middle of the old file would see a mixture of both.
TEST_F(ImageValueHolderTest, ImageFilesAreReplacedWholeNeverRewrittenInPlace)
{
    auto holder = KPImageValueHolder::holderWithImage(solidImage(8, 8, red), 1);
    storeToJSON(holder);
    String file = inImages(holder->valueIDText() + ".png");
    RefPtr<Data> first = read(file);
    // A reader that opened the old file (here: a second name for it) keeps seeing the old image whole.
    String reader = root().string() + "/reader.png";
    // A hard link is a second name for the same file content. Writing in place would change what
    // both names show, whereas putting a new file under the first name leaves the link with the
    // old bytes.
    ASSERT_EQ(::link(file.utf8().c_str(), reader.utf8().c_str()), 0);

    holder->setImage(solidImage(8, 8, blue));
    storeToJSON(holder);
    EXPECT_TRUE(read(reader)->isEqual(*first));
    RefPtr<Image> replaced = ImageCodec::decode(read(file)->span());
    EXPECT_TRUE(near(at(replaced, 4, 4), blue));
    EXPECT_EQ(imageFolderEntries(), std::vector<std::string> { (holder->valueIDText() + ".png").utf8() })
        << "no temporary file is left behind";
}

TEST_F(ImageValueHolderTest, StoredIdentitiesThatCannotNameAFileAreReplaced)
{
    // The quotes belong to the values because they are inserted into the JSON as they stand, which
    // lets 42 arrive as a number. The others try a parent path, a slash, an empty text and a short
    // word that is no accepted identity.
    const char* identities[] = { "\"../../escaped\"", "\"a/b\"", "\"\"", "42", "\"ABC\"" };
    for (const char* identity : identities) {
        SCOPED_TRACE(identity);
        OrvexTest::LogCapture log;
        auto holder = restore(
            format("{\"$class$\":\"KPImageValueHolder\",\"valueID\":%@,\"imageStoreType\":1}", { String(identity) }));
        ASSERT_TRUE(holder);
        // The replacement is made while loading, so the holder can be stored right away under its
        // new identity.
        EXPECT_TRUE(KPValueHolder::isFileNameSafeID(holder->valueID()));
        EXPECT_TRUE(log.contains("cannot name a file"));
        holder->setImage(solidImage(2, 2, red));
        storeToJSON(holder);
        EXPECT_TRUE(FileSystem::fileExists(inImages(holder->valueIDText() + ".png")));
    }
    EXPECT_FALSE(std::filesystem::exists(root() / "escaped.png"));

    // An identity set in memory is not used as a path either.
    auto holder = KPImageValueHolder::holderWithImage(solidImage(2, 2, red), 1);
    holder->setValueID("../outside");
    // Unlike loading, setValueID does not substitute a new identity. The holder has no file path
    // then, and its store writes nothing and leaves it dirty.
    EXPECT_TRUE(holder->imageFile().isNull());
    storeToJSON(holder);
    EXPECT_TRUE(holder->dirty());
    // One file for each of the five identities in the loop and none for the last holder.
    EXPECT_EQ(imageFolderEntries().size(), std::size(identities));
}

TEST_F(ImageValueHolderTest, MissingFilesFallBackToTheImagesSuite)
{
    auto png = ImageCodec::encodePNG(*solidImage(6, 6, green));
    // Keyed by the file's name, or by the bare identity.
    for (bool byIdentity : { false, true }) {
        SCOPED_TRACE(byIdentity);
        // A new identity for each pass, so that an entry stored by the first pass cannot satisfy
        // the second.
        String identity = KPValueHolder::newUUID();
        // The folder part of the asset's name does not matter: stored under
        // "/anywhere/<identity>.png", it is found by "<identity>.png".
        KPImageValueHolder::storeAsset(png, byIdentity ? identity : "/anywhere/" + identity + ".png");
        auto holder = restoredHolder(identity, 1);
        RefPtr<Image> image = holder->image();
        ASSERT_TRUE(image);
        EXPECT_EQ(image->scale(), 2) << "suite entries are read at the screen's scale";
        // The suite image has 6 pixels and is read at scale 2, so its width is 3 points. The size
        // of the loaded image takes the place of the 4 in the record.
        EXPECT_EQ(holder->width(), 3);
        EXPECT_TRUE(near(at(image, 3, 3), green));
        if (!byIdentity) {
            // The entry of the holder's file name goes with its assets.
            restoredHolder(identity, 1)->removeAssets();
            // Removal was asked of a different holder with the same identity, so the entry must be
            // found by name and not through a loaded image.
            EXPECT_FALSE(KPImageValueHolder::loadAsset(identity + ".png"));
        }
    }
    EXPECT_FALSE(KPImageValueHolder::loadAsset(String()));
}

// The holder that removes the file is restored without its image, so it cannot know the scale from
// memory and has to find the "@2x" file by its identity.
TEST_F(ImageValueHolderTest, RemovingAssetsDeletesTheStoredFileOfAnyScale)
{
    for (double scale : { 1.0, 2.0 }) {
        SCOPED_TRACE(scale);
        auto holder = KPImageValueHolder::holderWithImage(twoColourImage(20, 10, scale), 1);
        // A second holder with the same picture but another identity; its file must survive when
        // the first holder's assets are removed.
        auto other = KPImageValueHolder::holderWithImage(twoColourImage(20, 10, scale), 1);
        storeToJSON(holder);
        storeToJSON(other);
        ASSERT_EQ(imageFolderEntries().size(), 2u);
        // As a holder read back from its record, without its image loaded.
        restoredHolder(holder->valueIDText(), 1)->removeAssets();
        String kept = other->valueIDText() + (scale > 1 ? "@2x.png" : ".png");
        EXPECT_EQ(imageFolderEntries(), std::vector<std::string> { kept.utf8() }) << "only the holder's own file goes";
        other->removeAssets();
        EXPECT_TRUE(imageFolderEntries().empty());
    }
}

// The captured photo is red and the edited one blue, so bytes and colours tell which version was
// read. Asset holders leave the images folder empty because their image stays in the photo
// library.
TEST_F(ImageValueHolderTest, AssetHoldersReadThePhotoLibraryAndWriteNoFile)
{
    PhotoLibrary& library = PhotoLibrary::sharedPhotoLibrary();
    PhotoLibrary::NewAsset photo;
    // The bytes stay in this structure after the asset is added, so that the first captured
    // version can be compared later.
    photo.bytes = ImageCodec::encodeJPEG(*solidImage(40, 30, red), 0.9)->vector();
    photo.mediaSubtypes = PhotoAsset::PhotoDepthEffect;
    auto asset = library.addAsset(photo);
    ASSERT_TRUE(asset);
    auto edited = ImageCodec::encodeJPEG(*solidImage(40, 30, blue), 0.9);
    ASSERT_TRUE(library.updateAsset(asset->localIdentifier(), edited->span()));

    // Depth-effect photos are read as first captured when the store type asks for depth.
    EXPECT_TRUE(
        KPImageValueHolder::imageDataForAssetUID(asset->localIdentifier(), 3)->isEqual(*Data::create(photo.bytes)));
    // Store type 0 does not ask for depth, so the edited version is answered for the very same
    // asset.
    EXPECT_TRUE(KPImageValueHolder::imageDataForAssetUID(asset->localIdentifier(), 0)->isEqual(*edited));
    EXPECT_FALSE(KPImageValueHolder::imageDataForAssetUID("missing/L0/001", 0));

    // A store type of -1 leaves the choice to the holder. This asset's data has no depth, so the
    // result is 0 and not the HEIF type.
    auto holder = KPImageValueHolder::holderWithAssetUID(asset->localIdentifier(), "burst", 40, 30, kUTTypeJPEG, -1);
    EXPECT_EQ(holder->imageStoreType(), 0) << "no depth data";
    EXPECT_TRUE(holder->metadata());
    EXPECT_FALSE(holder->KPValueHolder::value()) << "metadata is read without decoding";
    auto unfetched
        = KPImageValueHolder::holderWithAssetUID(asset->localIdentifier(), {}, 40, 30, kUTTypeJPEG, -1, false);
    EXPECT_EQ(unfetched->imageStoreType(), 0);

    OrvexTest::LogCapture log;
    String json = KPJSONSerializer().serializeToString(holder, false);
    EXPECT_FALSE(holder->dirty());
    EXPECT_FALSE(log.contains("Stored image"));
    // The store clears the dirty flag without writing a file; the record needs the asset's
    // identifier and not a copy of the picture.
    EXPECT_TRUE(imageFolderEntries().empty());

    auto restored = KPJSONSerializer().deSerializeFromString(json).asRef<KPImageValueHolder>();
    EXPECT_EQ(restored->assetUID(), asset->localIdentifier());
    EXPECT_EQ(restored->burstIdentifier(), "burst");
    RefPtr<Image> image = restored->image();
    ASSERT_TRUE(image);
    // The restored holder has store type 0, so it shows the edited, blue version. The tolerance
    // allows for JPEG loss.
    EXPECT_TRUE(near(at(image, 20, 15), blue, 8));
    // An asset holder can give its image up and make it again.
    restored->clearCachedImage();
    EXPECT_FALSE(restored->KPValueHolder::value());
    EXPECT_TRUE(restored->image());

    ASSERT_TRUE(library.deleteAsset(asset->localIdentifier()));
    auto orphan = KPJSONSerializer().deSerializeFromString(json).asRef<KPImageValueHolder>();
    EXPECT_FALSE(orphan->image());
    // With the asset deleted there is no image to measure, so the width of 40 can come only from
    // the record.
    EXPECT_EQ(orphan->width(), 40);
}

// Dropping the decoded image is allowed once it can be read back. Before the first store, reset
// and clearCachedImage must both keep it, or the picture would be lost.
TEST_F(ImageValueHolderTest, ResetDropsOnlyImagesThatCanBeMadeAgain)
{
    auto holder = KPImageValueHolder::holderWithImage(solidImage(4, 4, red), 1);
    RefPtr<Image> original = holder->image();
    holder->reset();
    // Pointers are compared, so an equal image that was made again would not pass.
    EXPECT_EQ(holder->image().get(), original.get()) << "not stored yet: the only copy";
    holder->clearCachedImage();
    EXPECT_EQ(holder->image().get(), original.get());

    storeToJSON(holder);
    holder->reset();
    EXPECT_FALSE(holder->KPValueHolder::value());
    holder->resetAndReload();
    // The base class value shows whether an image is held in memory without asking for one;
    // image() would load it and hide the difference.
    ASSERT_TRUE(holder->KPValueHolder::value());
    EXPECT_TRUE(near(at(holder->image(), 1, 1), red));
}

// A clone has the same identity and so the same file path, which means that the two holders stand
// for one stored image and not for two.
TEST_F(ImageValueHolderTest, ClonesShareTheIdentityAndTheFile)
{
    auto holder = KPImageValueHolder::holderWithImage(solidImage(4, 4, red), 1);
    holder->setName("photo.png");
    storeToJSON(holder);
    auto copy = holder->clone();
    auto* clone = copy.get() ? dynamic_cast<KPImageValueHolder*>(copy.get()) : nullptr;
    ASSERT_TRUE(clone);
    EXPECT_TRUE(clone->isEqual(*holder));
    EXPECT_EQ(clone->name(), "photo.png");
    EXPECT_EQ(clone->imageFile(), holder->imageFile());
    // The clone shares the image object itself; nothing is decoded a second time for it.
    EXPECT_EQ(clone->image().get(), holder->image().get());
    EXPECT_EQ(clone->width(), 4);
}

TEST_F(ImageValueHolderTest, StoreTypeTables)
{
    EXPECT_TRUE(KPImageValueHolder::imageFileExtension(4).isNull());
    EXPECT_TRUE(KPImageValueHolder::imageFileExtension(-1).isNull());
    EXPECT_EQ(KPImageValueHolder::imageFileExtension(3), "heif");

    auto png = KPImageValueHolder::holderWithImage(solidImage(2, 2, red), 1);
    // The saveImageAs numbers are not store types: 1 asks for JPEG (0), 2 for PNG (1) and 3 for
    // HEIF (3). With 0 the value keeps its own type, so the PNG holder gives 1 and a plain image
    // 0. An unknown 9 leaves the PNG holder at 1.
    struct Choice {
        Value value;
        int64_t saveImageAs;
        int64_t expected;
    } choices[] = {
        { png, 0, 1 },
        { png, 1, 0 },
        { png, 2, 1 },
        { png, 3, 3 },
        { png, 9, 1 },
        { solidImage(2, 2, red), 0, 0 },
        { Value(), 2, 1 },
    };
    for (const auto& choice : choices)
        EXPECT_EQ(KPImageValueHolder::imageStoreType(choice.value, choice.saveImageAs), choice.expected);

    // Upper case is accepted, so "PUBLIC.PNG" gives 1. An identifier outside the table, such as
    // TIFF, answers the default passed in, here -1.
    struct Identifier {
        const char* uti;
        int64_t expected;
    } identifiers[] = { { kUTTypeJPEG, 0 }, { kUTTypePNG, 1 }, { kUTTypeGIF, 2 }, { kUTTypeHEIF, 3 },
        { kUTTypeHEIC, 3 }, { "PUBLIC.PNG", 1 }, { kUTTypeTIFF, -1 } };
    for (const auto& identifier : identifiers)
        EXPECT_EQ(KPImageValueHolder::imageStoreTypeForUTI(identifier.uti, -1), identifier.expected) << identifier.uti;

    EXPECT_EQ(png->uti(), kUTTypePNG);
    EXPECT_EQ(png->mimeType(), "image/png");
    EXPECT_EQ(png->description(), "Image<2x2, png>");
    // A change of store type makes the holder dirty; taking the stored one while loading does not.
    auto restored = restoredHolder(KPValueHolder::newUUID(), 3);
    EXPECT_FALSE(restored->dirty());
    EXPECT_EQ(restored->imageStoreType(), 3);
    // Setting the type it already has is no change and must not cause another write, while setting
    // metadata marks the holder dirty even if the dictionary is empty.
    restored->setImageStoreType(3);
    EXPECT_FALSE(restored->dirty());
    restored->setMetadata(Dictionary::create());
    EXPECT_TRUE(restored->dirty());
}

// A plain image put into a variable is wrapped in a JPEG holder that knows its context. Unwrapping
// the variable's value must give back the same image object, not a copy.
TEST_F(ImageValueHolderTest, ContextsKeepPlainImagesInHolders)
{
    auto context = make<KPActionContext>();
    auto image = solidImage(3, 3, red);
    context->setValueForVariable("picture", image);
    Value stored = context->variables()->get("picture");
    auto* holder = stored.as<KPImageValueHolder>();
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->context().get(), context.get());
    EXPECT_EQ(holder->imageStoreType(), 0);
    EXPECT_EQ(KPValueHolder::value(context->valueForVariable("picture")).object(), image.get());
}

TEST_F(ImageValueHolderTest, UploadEncodingCarriesTheMetadata)
{
    auto metadata = Dictionary::create({ { "{Exif}", Dictionary::create({ { "UserComment", "upload" } }) } });
    auto image = solidImage(8, 8, red);
    auto jpeg = KPImageValueHolder::imageData(*image, metadata.get(), nullptr, nullptr, 0);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(ImageCodec::formatOf(jpeg->span()), ImageFormat::JPEG);
    auto properties = ImageProperties::read(jpeg->span());
    ASSERT_TRUE(properties);
    // Read from the encoded bytes, so the comment must have been written into the file and not
    // merely kept beside it.
    EXPECT_EQ(properties->get("{Exif}").valueForKey("UserComment"), Value("upload"));
    EXPECT_EQ(ImageCodec::formatOf(KPImageValueHolder::imageData(*image, metadata.get(), nullptr, nullptr, 1)->span()),
        ImageFormat::PNG);
    EXPECT_EQ(ImageCodec::formatOf(KPImageValueHolder::imageData(*image, metadata.get(), nullptr, nullptr, 3)->span()),
        ImageFormat::HEIF);
    // The shorter overload takes no metadata and encodes the image for the given store type, here
    // GIF.
    EXPECT_EQ(ImageCodec::formatOf(KPImageValueHolder::imageData(*image, 2)->span()), ImageFormat::GIF);
}

// A restored backup's images join the images folder: one of the same name is replaced, the others
// stay; into an empty folder they all arrive and the restored folder is gone.
TEST_F(ImageValueHolderTest, ImportedImagesReplaceOnlyFilesOfTheirNames)
{
    namespace fs = std::filesystem;
    fs::path images(imageFolder().utf8());
    // The restored folder lies beside the images folder and not in it, so its files cannot be
    // mistaken for images that are already there.
    fs::path restored = fs::path(imageFolder().utf8()).parent_path() / "restored";
    // Creates the parent folder first, because a stream does not make one. The temporary stream
    // closes at the end of its statement, so the bytes are in the file before the import runs.
    auto writeBytes = [](const fs::path& path, const char* bytes) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << bytes;
    };
    auto readBytes = [](const fs::path& path) {
        std::ifstream stream(path);
        return std::string(std::istreambuf_iterator<char>(stream), {});
    };
    for (bool emptyBefore : { true, false }) {
        SCOPED_TRACE(emptyBefore ? "empty images folder" : "images folder with files");
        // Each pass starts from a newly made images folder; otherwise the files imported by the
        // first pass would still be there in the second.
        fs::remove_all(images);
        fs::create_directories(images);
        if (!emptyBefore) {
            writeBytes(images / "same.png", "old");
            writeBytes(images / "kept.png", "kept");
        }
        writeBytes(restored / "same.png", "new");
        writeBytes(restored / "other.jpg", "other");
        EXPECT_TRUE(KPImageValueHolder::importAssetsFromFolder(String(restored.string())));
        EXPECT_EQ(readBytes(images / "same.png"), "new");
        EXPECT_EQ(readBytes(images / "other.jpg"), "other");
        // "kept.png" exists before the import in the second pass alone. Its survival there shows
        // that the folder is merged and not exchanged as a whole.
        EXPECT_EQ(fs::exists(images / "kept.png"), !emptyBefore);
        // Clears what may be left of the source folder for the next pass; remove_all accepts a
        // folder that is already gone.
        fs::remove_all(restored);
    }
}
