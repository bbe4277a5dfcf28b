/*
 * Runs the wallpaper source against a folder of pictures that each test writes itself, and checks
 * listing, reading, blurring and thumbnails. The fixture points the resource path at a temporary
 * bundle before the source is made, and a test writes its files before it calls loadWallpapers().
 * Thumbnails come asynchronously: the first request returns nothing and queues the file, a
 * notification announces the result, and a later request returns it. The tests therefore collect
 * the notifications under a lock and wait until the source is idle before they look at thumbnails.
 */
#include "GlanceTestSupport.h"
#include "fs/FileSystem.h"
#include "image/Image.h"
#include "image/ImageCodec.h"
#include "launcher/KPWallpaperDataSource.h"
#include "model/KPActionDataSource.h"
#include "notify/Notification.h"
#include "notify/NotificationCenter.h"
#include "runtime/Data.h"
#include "runtime/Exception.h"
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace Orvex;
using namespace GlanceTest;

namespace {

// A bundle of the test's own: "App Data/Wallpapers" with the pictures the test writes.
class Wallpapers : public GlanceTest::GlanceTest {
protected:
    // The environment variable has to be in place before the source is created, and it takes its
    // value from m_bundle, so that member must already exist. The Nature folder is made here, so
    // tests can write into it directly.
    Wallpapers()
        : m_resources("ORVEX_RESOURCES", m_bundle.path().string())
    {
        std::filesystem::create_directories(folder() / "Nature");
        m_source = make<KPWallpaperDataSource>();
    }

    std::filesystem::path folder() const { return m_bundle.path() / "App Data" / "Wallpapers"; }

    // The ASSERT lines end this helper, not the test that called it; a test goes on after a failed
    // write, with the failure recorded.
    void writePicture(const std::string& relative, const Image& image, bool jpeg)
    {
        RefPtr<Data> bytes = jpeg ? ImageCodec::encodeJPEG(image, 0.9) : ImageCodec::encodePNG(image);
        ASSERT_TRUE(bytes);
        ASSERT_TRUE(FileSystem::writeAtomically(String::fromUTF8((folder() / relative).string()), bytes->span()));
    }

    void writeText(const std::string& relative, const char* text)
    {
        std::ofstream(folder() / relative) << text;
    }

    // Notifications as they arrive, from whatever thread.
    struct Arrivals {
        // Guards files, which the observer fills while the test thread polls count(). The lock is
        // not recursive, so count() must not be called by code that already holds it.
        std::mutex lock;
        std::vector<String> files;
        size_t count()
        {
            std::lock_guard guard(lock);
            return files.size();
        }
    };

    // Declared before m_resources, because members are built in this order and the constructor
    // reads the bundle's path for the environment variable.
    OrvexTest::TemporaryDirectory m_bundle;
    OrvexTest::ScopedEnvironment m_resources;
    RefPtr<KPWallpaperDataSource> m_source;
};

} // namespace

// The extension is matched without regard to case, as leaf.PNG shows, and names in subfolders keep
// their relative path. The custom wallpaper joins the list without another loadWallpapers() and
// leaves it again, along with its file, when it is set to null.
TEST_F(Wallpapers, TheListHoldsTheJPEGAndPNGPicturesThenTheCustomOne)
{
    auto picture = solidImage({ 40, 60 }, *Color::create(0.2, 0.4, 0.6));
    writePicture("sky.jpg", *picture, true);
    writePicture("Nature/leaf.PNG", *picture, false);
    writeText("notes.gif", "not a wallpaper");
    m_source->loadWallpapers();
    auto list = m_source->wallpapers();
    // Sorts a copy, so the test does not depend on the order in which the folder is read. Compared
    // by bytes, the capital N comes before the small s.
    std::sort(list.begin(), list.end(), [](const String& a, const String& b) { return a.utf8() < b.utf8(); });
    EXPECT_EQ(list, (std::vector<String> { "Nature/leaf.PNG", "sky.jpg" }));

    m_source->setCustomWallpaper(picture);
    String custom = KPWallpaperDataSource::customWallPaperFile();
    EXPECT_TRUE(FileSystem::fileExists(custom));
    EXPECT_EQ(m_source->wallpapers().back(), custom);
    RefPtr<Image> read = m_source->wallpaperForFile(custom, false);
    ASSERT_TRUE(read) << "the custom path reads the documents' file";
    EXPECT_TRUE(isNear(pixelAt(*read, { 20, 30 }), 51, 102, 153, 8));
    m_source->setCustomWallpaper(nullptr);
    EXPECT_FALSE(FileSystem::fileExists(custom));
    EXPECT_EQ(m_source->wallpapers().size(), 2u);
}

// A name is accepted because it is in the list, not because its path leads to a picture.
// Nature/../sky.jpg would resolve to a listed file and is still refused.
TEST_F(Wallpapers, OnlyListedNamesAndTheCustomPathAreRead)
{
    auto picture = solidImage({ 20, 20 }, *Color::create(1, 0, 0));
    writePicture("sky.jpg", *picture, true);
    m_source->loadWallpapers();
    EXPECT_TRUE(m_source->wallpaperForFile("sky.jpg", false));
    // A setting restored from elsewhere names other files.
    std::filesystem::create_directories(m_root.path() / "private");
    RefPtr<Data> png = ImageCodec::encodePNG(*picture);
    ASSERT_TRUE(FileSystem::writeAtomically(String::fromUTF8((m_root.path() / "private" / "secret.png").string()), png->span()));
    for (const char* name : { "../../private/secret.png", "/etc/passwd", "Nature/../sky.jpg", "" })
        EXPECT_FALSE(m_source->wallpaperForFile(name, false)) << name;
    // The absolute path names a PNG that was just written, so an empty result here means the name
    // was refused and not that the picture could not be read.
    EXPECT_FALSE(m_source->wallpaperForFile(String::fromUTF8((m_root.path() / "private" / "secret.png").string()), false));
}

// The halves meet at x = 100. The sample at 98 is 2 points inside the black half and must have
// turned grey, while the one at 10 is 90 points away and must stay black.
TEST_F(Wallpapers, BlurKeepsTheSizeAndSoftensEdges)
{
    auto picture = halvesImage({ 200, 100 }, *Color::create(0, 0, 0), *Color::create(1, 1, 1));
    RefPtr<Image> blurred = KPWallpaperDataSource::blur(*picture);
    ASSERT_TRUE(blurred);
    EXPECT_EQ(blurred->size(), picture->size());
    PixelRGBA edge = pixelAt(*blurred, { 98, 50 });
    EXPECT_GT(edge.red, 40) << "the black side near the edge has turned grey";
    EXPECT_LT(edge.red, 215);
    EXPECT_TRUE(isNear(pixelAt(*blurred, { 10, 50 }), 0, 0, 0, 10)) << "far from the edge nothing changes";
}

// Covers the life of a thumbnail: queued, announced, returned, then forgotten by reset.
TEST_F(Wallpapers, ThumbnailsAreMadeOneAtATimeAndAnnouncedOncePerWallpaper)
{
    writePicture("a.jpg", *solidImage({ 640, 1136 }, *Color::create(0, 0.5, 0)), true);
    writePicture("b.png", *solidImage({ 300, 300 }, *Color::create(0.5, 0, 0)), false);
    writeText("broken.jpg", "not a picture");
    m_source->loadWallpapers();
    // Declared before the observer, whose callback refers to it, so it is destroyed after it.
    Arrivals arrivals;
    auto observer = NotificationCenter::defaultCenter().addObserver(KPWallpaperDataSource::thumbnailAvailableNotification,
        [&](const Notification& notification) {
            std::lock_guard guard(arrivals.lock);
            arrivals.files.push_back(notification.object().string());
        });
    // The unreadable file goes first, so the two pictures behind it show that the queue moves on
    // after a failure.
    EXPECT_FALSE(m_source->thumbnailForFile("broken.jpg"));
    EXPECT_FALSE(m_source->thumbnailForFile("a.jpg"));
    EXPECT_FALSE(m_source->thumbnailForFile("a.jpg")) << "asked twice before it is made: queued twice";
    EXPECT_FALSE(m_source->thumbnailForFile("b.png"));
    // Waits for the three announcements and also for the source to be idle, since the last one may
    // arrive before the loader has finished its work.
    ASSERT_TRUE(OrvexTest::waitUntil([&] { return arrivals.count() >= 3 && m_source->isIdle(); }));
    {
        std::lock_guard guard(arrivals.lock);
        EXPECT_EQ(arrivals.files, (std::vector<String> { "broken.jpg", "a.jpg", "b.png" }))
            << "in queue order, once each; an unreadable picture is announced and the queue goes on";
    }
    RefPtr<Image> thumbnail = m_source->thumbnailForFile("a.jpg");
    ASSERT_TRUE(thumbnail);
    // 640 by 1136 divided by 8 is 80 by 142, which fits the limits exactly; the extra 0.01 allows
    // for rounding.
    EXPECT_LE(thumbnail->size().width, 80.01);
    EXPECT_LE(thumbnail->size().height, 142.01);
    EXPECT_EQ(thumbnail->scale(), 2);
    EXPECT_FALSE(m_source->thumbnailForFile("broken.jpg")) << "no thumbnail without a picture";
    m_source->reset();
    EXPECT_FALSE(m_source->thumbnailForFile("b.png")) << "forgotten by reset";
    // The two requests just above, for broken.jpg and b.png, each queued their file again, so two
    // more announcements follow the first three. Waiting for them keeps the loader from calling
    // the observer after the test's local data is gone.
    ASSERT_TRUE(OrvexTest::waitUntil([&] { return arrivals.count() >= 5 && m_source->isIdle(); }));
}

// The exception comes from the observer, while the loader is announcing a.jpg. The loader has to
// log it, take the file out of the queue and carry on with b.png.
TEST_F(Wallpapers, AThumbnailThatThrowsLeavesTheQueueGoingOn)
{
    writePicture("a.jpg", *solidImage({ 64, 64 }, *Color::create(0, 0.5, 0)), true);
    writePicture("b.png", *solidImage({ 64, 64 }, *Color::create(0.5, 0, 0)), false);
    m_source->loadWallpapers();
    Arrivals arrivals;
    // An observer that fails while the first wallpaper is announced: the loader meets the exception.
    auto observer = NotificationCenter::defaultCenter().addObserver(KPWallpaperDataSource::thumbnailAvailableNotification,
        [&](const Notification& notification) {
            String file = notification.object().string();
            {
                std::lock_guard guard(arrivals.lock);
                // Recorded before the throw, and in a scope of its own so that the lock is already
                // released when the exception leaves.
                arrivals.files.push_back(file);
            }
            if (file == "a.jpg")
                throw Exception("TestException", "the observer failed");
        });
    // Set up before the first request, so that a message logged by the loader straight away is
    // captured too.
    OrvexTest::LogCapture log;
    EXPECT_FALSE(m_source->thumbnailForFile("a.jpg"));
    EXPECT_FALSE(m_source->thumbnailForFile("b.png"));
    ASSERT_TRUE(OrvexTest::waitUntil([&] { return arrivals.count() >= 2 && m_source->isIdle(); }))
        << "the wallpaper that failed leaves the queue and the next one is made";
    {
        std::lock_guard guard(arrivals.lock);
        EXPECT_EQ(arrivals.files, (std::vector<String> { "a.jpg", "b.png" }));
    }
    EXPECT_TRUE(log.contains("Exception occurred"));
    EXPECT_TRUE(m_source->thumbnailForFile("b.png"));
}

// Four threads ask for the same four files at once. The checks come after the threads have joined
// and the queue has run dry: by then each file must have its thumbnail, however the requests
// overlapped.
TEST_F(Wallpapers, TheQueueIsSharedSafelyBetweenThreads)
{
    for (int index = 0; index < 4; ++index)
        writePicture("w" + std::to_string(index) + ".png", *solidImage({ 64, 64 }, *Color::create(0.1 * index, 0, 0)), false);
    m_source->loadWallpapers();
    std::vector<std::thread> askers;
    for (int thread = 0; thread < 4; ++thread) {
        // The thread number is captured by value, because the loop variable changes while the
        // threads run. In any given round the four threads ask for four different files: in round
        // 0 thread 1 asks for w1, in round 1 for w2.
        askers.emplace_back([&, thread] {
            for (int round = 0; round < 50; ++round)
                m_source->thumbnailForFile(String::fromUTF8("w" + std::to_string((thread + round) % 4) + ".png"));
        });
    }
    for (auto& asker : askers)
        asker.join();
    ASSERT_TRUE(OrvexTest::waitUntil([&] { return m_source->isIdle(); }));
    for (int index = 0; index < 4; ++index)
        EXPECT_TRUE(m_source->thumbnailForFile(String::fromUTF8("w" + std::to_string(index) + ".png"))) << index;
}
