/*
 * Checks the tasks that count, fetch and save media against the photo library, with the clock
 * stopped at noon so that "today" is fixed. The tests fill the library or a list of values, run a
 * task, and then read back both the outcome and the library, because a right result with nothing
 * stored would be a failure too. Saved pictures are also read by the exiv2 command, which judges
 * the metadata independently. The last test runs the video tasks in child processes to measure
 * their memory.
 */
#include "PhotoTaskTestSupport.h"
#include "fs/FileSystem.h"
#include "net/URL.h"
#include "support/VirtualClock.h"
#include "support/PeakMemory.h"
#include "tasks/media/KPTask_ChooseMedia.h"
#include "tasks/media/KPTask_ChooseVideo.h"
#include "tasks/media/KPTask_CountPhotos.h"
#include "tasks/media/KPTask_CountVideos.h"
#include "tasks/media/KPTask_FetchBurstImages.h"
#include "tasks/media/KPTask_SavePhoto.h"
#include "tasks/media/KPTask_SaveVideo.h"
#include "ui/Pasteboard.h"
#include "utilities/UIImageExtended.h"
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace Orvex;
using namespace PhotoTest;

namespace {

// Noon in a zone of its own, so that "today" never straddles midnight.
class LibraryTaskTest : public PhotoTaskTest {
public:
    // The zone is set before the clock because members are initialised in the order they are
    // declared. The tzset call then makes the C library take up the new TZ; without it, local time
    // could still follow the old zone.
    LibraryTaskTest()
        : m_zone("TZ", "UTC")
        , m_clock(OrvexTest::utc(2026, 6, 10, 12))
    {
        ::tzset();
    }

    // Titles are matched exactly and the first match is used. A missing album and an empty one
    // both give an empty list, so tests that care about the difference look at albumTitles.
    static std::vector<RefPtr<PhotoAsset>> albumAssets(const String& title)
    {
        for (auto& album : library().fetchAlbums()) {
            if (album.title == title)
                return library().fetchAssetsInAlbum(album);
        }
        return {};
    }
    static std::vector<String> albumTitles()
    {
        std::vector<String> titles;
        for (auto& album : library().fetchAlbums())
            titles.push_back(album.title);
        return titles;
    }
    // The bytes of a saved photo, also as a file for outside readers.
    std::string savedFile(const PhotoAsset& asset, const char* name)
    {
        auto bytes = library().requestImageData(asset);
        // The file lies in the fixture's own directory, and googletest builds a new fixture for
        // each test, so a name has to be unique within one test only.
        std::string path = (std::filesystem::path(m_files.path()) / name).string();
        FileSystem::writeAtomically(String(path), bytes->span());
        return path;
    }

private:
    // Keep the zone above the clock: the constructor relies on this order.
    OrvexTest::ScopedEnvironment m_zone;
    OrvexTest::VirtualClock m_clock;
    OrvexTest::TemporaryDirectory m_files;
};

} // namespace

TEST_F(LibraryTaskTest, CountTable)
{
    // Two photos from today, at 1:00 and 11:00, one from 23:00 yesterday, and a video from today.
    // The album gets the early one and yesterday's, so a count of today's photos is 2 in the
    // library but 1 in the album.
    auto earlyToday = addPhoto(OrvexTest::utc(2026, 6, 10, 1));
    addPhoto(OrvexTest::utc(2026, 6, 10, 11));
    auto yesterday = addPhoto(OrvexTest::utc(2026, 6, 9, 23));
    addVideo(OrvexTest::utc(2026, 6, 10, 10));
    auto trips = library().createAlbum("Trips");
    ASSERT_TRUE(trips);
    library().addAssetsToAlbum(trips->localIdentifier, { yesterday->localIdentifier(), earlyToday->localIdentifier() });
    // The date stands for the last look at the library, 0:30 today. Both of today's photos are
    // later and count as new. "Trips" has no entry, so source 5 counts both of its photos,
    // yesterday's included.
    auto dates = Dictionary::create({ { "Camera Roll", Value(OrvexTest::utc(2026, 6, 10, 0, 30)) } });
    auto pngBytes = ImageCodec::encode(*patternImage(4, 4), ImageFormat::PNG);
    // Two pictures in different formats and a text, so the clipboard count must come to 2 and not
    // 3.
    Pasteboard::generalPasteboard()->setItems({ Dictionary::create({ { "public.png", pngBytes } }),
        Dictionary::create({ { "com.compuserve.gif", ImageCodec::encode(*patternImage(4, 4), ImageFormat::GIF) } }),
        Dictionary::create({ { "public.utf8-plain-text", Data::create(std::string_view("words")) } }) });

    // Failures come in two shapes: a source that cannot be counted gives -1, an album that does
    // not exist gives no value at all. Both have the result 1. A variable of 2.7 fails, while -2
    // or a text does not and the count succeeds.
    struct Case {
        bool videos;
        int64_t source;
        Value sourceVariable;
        const char* album;
        Value expected;
        int64_t result;
    } cases[] = {
        { false, 4, {}, "", Value(int64_t(2)), 0 },
        { false, 5, {}, "", Value(int64_t(2)), 0 },
        // An album never used by Choose Photos counts everything it holds; titles match in any case.
        { false, 5, {}, "trips", Value(int64_t(2)), 0 },
        { false, 4, {}, "TRIPS", Value(int64_t(1)), 0 },
        { true, 4, {}, "", Value(int64_t(1)), 0 },
        { true, 5, {}, "", Value(int64_t(1)), 0 },
        // The clipboard counts its image items only.
        { false, 6, {}, "", Value(int64_t(2)), 0 },
        { false, 4, Value(int64_t(6)), "", Value(int64_t(2)), 0 },
        { true, 4, Value(int64_t(6)), "", Value(int64_t(-1)), 1 },
        { false, 4, Value(2.7), "", Value(int64_t(-1)), 1 },
        { false, 4, Value(int64_t(-2)), "", Value(int64_t(2)), 0 },
        { false, 4, Value("6"), "", Value(int64_t(2)), 0 },
        { false, 4, {}, "Nowhere", Value(), 1 },
    };
    for (const auto& c : cases) {
        // The base class holds the setters used below, so photos and videos run through the same
        // code.
        RefPtr<KPTask_CountMedia> task;
        if (c.videos)
            task = KPTask::newTask<KPTask_CountVideos>(1);
        else
            task = KPTask::newTask<KPTask_CountPhotos>(1);
        task->setMediaSource(c.source);
        task->setAlbum(c.album);
        std::vector<std::pair<const char*, Value>> variables { { "s:newPhotoDates", Value(dates) } };
        // An empty Value counts as false, so rows without a variable leave the task on the source
        // from its form.
        if (c.sourceVariable) {
            task->setMediaSourceVariable("which");
            variables.emplace_back("which", c.sourceVariable);
        }
        auto outcome = runTask(task, {}, variables);
        std::string label = std::string(c.videos ? "videos " : "photos ") + std::to_string(c.source) + " "
            + c.sourceVariable.description().utf8() + " " + c.album;
        EXPECT_EQ(outcome.value, c.expected) << label;
        EXPECT_EQ(outcome.result, c.result) << label;
        if (c.result) {
            EXPECT_FALSE(outcome.failMessage.isEmpty()) << label;
        }
    }
}

TEST_F(LibraryTaskTest, CountSetsItsOwnResultAndRefusesLimitedAccess)
{
    addPhoto(OrvexTest::utc(2026, 6, 10, 9));
    auto task = KPTask::newTask<KPTask_CountPhotos>(1);
    task->setMediaSource(4);
    task->setLocalOutVariable("result");
    // An earlier task left a failure in the run context.
    auto failing = FlowProbe::create("earlier", [](KPRuntimeActionContext& context, FlowProbe&) {
        context.setTaskResult(KPTaskResult::Failed);
        return 0;
    });
    // The probe marks the context as failed and the count runs after it. The count's own end must
    // be reported as 0, so it has to set its result itself and cannot leave the old one standing.
    auto action = makeAction({ failing, task });
    auto run = FlowTest::run(action);
    EXPECT_EQ(run->variable("result"), Value(int64_t(1)));
    ASSERT_FALSE(run->recorder.ended.empty());
    EXPECT_EQ(run->recorder.ended.back().second, 0);

    // Under limited access the library shows a part of the photos, so a count would be wrong
    // without any sign of it. The task refuses with the same message as for no access.
    PrivacyAccess::setStatus(PrivacyAccess::Kind::Photos, PrivacyAccess::Status::Limited);
    auto limited = runTask(task, {});
    EXPECT_EQ(limited.result, 1);
    EXPECT_EQ(limited.failMessage, String(KPTask_ChooseMedia::noAccessFailMessage));
}

TEST_F(LibraryTaskTest, FetchBurstExpandsEachPhotoToItsBurst)
{
    std::vector<RefPtr<PhotoAsset>> burst;
    // Added out of order: the output follows the capture times.
    for (int i : { 3, 0, 9, 1, 2, 8, 4, 5, 7, 6 })
        burst.push_back(addPhoto(OrvexTest::utc(2026, 6, 10, 8, 0, i), "BURST-1", i));
    // A photo of another burst, which must not turn up in the results.
    addPhoto(OrvexTest::utc(2026, 6, 10, 9), "BURST-2");
    // The holder names the asset by its identifiers and is given no pixels, so the task has to go
    // back to the library.
    auto holderOf = [](const RefPtr<PhotoAsset>& asset) {
        return KPImageValueHolder::holderWithAssetUID(asset->localIdentifier(), asset->burstIdentifier(),
            double(asset->pixelWidth()), double(asset->pixelHeight()), asset->uniformTypeIdentifier(), 1, false);
    };
    auto task = KPTask::newTask<KPTask_FetchBurstImages>(1);
    // burst[0] is the photo taken at second 3, not the first of the series: any member stands for
    // its whole burst.
    auto one = runTask(task, Value(holderOf(burst[0])));
    ASSERT_EQ(one.result, 0);
    auto* photos = one.value.asArray();
    ASSERT_TRUE(photos);
    ASSERT_EQ(photos->count(), 10u);
    // The order is shown in two steps. The output must match the library's list item by item, and
    // the loop further down checks that this list runs by capture time.
    auto all = library().fetchBurstAssets("BURST-1");
    for (size_t i = 0; i < 10; ++i) {
        auto* holder = photos->at(i).as<KPImageValueHolder>();
        ASSERT_TRUE(holder);
        EXPECT_EQ(holder->assetUID(), all[i]->localIdentifier());
        EXPECT_EQ(holder->imageStoreType(), 1) << "the input's store type";
    }
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_LE(all[i - 1]->creationDate().timeIntervalSinceReferenceDate(), all[i]->creationDate().timeIntervalSinceReferenceDate());

    auto twice = runTask(task, Value(Array::create({ Value(holderOf(burst[1])), Value("text"), Value(holderOf(burst[2])) })));
    // Two photos of the same burst give 2 x 10 results. Duplicates are not merged, and the text
    // between them adds nothing.
    EXPECT_EQ(twice.value.asArray()->count(), 20u);

    // When the task is mandatory, finding no burst is a failure and leaves no value behind.
    task->setMandatory(true);
    auto none = runTask(task, Value(jpegHolder(nullptr)));
    EXPECT_EQ(none.result, 1);
    EXPECT_FALSE(none.value);
}

TEST_F(LibraryTaskTest, SavePhotosInOrderIntoAnAlbum)
{
    auto task = KPTask::newTask<KPTask_SavePhoto>(1);
    task->setAlbum("Holiday");
    // The pictures are 8, 9 and 10 pixels wide, so the widths show further down that the album
    // keeps the order of the list.
    auto input = Array::create({ Value(jpegHolder(gpsMetadata(1, "N", 2, "E"))), Value(patternImage(9, 6)),
        Value(KPImageValueHolder::holderWithImageData(ImageCodec::encode(*patternImage(10, 6), ImageFormat::PNG), "public.png", 1)) });
    auto outcome = runTask(task, Value(input));
    ASSERT_EQ(outcome.result, 0) << outcome.failMessage.utf8();
    auto saved = albumAssets("Holiday");
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[0]->pixelWidth(), 8);
    EXPECT_EQ(saved[1]->pixelWidth(), 9);
    EXPECT_EQ(saved[2]->pixelWidth(), 10);
    EXPECT_EQ(saved[2]->uniformTypeIdentifier(), String("public.png"));

    // A second run finds the album the first made.
    runTask(task, Value(patternImage(11, 6)));
    // Comparing the whole list of titles shows that no second "Holiday" was made, and the count of
    // 4 that the new photo joined the old ones.
    EXPECT_EQ(albumTitles(), std::vector<String> { "Holiday" });
    EXPECT_EQ(albumAssets("Holiday").size(), 4u);

    // No album: the library only, and no album called "Camera Roll".
    task->setAlbum("");
    // The count is taken first because the library already holds the photos saved above.
    auto before = library().fetchAllAssets().size();
    EXPECT_EQ(runTask(task, Value(patternImage(12, 6))).result, 0);
    EXPECT_EQ(library().fetchAllAssets().size(), before + 1);
    EXPECT_EQ(albumTitles(), std::vector<String> { "Holiday" });
}

TEST_F(LibraryTaskTest, SavedFormatsCarryWhatTheyCan)
{
    auto depth = auxiliaryData(8, 6, 5);
    auto heif = KPImageValueHolder::holderWithImage(patternImage(8, 6), 3);
    heif->setMetadata(gpsMetadata(40, "N", 3, "W"));
    heif->setDisparityData(depth);

    auto task = KPTask::newTask<KPTask_SavePhoto>(1);
    // The name is set once and stays on the task for the four saves below; just the format setting
    // changes between them.
    task->setFileName("Harbour at dawn");
    // Default: a HEIF holder as HEIF with metadata and depth, without the name.
    ASSERT_EQ(runTask(task, Value(heif)).result, 0);
    // PNG: nothing but pixels.
    task->setSaveImageAs(2);
    ASSERT_EQ(runTask(task, Value(heif)).result, 0);
    // JPEG, and Default on a plain image: the name as the IPTC object name.
    task->setSaveImageAs(1);
    ASSERT_EQ(runTask(task, Value(jpegHolder(gpsMetadata(1, "S", 1, "E")))).result, 0);
    task->setSaveImageAs(0);
    ASSERT_EQ(runTask(task, Value(patternImage(8, 6))).result, 0);

    // The checks below rely on the assets coming back in the order they were saved: HEIF, PNG,
    // JPEG, and the plain image.
    auto assets = library().fetchAllAssets();
    ASSERT_EQ(assets.size(), 4u);
    auto heifBytes = library().requestImageData(*assets[0]);
    EXPECT_EQ(ImageCodec::formatOf(heifBytes->span()), ImageFormat::HEIF);
    EXPECT_NEAR(UIImageExtended::metadata(*heifBytes)->get("{GPS}").valueForKey("Latitude").doubleValue(), 40, 1e-6);
    auto savedDepth = UIImageExtended::disparityData(*heifBytes);
    ASSERT_TRUE(savedDepth);
    EXPECT_TRUE(savedDepth->isEqual(*depth));
    // exiv2 prints nothing when the tag is absent, so an empty output means no name was written.
    // Error output is dropped here so that a warning cannot pass for a name.
    EXPECT_EQ(OrvexTest::commandOutput("exiv2 -q -Pv -g Iptc.Application2.ObjectName '" + savedFile(*assets[0], "a.heif") + "' 2>/dev/null"), "");

    auto pngBytes = library().requestImageData(*assets[1]);
    EXPECT_EQ(ImageCodec::formatOf(pngBytes->span()), ImageFormat::PNG);
    EXPECT_FALSE(UIImageExtended::metadata(*pngBytes)->contains("{GPS}"));
    EXPECT_FALSE(UIImageExtended::disparityData(*pngBytes));

    for (size_t i : { 2, 3 }) {
        std::string file = savedFile(*assets[i], i == 2 ? "c.jpg" : "d.jpg");
        // Here the error output is kept: if exiv2 cannot read the file, its message appears in the
        // failure.
        EXPECT_EQ(OrvexTest::commandOutput("exiv2 -q -Pv -g Iptc.Application2.ObjectName '" + file + "' 2>&1"), "Harbour at dawn\n");
    }
    EXPECT_NEAR(UIImageExtended::metadata(*library().requestImageData(*assets[2]))->get("{GPS}").valueForKey("Latitude").doubleValue(), 1, 1e-6);
}

TEST_F(LibraryTaskTest, SavedGifKeepsItsBytes)
{
    // Two frames with unequal durations: an animation that was flattened or written again could
    // not be relied on to come out with the same bytes.
    auto frames = Image::createAnimated({ patternImage(6, 6, 1)->bitmap().copy(), patternImage(6, 6, 90)->bitmap().copy() }, { 0.2, 0.5 }, 1, 3);
    auto gif = ImageCodec::encode(*frames, ImageFormat::GIF);
    ASSERT_TRUE(gif);
    auto holder = KPImageValueHolder::holderWithImageData(gif, "com.compuserve.gif", 2);
    ASSERT_EQ(runTask(KPTask::newTask<KPTask_SavePhoto>(1), Value(holder)).result, 0);
    auto assets = library().fetchAllAssets();
    ASSERT_EQ(assets.size(), 1u);
    auto saved = library().requestImageData(*assets[0]);
    // Byte equality shows more than equal pixels would: the holder's data went into the library as
    // it was, without decoding.
    EXPECT_TRUE(saved->isEqual(*gif));
}

TEST_F(LibraryTaskTest, SaveFailuresAreReported)
{
    PrivacyAccess::setStatus(PrivacyAccess::Kind::Photos, PrivacyAccess::Status::Denied);
    auto refused = runTask(KPTask::newTask<KPTask_SavePhoto>(1), Value(patternImage(4, 4)));
    EXPECT_EQ(refused.result, 1);
    EXPECT_EQ(refused.failMessage, String(KPTask_ChooseMedia::noAccessFailMessage));
    PrivacyAccess::setStatus(PrivacyAccess::Kind::Photos, PrivacyAccess::Status::Authorized);
    // Looked at once access is back, to show that the refused run stored nothing.
    EXPECT_TRUE(library().fetchAllAssets().empty());

    // The first image that cannot be saved stops the others.
    auto stopped = runTask(KPTask::newTask<KPTask_SavePhoto>(1),
        Value(Array::create({ Value(patternImage(4, 4)), Value("not an image"), Value(patternImage(5, 4)) })));
    EXPECT_EQ(stopped.result, 1);
    EXPECT_TRUE(stopped.failMessage.startsWith("Unable to save photo(s): "));
    EXPECT_EQ(library().fetchAllAssets().size(), 1u);

    // Nothing to save asks nothing and succeeds.
    PrivacyAccess::setStatus(PrivacyAccess::Kind::Photos, PrivacyAccess::Status::Denied);
    EXPECT_EQ(runTask(KPTask::newTask<KPTask_SavePhoto>(1), Value(Array::create())).result, 0);
}

TEST_F(LibraryTaskTest, SaveVideosTakesVideoFilesOnly)
{
    OrvexTest::TemporaryDirectory folder;
    std::string movie = (std::filesystem::path(folder.path()) / "clip.mov").string();
    // The length is given because the data starts with zero bytes, at which a plain C string would
    // end: 4 bytes of size and 19 characters make 23. The literal is split after \x14 because the
    // "f" that follows is a hex digit and would be taken into the escape.
    FileSystem::writeAtomically(String(movie), std::string_view("\0\0\0\x14" "ftypqt  movie-bytes", 23));
    auto task = KPTask::newTask<KPTask_SaveVideo>(1);
    task->setAlbum("Clips");
    task->setCreateAlbum(false);
    // The text is passed over without a failure, unlike in Save Photo, where an item that is no
    // image stops the run.
    auto input = Array::create({ Value(URL::fileURLWithPath(String(movie))), Value("some text") });
    ASSERT_EQ(runTask(task, Value(input)).result, 0);
    auto assets = library().fetchAllAssets();
    ASSERT_EQ(assets.size(), 1u);
    EXPECT_EQ(assets[0]->mediaType(), PhotoAsset::Video);
    EXPECT_TRUE(albumTitles().empty()) << "no album without \"Create Album if Needed\"";

    task->setCreateAlbum(true);
    ASSERT_EQ(runTask(task, Value(URL::fileURLWithPath(String(movie)))).result, 0);
    // One, not two: the clip saved while album creation was off is in the library but was not
    // added afterwards.
    EXPECT_EQ(albumAssets("Clips").size(), 1u);

    // The name still ends in .mov, so it looks like a video and the failure comes from the file
    // not being there.
    auto missing = runTask(task, Value(URL::fileURLWithPath(String(movie + ".gone.mov"))));
    EXPECT_EQ(missing.result, 1);
}

// Videos are copied file to file, never read into memory: the one here is 64 MB.
TEST_F(LibraryTaskTest, VideosAreCopiedNeverReadWhole)
{
    // In this style the child starts the test program afresh and runs this test up to the death
    // test, instead of going on from a fork. Its memory use is then not shaped by what the parent
    // did before.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr uintmax_t videoSize = uintmax_t(64) << 20;
    // copy returns true when the task succeeded and the video arrived; it runs inside the child
    // process.
    struct Case {
        const char* task;
        std::function<bool(const String& movie)> copy;
    };
    const Case cases[] = {
        { "Save Videos", [](const String& movie) {
             auto save = runTask(KPTask::newTask<KPTask_SaveVideo>(1), Value(URL::fileURLWithPath(movie)));
             auto assets = library().fetchAllAssets();
             return save.result == 0 && assets.size() == 1 && assets[0]->mediaType() == PhotoAsset::Video;
         } },
        { "Choose Video", [&](const String& movie) {
             // The video has to be in the library before it can be chosen. It is handed over as a
             // file path, so this step takes part in the memory limit as well.
             PhotoLibrary::NewAsset video;
             video.sourceFile = movie;
             video.originalFileName = "long.mov";
             video.mediaType = PhotoAsset::Video;
             if (!library().addAsset(std::move(video)))
                 return false;
             auto task = KPTask::newTask<KPTask_ChooseVideo>(1);
             task->setChoosePhotoSource(3); // the latest, with no screen
             auto chosen = runTask(task, Value());
             auto* list = chosen.value.asArray();
             // The link may come alone or in a list of one; both are accepted.
             auto* link = list && list->count() == 1 ? (*list)[0].as<URL>() : chosen.value.as<URL>();
             std::error_code error;
             // With an error code, file_size does not throw. On failure it returns the largest
             // value of its type, which cannot equal videoSize, so a missing file gives false.
             return chosen.result == 0 && link && std::filesystem::file_size(link->path().utf8(), error) == videoSize;
         } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.task);
        auto copy = [&] {
            OrvexTest::TemporaryDirectory folder;
            std::string movie = (std::filesystem::path(folder.path()) / "long.mov").string();
            // The stream is a temporary, closed at the end of this statement, so the 12 bytes are
            // on file before it is resized.
            std::ofstream(movie, std::ios::binary).write("\0\0\0\x14" "ftypqt  ", 12);
            // Sparse past its head: the file takes no disk, but read whole it takes its size in memory.
            std::filesystem::resize_file(movie, videoSize);
            // The folder lives until this call has returned, so the source is there for the whole
            // copy.
            return c.copy(String(movie));
        };
        // Two conditions hold together: the child must exit with 0, and its error output must
        // contain "peak grew by", which shows that the measurement was reached.
        EXPECT_EXIT(OrvexTest::exitWithPeakGrowthUnder(24, copy), ::testing::ExitedWithCode(0), "peak grew by");
    }
}
