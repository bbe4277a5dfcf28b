/*
 * Runs the tasks that trim videos, square them and turn them into GIFs on real clips, and checks
 * the files they produce. Source clips are generated in a folder of the fixture, passed to a task
 * as file links, and the links or image holders that come back are probed for length, size and
 * streams, or compared with a frame that ffmpeg extracts. Several tests pass lists with unusable
 * items or cancel midway, to pin down result codes, failure messages and what remains on disk.
 * Expected lengths and pictures carry tolerances, since frames are discrete and encoding loses
 * detail.
 */
#include "avtasks/MediaTaskTestSupport.h"
#include "avtasks/VideoClipFixtures.h"
#include "image/Image.h"
#include "image/ImageCodec.h"
#include "net/URL.h"
#include "runtime/Data.h"
#include "support/PeakMemory.h"
#include "tasks/media/KPTask_ConvertVideoToGIF.h"
#include "tasks/media/KPTask_SquareVideo.h"
#include "tasks/media/KPTask_TrimVideo.h"
#include "text/AttributedString.h"
#include "utilities/KPImageValueHolder.h"
#include <atomic>
#include <fstream>
#include <thread>

using namespace Orvex;
using namespace OrvexTest;
using namespace MediaTaskTest;
namespace fs = std::filesystem;

namespace {

class VideoTaskTest : public FlowTest {
public:
    // Makes the clip on first use and returns the existing file afterwards. The name alone is the
    // key: a second call with the same name and other settings gets the first clip. When ffmpeg
    // fails, the test is marked as failed but still receives the path.
    fs::path clip(const char* name, const VideoTest::Clip& clip)
    {
        fs::path path = m_clips.path() / name;
        if (!fs::exists(path)) {
            EXPECT_TRUE(VideoTest::makeClip(path, clip)) << name;
        }
        return path;
    }
    static Value link(const fs::path& path) { return Value(URL::fileURLWithPath(String(path.string()))); }
    // Output that is no list gives no files. An element that is no link gives an empty path
    // instead of being skipped, so the size always matches the list and a wrong element shows up
    // in later checks.
    static std::vector<fs::path> written(const Value& output)
    {
        std::vector<fs::path> files;
        if (auto* list = output.asArray()) {
            for (const Value& element : *list) {
                auto* url = element.as<URL>();
                files.push_back(url ? fs::path(url->path().utf8()) : fs::path());
            }
        }
        return files;
    }

    // Sources live apart from m_root, where the run writes, so the cancelling test can count the
    // .mov files there without finding its own clips.
    TemporaryDirectory m_clips;
};

// A missing stream or key gives -1, which no width or height can equal, so the comparison fails
// with a message instead of the lookup throwing.
double streamNumber(const VideoTest::Probe& probe, const char* type, const char* key)
{
    const auto* stream = probe.stream(type);
    if (!stream || !stream->count(key))
        return -1;
    return std::atof(stream->at(key).c_str());
}

} // namespace

// Seconds from the fields: numbers, variables holding them, strict parsing, defaults for empty and
// negative values; the span is copied without re-encoding.
TEST_F(VideoTaskTest, TrimKeepsTheSpanOfTheFields)
{
    // Forty seconds put the default end of 30 inside the clip and the start of 50 beyond it. The
    // clip has a key frame every second, so a copy without re-encoding can begin exactly at the
    // whole seconds used here.
    fs::path source = clip("long.mov", { .width = 160, .height = 90, .seconds = 40 });
    struct Case {
        const char* name;
        const char* start;
        const char* end;
        Value startVariable;
        int64_t result;
        double duration;
    };
    // Several lengths show how a field was read. "05" to "2" gives 2 seconds only if the start
    // became 0; read as 5 it would lie after the end and fail. In the same way 12.5 to 1 gives 1
    // second only if the fraction became 0 and was not cut to 12. The variable 7 with the end 10
    // leaves 3.
    const Case cases[] = {
        { "defaults keep 0 to 30", "", "", Value(), 0, 30 },
        { "numbers", "3", "5", Value(), 0, 2 },
        { "a leading zero counts as 0", "05", "2", Value(), 0, 2 },
        { "variable", "from", "10", Value(7), 0, 3 },
        { "negative variable gives the default", "from", "4", Value(-3), 0, 4 },
        { "fraction counts as 0", "from", "1", Value(12.5), 0, 1 },
        { "end before start", "5", "2", Value(), 1, 0 },
        { "past the end", "50", "60", Value(), 1, 0 },
    };
    for (const auto& test : cases) {
        auto task = KPTask::newTask<KPTask_TrimVideo>(1);
        task->setStartTime(test.start);
        task->setEndTime(test.end);
        auto variables = Dictionary::create();
        // The variable "from" is set only for cases that bring a value.
        if (test.startVariable)
            variables->set(Value(String("from")), test.startVariable);
        auto outcome = runMediaTask(task, link(source), variables);
        EXPECT_EQ(outcome.result, test.result) << test.name;
        auto files = written(outcome.value);
        // A failed trim has to return no files and also say why.
        if (test.result) {
            EXPECT_TRUE(files.empty()) << test.name;
            EXPECT_FALSE(outcome.failMessage.isEmpty()) << test.name;
            continue;
        }
        ASSERT_EQ(files.size(), 1u) << test.name;
        EXPECT_EQ(files[0].extension(), ".mov");
        auto probe = VideoTest::probe(files[0]);
        // A frame lasts 0.04 seconds at 25 per second, so the tolerance allows about two frames at
        // the cut.
        EXPECT_NEAR(probe.duration, test.duration, 0.1) << test.name;
        EXPECT_EQ(probe.stream("video")->at("codec_name"), "h264") << test.name;
        EXPECT_EQ(streamNumber(probe, "video", "width"), 160) << test.name;
        EXPECT_TRUE(probe.stream("audio")) << test.name;
    }
}

// Items that are no links are passed over but counted; the output lists the files in order.
TEST_F(VideoTaskTest, TrimWritesOneFilePerLinkAndDescribesItsSpan)
{
    fs::path first = clip("first.mov", { .width = 160, .height = 90, .seconds = 3, .withAudio = false });
    fs::path second = clip("second.mp4", { .width = 160, .height = 90, .seconds = 3, .withAudio = false });
    auto task = KPTask::newTask<KPTask_TrimVideo>(1);
    // Only the end is set; the start falls back to 0, hence the 2 seconds expected of each file.
    task->setEndTime("2");
    auto outcome = runMediaTask(task, Value(Array::create({ link(first), Value(String("not a video")), link(second) })));
    EXPECT_EQ(outcome.result, 0);
    auto files = written(outcome.value);
    ASSERT_EQ(files.size(), 2u);
    // The second file comes from the third item: this checks the order and that each output keeps
    // the extension of its source.
    EXPECT_EQ(files[1].extension(), ".mp4");
    for (const auto& file : files)
        EXPECT_NEAR(VideoTest::probe(file).duration, 2, 0.1);

    // Nothing to trim: no output at all.
    auto nothing = runMediaTask(KPTask::newTask<KPTask_TrimVideo>(1), Value(), Dictionary::create({ { "result", "kept" } }));
    // Missing input is no failure for this task, and "result" still holds "kept", so the variable
    // was not overwritten either.
    EXPECT_EQ(nothing.result, 0);
    EXPECT_EQ(nothing.value.description(), "kept");

    auto described = KPTask::newTask<KPTask_TrimVideo>(1);
    described->setLocalInVariable("clips");
    described->setLocalOutVariable("cut");
    // A start that is no number is the name of a variable and appears in the description as typed.
    // The end was never set and appears as its default, 30.
    described->setStartTime("from");
    EXPECT_EQ(described->attributedDescription()->string(), "Trim clips video(s) from from to 30 seconds and assign results to cut");
}

// Every orientation gives an upright square of the shorter side, the centre of the picture as a player
// shows it, for the whole length.
TEST_F(VideoTaskTest, SquareTurnsEveryOrientationUpright)
{
    struct Case {
        const char* name;
        VideoTest::Clip clip;
        int side;
    };
    // Width and height are those of the coded picture. With a rotation of 90 or 270 a 320 x 180
    // clip is shown as 180 x 320, but the shorter side, and so the expected square, remains 180.
    const Case cases[] = {
        { "landscape.mov", { .width = 320, .height = 180, .seconds = 2 }, 180 },
        { "portrait-phone.mov", { .width = 320, .height = 180, .seconds = 2, .rotate = 90 }, 180 },
        { "upside-down.mov", { .width = 320, .height = 180, .seconds = 2, .rotate = 180 }, 180 },
        { "left.mov", { .width = 320, .height = 180, .seconds = 2, .rotate = 270 }, 180 },
        { "tall.mov", { .width = 180, .height = 320, .seconds = 2, .withAudio = false }, 180 },
    };
    for (const auto& test : cases) {
        fs::path source = clip(test.name, test.clip);
        auto outcome = runMediaTask(KPTask::newTask<KPTask_SquareVideo>(1), link(source));
        EXPECT_EQ(outcome.result, 0) << test.name;
        auto files = written(outcome.value);
        ASSERT_EQ(files.size(), 1u) << test.name;
        auto probe = VideoTest::probe(files[0]);
        EXPECT_EQ(streamNumber(probe, "video", "width"), test.side) << test.name;
        EXPECT_EQ(streamNumber(probe, "video", "height"), test.side) << test.name;
        EXPECT_NEAR(probe.duration, test.clip.seconds, 0.15) << test.name;
        // Sound has to survive squaring, and a silent source must not gain an audio stream.
        EXPECT_EQ(bool(probe.stream("audio")), test.clip.withAudio) << test.name;
        fs::path expected = m_clips.path() / (std::string(test.name) + "-expected.png");
        fs::path made = m_clips.path() / (std::string(test.name) + "-made.png");
        // The expected picture is ffmpeg's own centred square of the source; the task's output is
        // extracted uncropped, as it should already be that square. A different size would give
        // 255 and fail.
        ASSERT_TRUE(VideoTest::firstFrame(source, expected, true)) << test.name;
        ASSERT_TRUE(VideoTest::firstFrame(files[0], made, false)) << test.name;
        // The output was encoded again, so the frames cannot match exactly; a mean difference
        // below 8 of 255 is accepted.
        EXPECT_LT(VideoTest::meanDifference(expected, made), 8) << test.name;
    }
    // Zero does not mean "no turn" here: 0 stands for a rotation of 90, and an unturned video
    // gives 3. A quarter turn the other way is passed as -90, not 270.
    EXPECT_EQ(KPTask_SquareVideo::orientationForRotation(90), 0);
    EXPECT_EQ(KPTask_SquareVideo::orientationForRotation(-90), 1);
    EXPECT_EQ(KPTask_SquareVideo::orientationForRotation(180), 2);
    EXPECT_EQ(KPTask_SquareVideo::orientationForRotation(0), 3);
}

// Two clips of different sizes joined into one stream: each frame is squared from its own picture, the
// later smaller ones scaled to the stream's size first (the crop of the first frame read past them).
TEST_F(VideoTaskTest, SquareTakesFramesWhoseSizeChangesMidStream)
{
    fs::path large = clip("large.mov", { .width = 640, .height = 360, .seconds = 1, .withAudio = false });
    fs::path small = clip("small.mov", { .width = 320, .height = 180, .seconds = 1, .withAudio = false });
    fs::path list = m_clips.path() / "joined.txt";
    // The temporary stream is closed at the end of this statement, so the list is complete on disk
    // before ffmpeg reads it. Paths stand in single quotes and must not contain any.
    std::ofstream(list) << "file '" << large.string() << "'\nfile '" << small.string() << "'\n";
    fs::path joined = m_clips.path() / "joined.mov";
    // Copying the streams keeps each part at its own frame size; re-encoding would scale them to
    // one size and the change in mid-stream would be lost. The list holds absolute paths, which
    // the concat reader accepts only with -safe 0.
    std::string made = commandOutput("ffmpeg -v error -y -f concat -safe 0 -i " + shellQuoted(list.string()) + " -c copy "
        + shellQuoted(joined.string()) + " && echo made");
    ASSERT_NE(made.find("made"), std::string::npos);

    auto outcome = runMediaTask(KPTask::newTask<KPTask_SquareVideo>(1), link(joined));
    EXPECT_EQ(outcome.result, 0);
    auto files = written(outcome.value);
    ASSERT_EQ(files.size(), 1u);
    auto probe = VideoTest::probe(files[0]);
    // The first clip sets the size: the shorter side of 640 x 360 is 360, and the 180-pixel
    // squares of the second clip are scaled up to it.
    EXPECT_EQ(streamNumber(probe, "video", "width"), 360);
    EXPECT_EQ(streamNumber(probe, "video", "height"), 360);
    EXPECT_NEAR(probe.duration, 2, 0.2);
    // The last frame shows the small clip's centre, scaled up: the same picture as its own square.
    fs::path tail = m_clips.path() / "joined-tail.mov";
    // Seeks to 0.2 seconds before the end and takes one frame. The joined video lasts 2 seconds,
    // so this frame lies well inside the second clip.
    commandOutput("ffmpeg -v error -y -sseof -0.2 -i " + shellQuoted(files[0].string()) + " -frames:v 1 " + shellQuoted(tail.string() + ".png"));
    fs::path expected = m_clips.path() / "small-last.png";
    // The reference is cropped first and then doubled from 180 to 360, so that both pictures have
    // the same size; meanDifference would otherwise report 255.
    commandOutput("ffmpeg -v error -y -sseof -0.2 -i " + shellQuoted(small.string())
        + " -frames:v 1 -vf crop=180:180,scale=360:360 " + shellQuoted(expected.string()));
    // The limit is wider than for the first frames above, because this picture was enlarged as
    // well as encoded again.
    EXPECT_LT(VideoTest::meanDifference(expected, tail.string() + ".png"), 16);
}

// A video longer than a minute is squared to its end.
TEST_F(VideoTaskTest, SquareKeepsALongVideoWhole)
{
    // At 25 frames per second this is 1625 frames; the tiny picture keeps them quick to encode.
    fs::path source = clip("long-square.mov", { .width = 64, .height = 36, .seconds = 65, .withAudio = false });
    auto outcome = runMediaTask(KPTask::newTask<KPTask_SquareVideo>(1), link(source));
    auto files = written(outcome.value);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NEAR(VideoTest::probe(files[0]).duration, 65, 0.2);
}

// Cancelling from the progress display ends the task with 2, leaves no half-written file and lists only
// what was written before.
TEST_F(VideoTaskTest, SquareCancelledLeavesNoFile)
{
    // The first clip is over quickly, while the second has 1000 larger frames, which leaves time
    // to cancel while it is being written.
    fs::path quick = clip("quick.mov", { .width = 64, .height = 36, .seconds = 1, .withAudio = false });
    fs::path slow = clip("slow.mov", { .width = 640, .height = 360, .seconds = 40, .withAudio = false });
    auto task = KPTask::newTask<KPTask_SquareVideo>(1);
    // Ends the wait below if the task finishes before two files were seen; otherwise join would
    // have to sit out the 60 seconds.
    std::atomic<bool> done { false };
    // runMediaTask returns only when the task has ended, so the cancelling has to come from
    // another thread.
    std::thread canceller([&] {
        // The second file is being written once two files stand in the run's folder.
        auto writing = [&] {
            size_t count = 0;
            std::error_code error;
            // Files appear and vanish while the folder is walked. The error_code forms report this
            // through error instead of throwing, which in this thread would end the whole program.
            for (auto it = fs::recursive_directory_iterator(m_root.path(), error); it != fs::recursive_directory_iterator(); it.increment(error)) {
                if (it->path().extension() == ".mov")
                    ++count;
            }
            return count >= 2;
        };
        if (waitUntil([&] { return writing() || done.load(); }, std::chrono::seconds(60)))
            task->progressCancelled();
    });
    auto outcome = runMediaTask(task, Value(Array::create({ link(quick), link(slow) })));
    done = true;
    // The thread refers to locals of this test and must have finished before they go out of scope.
    canceller.join();
    EXPECT_EQ(outcome.result, 2);
    auto files = written(outcome.value);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(fs::exists(files[0]));
    size_t movies = 0;
    for (const auto& entry : fs::recursive_directory_iterator(m_root.path()))
        movies += entry.path().extension() == ".mov";
    // Only the finished first square is left in the run's folder, so the partly written second one
    // was deleted and not merely left out of the output.
    EXPECT_EQ(movies, 1u);
}

// Each video becomes a GIF of the task's frame rate, delay and loop count.
TEST_F(VideoTaskTest, ConvertToGIFSamplesFramesWithItsLoopCount)
{
    fs::path source = clip("gif.mov", { .width = 320, .height = 180, .seconds = 2, .rotate = 90, .withAudio = false });
    auto task = KPTask::newTask<KPTask_ConvertVideoToGIF>(1);
    // Checked before any setter runs: this task is mandatory by default.
    EXPECT_TRUE(task->mandatory());
    task->setLoopCount(3);
    // Five frames per second over 2 seconds give the 10 images expected below. The delay is
    // independent of this rate: 10 images of 0.1 seconds play in 1 second, twice as fast as the
    // video.
    task->setFramesPerSecond(5);
    task->setDelayTime(0.1);
    auto outcome = runMediaTask(task, link(source));
    EXPECT_EQ(outcome.result, 0);
    auto* list = outcome.value.asArray();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 1u);
    auto* holder = (*list)[0].as<KPImageValueHolder>();
    ASSERT_TRUE(holder);
    RefPtr<Data> bytes = holder->imageData();
    ASSERT_TRUE(bytes);
    RefPtr<Image> gif = ImageCodec::decode(bytes->span());
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->loopCount(), 3);
    EXPECT_EQ(gif->images().size(), 10u);
    // GIF stores delays in hundredths of a second, so 0.1 becomes 10 of them; the tolerance is
    // half of one such step.
    EXPECT_NEAR(gif->frameDurations().front(), 0.1, 0.005);
    // Upright: the phone's picture is taller than wide, and shows what a player shows.
    EXPECT_EQ(gif->pixelWidth(), 180);
    EXPECT_EQ(gif->pixelHeight(), 320);
    fs::path expected = m_clips.path() / "gif-expected.png";
    fs::path made = m_clips.path() / "gif-made.png";
    ASSERT_TRUE(VideoTest::firstFrame(source, expected, false));
    RefPtr<Data> firstPNG = ImageCodec::encodePNG(*gif->images().front());
    ASSERT_TRUE(firstPNG);
    ASSERT_TRUE(FileSystem::writeAtomically(String(made.string()), firstPNG->asStringView()));
    // A GIF image has at most 256 colours, so its first frame can only come near the video's.
    EXPECT_LT(VideoTest::meanDifference(expected, made), 12);

    // Lets ffprobe read the result too, so the file does not depend on this library's decoder
    // alone to count as a GIF.
    fs::path gifFile = m_clips.path() / "made.gif";
    ASSERT_TRUE(FileSystem::writeAtomically(String(gifFile.string()), bytes->asStringView()));
    EXPECT_EQ(VideoTest::probe(gifFile).stream("video")->at("codec_name"), "gif");
}

// Frames are encoded as they are sampled: 750 frames held as bitmaps would take 170 MB.
TEST_F(VideoTaskTest, ConvertToGIFHoldsNoMoreThanAFrameAtATime)
{
    // In this style GoogleTest starts the test program anew for the child process instead of only
    // forking, so the peak is measured in a process that has not run the other tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto convert = [&](const char* name, double seconds) {
        fs::path source = clip(name, { .width = 320, .height = 180, .seconds = seconds, .withAudio = false });
        String error;
        // 30 seconds at 25 frames per second make the 750 frames. One bitmap of 320 x 180 with
        // four bytes per pixel takes 230,400 bytes, so all of them together would take about 173
        // million.
        RefPtr<Data> gif = KPTask_ConvertVideoToGIF::gifOfVideo(String(source.string()), 0, 0.04f, 25, {}, &error);
        // A null result or data without the GIF signature counts as a failed conversion, so low
        // memory use alone does not pass the test.
        return gif && gif->asStringView().starts_with("GIF89a");
    };
    // A short clip first loads the libraries, whose pages would otherwise count as the long one's.
    EXPECT_EXIT(exitWithPeakGrowthUnder(48, [&] { return convert("many-frames.mov", 30); }, [&] { return convert("few-frames.mov", 1); }),
        ::testing::ExitedWithCode(0), "peak grew by");
}

// An item that names no video is passed over and the rest converted; with no GIF made a mandatory task
// fails with its own message, not one an earlier task left.
TEST_F(VideoTaskTest, ConvertToGIFPassesOverItemsWithoutVideo)
{
    fs::path source = clip("short.mov", { .width = 160, .height = 90, .seconds = 1, .withAudio = false });
    auto task = KPTask::newTask<KPTask_ConvertVideoToGIF>(1);
    // A number and a plain text surround the link: the bad item in front must not stop the task
    // from reaching it, nor the one behind spoil the result.
    auto outcome = runMediaTask(task, Value(Array::create({ Value(12), link(source), Value(String("no video")) })));
    EXPECT_EQ(outcome.result, 0);
    ASSERT_TRUE(outcome.value.asArray());
    EXPECT_EQ(outcome.value.asArray()->count(), 1u);

    auto earlier = FlowProbe::create("earlier", [](KPRuntimeActionContext& run, FlowProbe&) {
        run.setFailMessage("earlier failure");
        return 1;
    });
    // Without this the flow would stop at the failing probe and the conversion would never run.
    earlier->setStopActionOnFail(false);
    auto none = KPTask::newTask<KPTask_ConvertVideoToGIF>(1);
    none->setLocalInVariable("source");
    none->setLocalOutVariable("result");
    auto failed = runMediaTasks({ earlier, none }, Dictionary::create({ { "source", "no video" } }));
    EXPECT_EQ(failed.result, 1);
    // The probe's message is already in the context when the conversion starts, so the task has to
    // replace it with its own.
    EXPECT_NE(failed.failMessage, "earlier failure");
    EXPECT_TRUE(failed.failMessage.startsWith("No GIF was made"));

    auto empty = KPTask::newTask<KPTask_ConvertVideoToGIF>(1);
    auto noInput = runMediaTask(empty);
    EXPECT_EQ(noInput.result, 1);
    // No input at all has its own message, different from that for input in which no video was
    // found.
    EXPECT_EQ(noInput.failMessage, "No input video(s).");
    // The same missing input is accepted once the task is optional.
    empty->setMandatory(false);
    EXPECT_EQ(runMediaTask(empty).result, 0);
}
