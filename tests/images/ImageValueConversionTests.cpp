/*
 * These tests turn values of many kinds (images, bytes, links, lists, file paths, contacts,
 * holders) into images, names, metadata and depth or matte data through UIImageExtended, and check
 * what updating that data does to holders and their files. The fixture registers a URL protocol
 * that answers for two test hosts from an in-memory table, so link cases run without a network.
 * Table and request counter are static, shared by the tests and the protocol instances, and are
 * reset before each test; a test fills the table before it converts a link. Holders reach the disk
 * by being serialized to JSON.
 */
#include "ImageStoreTestSupport.h"
#include "support/AuxiliaryDataSample.h"
#include "contacts/Contact.h"
#include "contacts/ContactStore.h"
#include "fs/Paths.h"
#include "image/ImageProperties.h"
#include "model/KPJSONSerializer.h"
#include "net/URL.h"
#include "net/URLProtocol.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "types/TypeIdentifiers.h"
#include "utilities/KPContact.h"
#include "utilities/KPContactValueHolder.h"
#include "utilities/KPDataValueHolder.h"
#include "utilities/UIImageExtended.h"
#include <map>

using namespace Orvex;
using namespace ImageTest;

namespace {

// Serves "https://pictures.test/<path>" and "https://icons.weather.test/<path>" from a table, counting
// requests; a path not in the table fails.
class PicturesProtocol final : public URLProtocol {
public:
    using URLProtocol::URLProtocol;

    // Keys are URL paths without the host, so one entry such as "/img/10d.png" answers for both
    // hosts. The table is a function-local static because the loading system creates the protocol
    // objects, and a test has no instance to hand it to.
    static std::map<std::string, RefPtr<Data>>& served()
    {
        static std::map<std::string, RefPtr<Data>> table;
        return table;
    }
    // Answers a reference, so that SetUp can assign 0 to it and startLoading can increment the
    // same counter.
    static int& requests()
    {
        static int count = 0;
        return count;
    }
    static bool canInitWithRequest(const URLRequest& request)
    {
        String host = request.url()->host();
        return host == "pictures.test" || host == "icons.weather.test";
    }
    // The request is counted before the lookup, so a path that fails counts as well; a count of 0
    // therefore means that no load reached this protocol at all. A load ends in exactly one way:
    // either the failure, or response, data and finish in that order.
    void startLoading() override
    {
        ++requests();
        auto found = served().find(request().url()->path().utf8());
        if (found == served().end()) {
            client().didFailWithError({ "NSURLErrorDomain", -1100, "not found" });
            return;
        }
        client().didReceiveResponse(URLResponse(request().url(), "image/png", int64_t(found->second->length()), {}));
        client().didLoadData(found->second->span());
        client().didFinishLoading();
    }
};

using OrvexTest::auxiliaryDataSample;

// Just the latitude varies between tests; the rest is fixed. The reference is "N", so callers pass
// positive latitudes.
RefPtr<Dictionary> gps(double latitude)
{
    return Dictionary::create({ { "{GPS}",
        Dictionary::create({ { "Latitude", Value(latitude) }, { "LatitudeRef", "N" }, { "Longitude", Value(13.4) },
            { "LongitudeRef", "E" } }) } });
}

RefPtr<Dictionary> comment(const char* text)
{
    return Dictionary::create({ { "{Exif}", Dictionary::create({ { "UserComment", text } }) } });
}

// A missing dictionary and a missing latitude both read as 0. Tests that must see a written
// position therefore use values other than 0, such as 48.1, which an absent entry cannot match.
double latitudeIn(const RefPtr<Dictionary>& metadata)
{
    return metadata ? metadata->get("{GPS}").valueForKey("Latitude").doubleValue() : 0;
}

// Answers a nil value when either the metadata or its Exif part is missing, so a dropped comment
// can be checked with isNil without testing each level first.
Value commentIn(const RefPtr<Dictionary>& metadata)
{
    Dictionary* exif = metadata ? metadata->get("{Exif}").asDictionary() : nullptr;
    return exif ? exif->get("UserComment") : Value();
}

class ImageValueConversionTest : public DataRootTest {
protected:
    // The table and the counter outlive a single test, so they are emptied here; otherwise a
    // picture served for an earlier test could satisfy a later one, and request counts would add
    // up.
    void SetUp() override
    {
        DataRootTest::SetUp();
        URLProtocol::registerClass<PicturesProtocol>();
        PicturesProtocol::served().clear();
        PicturesProtocol::requests() = 0;
    }
    // Undoes SetUp in reverse order: the protocol goes first, then the base fixture's data folder.
    void TearDown() override
    {
        URLProtocol::unregisterClass<PicturesProtocol>();
        DataRootTest::TearDown();
    }
    // Called for its side effect as much as for its result: serializing a holder is what writes
    // its image file, so several tests discard the JSON and then look at the file.
    static String storeToJSON(const RefPtr<KPImageValueHolder>& holder)
    {
        return KPJSONSerializer().serializeToString(holder, false);
    }
    static RefPtr<KPImageValueHolder> restore(const String& json)
    {
        return KPJSONSerializer().deSerializeFromString(json).asRef<KPImageValueHolder>();
    }
    // A contact of the store with a photo of that width.
    static RefPtr<KPContact> contactWithPhoto(int width)
    {
        // The record must be saved before the KPContact loads it, since the load finds it by
        // identifier in the shared store. The save is checked with EXPECT because ASSERT needs a
        // function that returns void.
        auto record = Contact::create();
        record->setGivenName("Pia");
        record->setImageData(ImageCodec::encodePNG(*solidImage(width, 2, green)));
        EXPECT_TRUE(ContactStore::shared()->save(*record));
        auto contact = make<KPContact>();
        contact->loadFromContactsStore(record->identifier(), false);
        return contact;
    }
};

} // namespace

// Each source picture has its own width, from 4 to 9 pixels, so the width of the result tells
// which source it was made from. A list holding the link and the plain image must give 7, not 4:
// its first element counts.
TEST_F(ImageValueConversionTest, EveryKindOfValue)
{
    auto image = twoColourImage(4, 2);
    auto png = ImageCodec::encodePNG(*twoColourImage(5, 2));
    // The one picture encoded with a position. Its latitude of 52.5 must come through the data
    // holder, while the other cases with metadata expect 0.
    auto jpeg = ImageProperties::encode(*twoColourImage(6, 2), ImageFormat::JPEG, 1.0, *gps(52.5));
    PicturesProtocol::served()["/shots/seven.png"] = ImageCodec::encodePNG(*twoColourImage(7, 2));
    String documentFile = Paths::join(Paths::documentsFolder(), "eight.png");
    FileSystem::writeAtomically(documentFile, ImageCodec::encodePNG(*twoColourImage(8, 2))->span());

    auto dataHolder = KPDataValueHolder::holderWithData(Value(jpeg), kUTTypeJPEG, "holiday");
    auto imageHolder = KPImageValueHolder::holderWithImageData(png, kUTTypePNG, 0);
    imageHolder->setName("scan");
    auto contact = contactWithPhoto(9);
    // This holder is given the contact's identifier and not the contact object, so its picture has
    // to be found through the contact store.
    auto contactHolder = KPValueHolder::holderWithId<KPContactValueHolder>(contact->contactID());
    auto link = URL::create("https://pictures.test/shots/seven.png");

    struct Case {
        const char* what;
        Value value;
        int width; // 0: no image
        // A 0 stands for metadata that is present but has no latitude, because latitudeIn answers
        // 0 then. The loop tests for presence with "latitude >= 0", so 0 and -1 are different
        // expectations.
        double latitude; // of the metadata; -1: no metadata
        const char* name; // nullptr: no name
    } cases[] = {
        { "image", Value(image), 4, 0, nullptr },
        { "data", Value(png), 5, 0, nullptr },
        { "link", Value(link), 7, 0, "seven.png" },
        { "list of a link", Value(Array::create({ Value(link), Value(image) })), 7, -1, nullptr },
        { "empty list", Value(Array::create()), 0, -1, nullptr },
        { "text naming a file", Value(documentFile), 8, 0, "eight.png" },
        // Outside text never makes the program fetch: only link values are loaded.
        { "text of a link", Value("https://pictures.test/shots/seven.png"), 0, -1, "seven.png" },
        { "text of neither", Value("just words"), 0, -1, "just words" },
        { "number", Value(int32_t(3)), 0, -1, nullptr },
        { "JPEG in a data holder", Value(dataHolder), 6, 52.5, "holiday" },
        { "image holder", Value(imageHolder), 5, 0, "scan" },
        { "contact", Value(contact), 9, -1, nullptr },
        { "contact holder", Value(contactHolder), 9, -1, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RefPtr<Image> made = UIImageExtended::imageWithValue(c.value);
        EXPECT_EQ(made ? made->pixelWidth() : 0, c.width);
        RefPtr<Dictionary> metadata = UIImageExtended::imageMetadata(c.value);
        EXPECT_EQ(bool(metadata), c.latitude >= 0);
        if (metadata) {
            EXPECT_NEAR(latitudeIn(metadata), c.latitude, 1e-6);
        }
        String name = UIImageExtended::imageNameForValue(c.value);
        // A case without a name expects the default String, the same value that a missing name
        // gives.
        EXPECT_EQ(name, c.name ? String(c.name) : String());
    }
    // An image holder hands its image out and gives up its decoded copy, which it can make again.
    EXPECT_FALSE(imageHolder->KPValueHolder::value());

    // Auxiliary data comes from the bytes a value stands for, or from an image holder's own.
    auto fromData = UIImageExtended::imageAuxiliaryData(Value(dataHolder));
    // A value that stands for bytes answers a dictionary even if the bytes hold no auxiliary
    // image: here it exists and is empty. Values without such bytes, in the loop below, answer
    // null instead.
    ASSERT_TRUE(fromData);
    EXPECT_TRUE(fromData->isEmpty());
    imageHolder->setMatteData(auxiliaryDataSample(3, 3, 1));
    auto fromHolder = UIImageExtended::imageAuxiliaryData(Value(imageHolder));
    ASSERT_TRUE(fromHolder);
    EXPECT_EQ(fromHolder->count(), 1u);
    // The entry is the matte set on the holder two steps earlier; the count of 1 shows that the
    // kind the holder lacks gets no entry.
    EXPECT_TRUE(fromHolder->get(KEY_IMAGE_MATTE_EFFECTS_DATA).isEqual(imageHolder->matteData()));
    for (const Value& none : { Value(image), Value(contactHolder), Value("just words"), Value(int32_t(3)) })
        EXPECT_FALSE(UIImageExtended::imageAuxiliaryData(none)) << none.description().utf8();
}

// Widths again tell the source: 3 is the icon file in the resources folder, 5 the served 11d.png,
// and 7 the served 10d.png. The icon 10d.png exists in both places with different widths, so a
// wrong choice shows.
TEST_F(ImageValueConversionTest, LinksAskTheImageCacheBeforeDownloading)
{
    OrvexTest::TemporaryDirectory resources;
    auto icons = resources.path() / "App Data" / "Weather Icons";
    std::filesystem::create_directories(icons);
    FileSystem::writeAtomically(
        String((icons / "10d.png").string()), ImageCodec::encodePNG(*solidImage(3, 3, blue))->span());
    PicturesProtocol::served()["/img/11d.png"] = ImageCodec::encodePNG(*solidImage(5, 5, red));
    PicturesProtocol::served()["/img/10d.png"] = ImageCodec::encodePNG(*solidImage(7, 7, red));
    // The value is copied into a string because the pointer from getenv may become invalid once
    // setenv changes the variable. An empty optional records that the variable was not set.
    std::optional<std::string> savedResources;
    if (const char* value = std::getenv("ORVEX_RESOURCES"))
        savedResources = value;
    setenv("ORVEX_RESOURCES", resources.path().c_str(), 1);
    setenv("ORVEX_WEATHER_ICON_HOST", "icons.weather.test", 1);

    auto shipped = UIImageExtended::imageWithValue(Value(URL::create("https://icons.weather.test/img/10d.png")));
    ASSERT_TRUE(shipped);
    EXPECT_EQ(shipped->pixelWidth(), 3);
    EXPECT_EQ(PicturesProtocol::requests(), 0) << "a shipped icon is not downloaded";
    // An icon that is not shipped is downloaded, and so is every link of another host.
    auto downloaded = UIImageExtended::imageWithValue(Value(URL::create("https://icons.weather.test/img/11d.png")));
    ASSERT_TRUE(downloaded);
    EXPECT_EQ(downloaded->pixelWidth(), 5);
    // One request in all: the shipped icon added none and the download added one. The same count
    // after the text cases shows that they did not load anything.
    EXPECT_EQ(PicturesProtocol::requests(), 1);
    // A link in a text is no image: outside text never makes the program download.
    EXPECT_FALSE(UIImageExtended::imageWithValue(Value("https://icons.weather.test/img/11d.png")));
    EXPECT_FALSE(UIImageExtended::imageMetadata(Value("https://icons.weather.test/img/11d.png")));
    EXPECT_EQ(PicturesProtocol::requests(), 1);
    // Without the setting no link is a weather icon.
    unsetenv("ORVEX_WEATHER_ICON_HOST");
    // The same link gave the shipped icon of width 3 above and now gives the served one of width
    // 7. The setting must therefore take effect on each call, not just on the first.
    EXPECT_EQ(
        UIImageExtended::imageWithValue(Value(URL::create("https://icons.weather.test/img/10d.png")))->pixelWidth(), 7);

    // Puts the process environment back for the tests that follow, telling a variable that had a
    // value from one that was not set.
    if (savedResources)
        setenv("ORVEX_RESOURCES", savedResources->c_str(), 1);
    else
        unsetenv("ORVEX_RESOURCES");
}

// The last argument of updateImageMetadata chooses between extending (false) and replacing (true).
// The Exif comment acts as the marker: it has to survive the first kind of update and vanish with
// the second.
TEST_F(ImageValueConversionTest, MetadataUpdatedAndReadBackFromTheFile)
{
    struct Format {
        const char* name;
        ImageFormat format;
        const char* uti;
        const char* extension;
    } formats[] = {
        { "JPEG", ImageFormat::JPEG, kUTTypeJPEG, "jpg" },
        { "HEIF", ImageFormat::HEIF, kUTTypeHEIF, "heif" },
    };
    for (const auto& f : formats) {
        SCOPED_TRACE(f.name);
        auto bytes = ImageProperties::encode(*twoColourImage(16, 8), f.format, 0.9, *comment("original"));
        auto holder = KPImageValueHolder::holderWithImageData(bytes, f.uti, 0);
        EXPECT_EQ(commentIn(holder->metadata()), Value("original"));

        // Extending keeps what the file had; the holder itself is answered.
        Value updated = UIImageExtended::updateImageMetadata(Value(holder), gps(48.1), false);
        // Compares object pointers: the holder is changed in place, so code that already refers to
        // it sees the new metadata.
        EXPECT_EQ(updated.object(), holder.get());
        storeToJSON(holder);
        String file = inImages(holder->valueIDText() + "." + f.extension);
        auto written = read(file);
        ASSERT_TRUE(written);
        EXPECT_EQ(ImageCodec::formatOf(written->span()), f.format);
        // Position and comment are both read from the file's own bytes, not from the holder, so
        // the merged metadata must really have been written.
        EXPECT_NEAR(latitudeIn(ImageProperties::read(written->span())), 48.1, 1e-6);
        EXPECT_EQ(commentIn(ImageProperties::read(written->span())), Value("original"));

        // A holder loaded again reads the metadata from its file.
        auto restored = restore(storeToJSON(holder));
        ASSERT_TRUE(restored);
        EXPECT_NEAR(latitudeIn(UIImageExtended::imageMetadata(Value(restored))), 48.1, 1e-6);

        // Replacing drops what the new metadata leaves out.
        UIImageExtended::updateImageMetadata(Value(restored), gps(10.5), true);
        // The restored holder has the identity of the first one, so this store replaces the same
        // file, which is then read again under the unchanged name.
        storeToJSON(restored);
        auto replaced = ImageProperties::read(read(file)->span());
        EXPECT_NEAR(latitudeIn(replaced), 10.5, 1e-6);
        EXPECT_TRUE(commentIn(replaced).isNil());
    }

    // Without metadata the value comes back as it was, even a plain image; with metadata a plain image
    // becomes a JPEG holder.
    auto image = solidImage(4, 4, red);
    EXPECT_EQ(UIImageExtended::updateImageMetadata(Value(image), nullptr, false).object(), image.get());
    auto made = UIImageExtended::updateImageMetadata(Value(image), gps(1.5), false).asRef<KPImageValueHolder>();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->imageStoreType(), 0);
    EXPECT_NEAR(latitudeIn(made->metadata()), 1.5, 1e-6);
    // The new metadata held nothing but a position, so the width of 4 can come only from the image
    // itself: extending starts from the image's own properties even when no holder existed.
    EXPECT_EQ(made->metadata()->get("PixelWidth"), Value(int32_t(4))) << "extends the image's own";
    EXPECT_EQ(UIImageExtended::updateImageMetadata(Value("no image"), gps(1), false), Value("no image"));
}

// Disparity and matte samples differ in size, 12x10 against 7x5, so mixing up the two kinds would
// fail the comparisons. As with metadata, false extends and true replaces.
TEST_F(ImageValueConversionTest, AuxiliaryDataUpdatedAndReadBack)
{
    auto depth = auxiliaryDataSample(12, 10, 3);
    auto matte = auxiliaryDataSample(7, 5, 90);
    auto image = twoColourImage(16, 8);

    // A new HEIF holder of a plain image, extended: what it did not have is taken as given.
    auto holder = UIImageExtended::updateImageAuxiliaryData(
        Value(image), Dictionary::create({ { KEY_IMAGE_DISPARITY_DATA, depth } }), false)
                      .asRef<KPImageValueHolder>();
    ASSERT_TRUE(holder);
    // A plain image becomes a HEIF holder here, whereas a metadata update makes a JPEG one (type
    // 0), because a JPEG file would not take the depth data.
    EXPECT_EQ(holder->imageStoreType(), 3);
    EXPECT_TRUE(holder->disparityData()->isEqual(*depth));
    ASSERT_TRUE(holder->matteData());
    EXPECT_TRUE(holder->matteData()->isEmpty());
    Value same = UIImageExtended::updateImageAuxiliaryData(
        Value(holder), Dictionary::create({ { KEY_IMAGE_MATTE_EFFECTS_DATA, matte } }), false);
    EXPECT_EQ(same.object(), holder.get());
    // The second update named just the matte, so the disparity set before must still be there.
    EXPECT_TRUE(holder->disparityData()->isEqual(*depth));
    EXPECT_TRUE(holder->matteData()->isEqual(*matte));

    // Encoded for upload, the HEIF file carries both images, read back unchanged.
    auto heif = KPImageValueHolder::imageData(
        *image, comment("aux").get(), holder->disparityData().get(), holder->matteData().get(), 3);
    ASSERT_TRUE(heif);
    auto read = UIImageExtended::imageAuxiliaryData(Value(heif));
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->get(KEY_IMAGE_DISPARITY_DATA).isEqual(Value(depth)));
    EXPECT_TRUE(read->get(KEY_IMAGE_MATTE_EFFECTS_DATA).isEqual(Value(matte)));
    EXPECT_EQ(commentIn(UIImageExtended::metadata(*heif)), Value("aux"));
    // Adding two auxiliary images must leave the main picture decodable at its own width of 16
    // pixels.
    EXPECT_EQ(ImageCodec::decode(heif->span())->pixelWidth(), 16);

    // Rewriting the file's metadata keeps its depth and matte images.
    auto rewritten = UIImageExtended::addMetadata(heif, gps(3.5).get());
    EXPECT_NEAR(latitudeIn(UIImageExtended::metadata(*rewritten)), 3.5, 1e-6);
    EXPECT_TRUE(UIImageExtended::disparityData(*rewritten)->isEqual(*depth));
    EXPECT_TRUE(UIImageExtended::matteData(*rewritten)->isEqual(*matte));

    // Replacing clears a kind the dictionary leaves out.
    UIImageExtended::updateImageAuxiliaryData(
        Value(holder), Dictionary::create({ { KEY_IMAGE_DISPARITY_DATA, matte } }), true);
    // The matte sample is stored under the disparity key on purpose: the holder already had the
    // depth sample there, so an update that did nothing would be noticed.
    EXPECT_TRUE(holder->disparityData()->isEqual(*matte));
    // After a replacement the missing kind is null, not the empty data that extending a new holder
    // left, and so it gets no entry in the dictionary read next.
    EXPECT_FALSE(holder->matteData());
    auto afterReplace = UIImageExtended::imageAuxiliaryData(Value(holder));
    EXPECT_EQ(afterReplace->count(), 1u);

    // Without a dictionary, or without an image, the value comes back as it was.
    EXPECT_EQ(UIImageExtended::updateImageAuxiliaryData(Value(image), nullptr, true).object(), image.get());
    EXPECT_EQ(UIImageExtended::updateImageAuxiliaryData(Value(int32_t(1)), depth, true), Value(int32_t(1)));
}

TEST_F(ImageValueConversionTest, AuxiliaryDataAFileCannotTake)
{
    auto image = twoColourImage(8, 8);
    auto depth = auxiliaryDataSample(4, 4, 0);
    OrvexTest::LogCapture log;
    // JPEG files carry no depth: the metadata is written, the depth is not, and the failure is logged.
    auto jpeg = KPImageValueHolder::imageData(*image, gps(2.5).get(), depth.get(), nullptr, 0);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(ImageCodec::formatOf(jpeg->span()), ImageFormat::JPEG);
    EXPECT_NEAR(latitudeIn(UIImageExtended::metadata(*jpeg)), 2.5, 1e-6);
    // The failed depth step does not cost the caller the result: the JPEG with its position is
    // still answered, and the log is the sign that something was left out.
    EXPECT_TRUE(log.contains("UIImage.alterImageData: Could not create data from image destination"));

    // Data that is not one 8-bit component is refused, and the file stays as written so far.
    auto wide = auxiliaryDataSample(4, 4, 0, 0x68646973);
    auto heif = ImageCodec::encodeHEIF(*image, 0.9);
    String error;
    EXPECT_FALSE(ImageCodec::replacingAuxiliaryData(heif->span(), wide.get(), nullptr, &error));
    EXPECT_FALSE(error.isEmpty());
    auto kept = UIImageExtended::alterImageData(heif, nullptr, wide.get(), nullptr);
    // The very same data object comes back, not an equal copy. No metadata was passed either, so
    // there was nothing else to write.
    EXPECT_EQ(kept.get(), heif.get());
}
