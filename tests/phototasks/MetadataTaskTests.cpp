/*
 * Runs the tasks that read and write image metadata, GPS position and auxiliary data, and checks
 * their result code, fail message and output value. A test builds JPEG holders in memory, hands
 * them to runTask with the variables the task is to read, and inspects the outcome. For a list the
 * metadata and location readers keep one place per input, with null where nothing was found, while
 * the updating tasks give a list even for a single image. The updating tests look at the input
 * holder again afterwards, because the changes must land on copies.
 */
#include "PhotoTaskTestSupport.h"
#include "location/Placemark.h"
#include "location/ReverseGeocoder.h"
#include "tasks/media/KPTask_GetImageAuxiliaryData.h"
#include "tasks/media/KPTask_GetImageLocation.h"
#include "tasks/media/KPTask_GetImageMetadata.h"
#include "tasks/media/KPTask_UpdateImageAuxiliaryData.h"
#include "tasks/media/KPTask_UpdateImageLocation.h"
#include "tasks/media/KPTask_UpdateImageMetadata.h"
#include "utilities/KPAddress.h"
#include "utilities/KPLocation.h"
#include "utilities/UIImageExtended.h"

using namespace Orvex;
using namespace PhotoTest;

namespace {

class MetadataTaskTest : public PhotoTaskTest { };

// Gives null both for an image without metadata and for metadata without a "{GPS}" dictionary, so
// one check covers either case.
Dictionary* gpsOf(const Value& image)
{
    auto metadata = UIImageExtended::imageMetadata(image);
    return metadata ? metadata->get("{GPS}").asDictionary() : nullptr;
}

} // namespace

TEST_F(MetadataTaskTest, GetMetadataKeepsOnePlaceForEveryImage)
{
    auto withGps = jpegHolder(gpsMetadata(48.5, "N", 2.25, "E"));
    auto list = Array::create({ Value(withGps), Value("no image here"), Value(jpegHolder(nullptr, 9)) });
    auto outcome = runTask(KPTask::newTask<KPTask_GetImageMetadata>(1), Value(list));
    EXPECT_EQ(outcome.result, 0);
    auto* entries = outcome.value.asArray();
    ASSERT_TRUE(entries);
    // The count comes before the positions are read: a task that dropped the text would give 2
    // entries and move the last photo to index 1.
    ASSERT_EQ(entries->count(), 3u);
    EXPECT_NEAR(entries->at(0).valueForKey("{GPS}").valueForKey("Latitude").doubleValue(), 48.5, 1e-6);
    EXPECT_TRUE(entries->at(1).isNull());
    // This holder was made without metadata of its own, yet its place holds a dictionary; null is
    // what the text got, which is no image.
    EXPECT_TRUE(entries->at(2).as<Dictionary>());

    // The entries are copies: changing one leaves the holder's metadata as it was.
    entries->at(0).as<Dictionary>()->remove("{GPS}");
    EXPECT_TRUE(withGps->metadata()->contains("{GPS}"));
}

TEST_F(MetadataTaskTest, MandatoryReadingTasksFailWhenNothingIsFound)
{
    struct Case {
        RefPtr<KPTask> task;
        const char* message;
    } cases[] = {
        { KPTask::newTask<KPTask_GetImageMetadata>(1), "No metadata" },
        { KPTask::newTask<KPTask_GetImageLocation>(1), "No location" },
        { KPTask::newTask<KPTask_GetImageAuxiliaryData>(1), "No auxiliary data" },
    };
    // One task object runs twice, so a failed first run must leave nothing behind that would let
    // the second one succeed.
    for (auto& c : cases) {
        c.task->setMandatory(true);
        auto single = runTask(c.task, Value("no image"));
        EXPECT_EQ(single.result, 1) << c.message;
        EXPECT_EQ(single.failMessage, String(c.message));
        // An empty list counts as finding nothing too. Here the result code is compared, not the
        // message.
        auto empty = runTask(c.task, Value(Array::create()));
        EXPECT_EQ(empty.result, 1) << c.message;
    }
    // Not mandatory, a photo without GPS gives nothing and succeeds.
    auto plain = runTask(KPTask::newTask<KPTask_GetImageLocation>(1), Value(jpegHolder(nullptr)));
    EXPECT_EQ(plain.result, 0);
    EXPECT_FALSE(plain.value);
}

TEST_F(MetadataTaskTest, GetLocationReadsReferencesInAnyCase)
{
    // The references are in lower case. A case-sensitive comparison with "S" and "W" would miss
    // them and give 33.5 and 70.25 instead of -33.5 and -70.25.
    auto southWest = jpegHolder(Dictionary::create({ { "{GPS}",
        Dictionary::create({ { "Latitude", Value(33.5) }, { "LatitudeRef", "s" }, { "Longitude", Value(70.25) },
            { "LongitudeRef", "w" } }) } }));
    // Half a position is no location: with the longitude missing the entry must be null and not a
    // location with longitude 0.
    auto onlyLatitude = jpegHolder(Dictionary::create(
        { { "{GPS}", Dictionary::create({ { "Latitude", Value(10.0) }, { "LatitudeRef", "N" } }) } }));
    auto outcome = runTask(KPTask::newTask<KPTask_GetImageLocation>(1), Value(Array::create({ Value(southWest), Value(onlyLatitude) })));
    ASSERT_EQ(outcome.result, 0);
    auto* list = outcome.value.asArray();
    ASSERT_TRUE(list && list->count() == 2);
    auto* location = list->at(0).as<KPLocation>();
    ASSERT_TRUE(location);
    EXPECT_NEAR(location->latitude(), -33.5, 1e-6);
    EXPECT_NEAR(location->longitude(), -70.25, 1e-6);
    EXPECT_TRUE(list->at(1).isNull());
}

namespace {

class StreetGeocoder final : public ReverseGeocodingProvider {
public:
    ReverseGeocodeResult reverseGeocode(GeoCoordinate coordinate) override
    {
        if (coordinate.latitude < 0)
            return { {}, GeocodeError { GeocodeError::NoResult, "none" } };
        return { { Placemark::create(coordinate, Dictionary::create({ { "Street", "1 Harbour Road" }, { "City", "Portsea" } })) }, {} };
    }
};

} // namespace

TEST_F(MetadataTaskTest, ObtainAddressLooksUpEachLocation)
{
    ReverseGeocoder::setProvider(make<StreetGeocoder>());
    auto task = KPTask::newTask<KPTask_GetImageLocation>(1);
    task->setObtainAddress(true);
    auto north = jpegHolder(gpsMetadata(50.8, "N", 1.1, "W"));
    auto south = jpegHolder(gpsMetadata(33.9, "S", 151.2, "E"));
    auto outcome = runTask(task, Value(Array::create({ Value(north), Value("none"), Value(south) })));
    // Taken out before the first ASSERT, because a failed ASSERT returns from the test at once and
    // would leave the provider installed for the tests after it.
    ReverseGeocoder::setProvider(nullptr);
    ASSERT_EQ(outcome.result, 0);
    auto* list = outcome.value.asArray();
    ASSERT_TRUE(list && list->count() == 3);
    auto found = list->at(0).as<KPLocation>()->address();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->city(), String("Portsea"));
    EXPECT_FALSE(list->at(2).as<KPLocation>()->address()) << "a failed lookup leaves no address";

    // A single image gives the location itself and not a list of one. The provider is gone by now,
    // so the address is not looked at.
    auto single = runTask(task, Value(north));
    ASSERT_TRUE(single.value.as<KPLocation>());
}

TEST_F(MetadataTaskTest, UpdateLocationWritesCoordinatesOnCopies)
{
    auto original = jpegHolder(gpsMetadata(48.5, "N", 2.25, "E"));
    auto task = KPTask::newTask<KPTask_UpdateImageLocation>(1);
    task->setLocationVariable("place");

    // The equator and the prime meridian count as north and east; altitude stays.
    auto outcome = runTask(task, Value(original), { { "place", Value(KPLocation::locationWithLatitude(0, -0.5, {}, 0)) } });
    ASSERT_EQ(outcome.result, 0);
    auto* list = outcome.value.asArray();
    ASSERT_TRUE(list && list->count() == 1) << outcome.value.description().utf8();
    auto* gps = gpsOf(list->at(0));
    ASSERT_TRUE(gps);
    EXPECT_EQ(gps->get("LatitudeRef"), Value("N"));
    EXPECT_EQ(gps->get("LongitudeRef"), Value("W"));
    // The number is stored without its sign and the reference carries the direction: -0.5 becomes
    // 0.5 with "W", and 0 becomes 0 with "N".
    EXPECT_NEAR(gps->get("Longitude").doubleValue(), 0.5, 1e-9);
    EXPECT_NEAR(gps->get("Altitude").doubleValue(), 35.0, 1e-6);
    EXPECT_NE(list->at(0).as<KPImageValueHolder>(), original.get()) << "the input holder is not changed";
    // The copy has a value ID of its own, so the two holders can also be told apart by ID.
    EXPECT_NE(list->at(0).as<KPImageValueHolder>()->valueID(), original->valueID());
    EXPECT_NEAR(gpsOf(Value(original))->get("Latitude").doubleValue(), 48.5, 1e-6);

    // Removing the GPS data takes an explicit empty value.
    auto cleared = runTask(task, Value(original), { { "place", Value::null() } });
    ASSERT_EQ(cleared.result, 0);
    EXPECT_FALSE(gpsOf(cleared.value.asArray()->at(0)));
    EXPECT_TRUE(gpsOf(Value(original)));
}

TEST_F(MetadataTaskTest, UpdateLocationWithoutALocationFailsAndChangesNothing)
{
    auto original = jpegHolder(gpsMetadata(48.5, "N", 2.25, "E"));
    // An empty variable name, a variable that is not set, a number and a text: none of them is a
    // location, and none is the explicit null that removes the GPS data.
    struct Case {
        const char* variable;
        Value held;
    } cases[] = {
        { "", Value() },
        { "place", Value() },
        { "place", Value(int64_t(12)) },
        { "place", Value("Paris") },
    };
    for (const auto& c : cases) {
        auto task = KPTask::newTask<KPTask_UpdateImageLocation>(1);
        task->setLocationVariable(c.variable);
        std::vector<std::pair<const char*, Value>> variables;
        // An empty Value stands for an unset variable, so nothing is put into the run for it.
        // Passing an explicit null instead would ask for the removal and the task would succeed.
        if (c.held)
            variables.emplace_back("place", c.held);
        auto outcome = runTask(task, Value(original), variables);
        EXPECT_EQ(outcome.result, 1) << c.variable << " " << c.held.description().utf8();
        EXPECT_FALSE(outcome.failMessage.isEmpty());
        EXPECT_FALSE(outcome.value);
        EXPECT_TRUE(gpsOf(Value(original)));
    }
}

TEST_F(MetadataTaskTest, UpdateMetadataMergesOrReplacesByPosition)
{
    auto iptc = Dictionary::create({ { "{IPTC}", Dictionary::create({ { "ObjectName", "Harbour" } }) } });
    auto second = Dictionary::create({ { "{IPTC}", Dictionary::create({ { "Keywords", "boats" } }) } });
    std::vector<RefPtr<KPImageValueHolder>> images;
    auto input = Array::create();
    // Five images meet two usable maps, so the list has images that get a map and images that are
    // left over. The latitudes run from 10 to 14.
    for (int i = 0; i < 5; ++i) {
        images.push_back(jpegHolder(gpsMetadata(10 + i, "N", 20, "E"), i));
        input->append(Value(images.back()));
    }
    // Anything but maps in the variable's list is passed over.
    auto data = Array::create({ Value(iptc), Value("ignored"), Value(second) });
    // The text is dropped before maps and images are paired, so image 1 gets the "boats" map that
    // stands at index 2 of the variable, and images 2 to 4 find no map left.
    for (bool replace : { false, true }) {
        auto task = KPTask::newTask<KPTask_UpdateImageMetadata>(1);
        task->setMetadataVariable("metadata");
        task->setReplaceMetadata(replace);
        auto outcome = runTask(task, Value(input), { { "metadata", Value(data) } });
        ASSERT_EQ(outcome.result, 0);
        auto* list = outcome.value.asArray();
        ASSERT_TRUE(list && list->count() == 5);
        auto first = UIImageExtended::imageMetadata(list->at(0));
        EXPECT_EQ(first->get("{IPTC}").valueForKey("ObjectName"), Value("Harbour"));
        EXPECT_EQ(first->contains("{GPS}"), !replace) << "merging keeps the image's own entries";
        if (replace) {
            EXPECT_TRUE(first->isEqual(*iptc));
        }
        EXPECT_EQ(UIImageExtended::imageMetadata(list->at(1))->get("{IPTC}").valueForKey("Keywords"), Value("boats"));
        for (size_t i = 2; i < 5; ++i)
            EXPECT_EQ(list->at(i).as<KPImageValueHolder>(), images[i].get()) << "passed on as it came";
        // Checked in both rounds, which share the same input holders: a merge that wrote into them
        // would spoil the starting point of the replacing round.
        EXPECT_FALSE(images[0]->metadata()->contains("{IPTC}")) << "the input holder is not changed";
    }
}

TEST_F(MetadataTaskTest, UpdateAuxiliaryDataMakesHeifHoldersAndReplaces)
{
    auto depth = auxiliaryData(6, 4, 3);
    auto matte = auxiliaryData(6, 4, 80);
    auto task = KPTask::newTask<KPTask_UpdateImageAuxiliaryData>(1);
    EXPECT_TRUE(task->replaceAuxiliaryData()) << "a new task replaces";
    task->setAuxiliaryDataVariable("aux");

    auto both = Dictionary::create({ { KEY_IMAGE_DISPARITY_DATA, depth }, { KEY_IMAGE_MATTE_EFFECTS_DATA, matte } });
    auto made = runTask(task, Value(KPImageValueHolder::holderWithImage(patternImage(6, 4), 3)), { { "aux", Value(both) } });
    ASSERT_EQ(made.result, 0);
    // Held by a counted reference because this output is the input of the two runs that follow.
    auto holder = made.value.asArray()->at(0).asRef<KPImageValueHolder>();
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->imageStoreType(), 3);
    EXPECT_TRUE(holder->disparityData()->isEqual(*depth));

    auto onlyMatte = Dictionary::create({ { KEY_IMAGE_MATTE_EFFECTS_DATA, matte } });
    // Replacing works on the whole set of auxiliary data and not key by key: the new dictionary
    // has no disparity entry, so the disparity of the input must be gone from the result.
    auto replaced = runTask(task, Value(holder), { { "aux", Value(onlyMatte) } });
    auto* changed = replaced.value.asArray()->at(0).as<KPImageValueHolder>();
    EXPECT_FALSE(changed->disparityData());
    EXPECT_TRUE(changed->matteData()->isEqual(*matte));
    EXPECT_TRUE(holder->disparityData()) << "the input holder keeps its depth";

    // Reads from the input of the replacing run, so finding the depth also shows that the
    // replacement did not touch that holder.
    auto read = runTask(KPTask::newTask<KPTask_GetImageAuxiliaryData>(1), Value(holder));
    EXPECT_TRUE(read.value.valueForKey(KEY_IMAGE_DISPARITY_DATA).isEqual(Value(depth)));
}
