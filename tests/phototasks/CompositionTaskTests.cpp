/*
 * Feeds generated pattern images to the stitching and animated GIF tasks and checks the sizes,
 * timing and failures that come out. Stitched results are measured as images in memory, while GIF
 * bytes are written to a temporary file and described by Pillow, so frame size, loop count and
 * delay are read by an independent decoder. The two tasks differ on bad input: stitching passes
 * over items that are not images, and the GIF task fails on the first sign of one. Several tests
 * run one task object repeatedly, so a setting changed midway holds for the runs after it.
 */
#include "PhotoTaskTestSupport.h"
#include "fs/FileSystem.h"
#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyEditor_Stepper.h"
#include "tasks/media/KPTask_ConvertVideoToGIF.h"
#include "tasks/media/KPTask_MakeAnimatedGIF.h"
#include "tasks/media/KPTask_StitchImages.h"
#include "utilities/UIImageExtended.h"
#include <filesystem>

using namespace Orvex;
using namespace PhotoTest;

namespace {

class CompositionTaskTest : public PhotoTaskTest {
public:
    // "loop <n>" and then "<width>x<height> <duration ms>" a frame, as Pillow reads the file.
    std::string gifAsRead(const Data& bytes)
    {
        // The name is fixed, so each call replaces the file of the call before.
        std::string path = (std::filesystem::path(m_files.path()) / "made.gif").string();
        FileSystem::writeAtomically(String(path), bytes.span());
        // The script stands in single quotes for the shell and therefore uses double quotes
        // inside. A frame without a duration prints -1, and a file without a loop entry prints
        // "loop None". Error output is merged in, so a Python failure shows up in the compared
        // text instead of as an empty result.
        return OrvexTest::commandOutput("/usr/bin/python3 -c 'import sys\n"
                                        "from PIL import Image, ImageSequence\n"
                                        "im = Image.open(sys.argv[1])\n"
                                        "print(\"loop\", im.info.get(\"loop\"))\n"
                                        "for f in ImageSequence.Iterator(im):\n"
                                        "    print(\"%dx%d %d\" % (f.size[0], f.size[1], f.info.get(\"duration\", -1)))\n"
                                        "' '"
            + path + "' 2>&1");
    }

private:
    OrvexTest::TemporaryDirectory m_files;
};

} // namespace

TEST_F(CompositionTaskTest, StitchScalesToTheCommonSide)
{
    // The smaller picture is scaled up to the larger one's shared side. Stacked, 200 x 200 becomes
    // 400 x 400 to match the width of 400, and 300 + 400 gives a height of 700. Side by side, it
    // becomes 300 x 300 to match the height, and 400 + 300 gives a width of 700.
    struct Case {
        bool vertically;
        Size expected;
    } cases[] = {
        { true, { 400, 700 } },
        { false, { 700, 300 } },
    };
    auto wide = jpegHolder(gpsMetadata(7, "N", 7, "E"));
    for (const auto& c : cases) {
        auto task = KPTask::newTask<KPTask_StitchImages>(1);
        task->setStitchVertically(c.vertically);
        // The text between the images is skipped: it neither fails the task nor leaves a gap in
        // the expected sizes.
        auto input = Array::create({ Value(patternImage(400, 300)), Value("no image"), Value(patternImage(200, 200, 4)) });
        auto outcome = runTask(task, Value(input));
        ASSERT_EQ(outcome.result, 0);
        auto image = UIImageExtended::imageWithValue(outcome.value);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), c.expected) << c.vertically;
    }
    // A holder first: its store type and metadata come along.
    auto task = KPTask::newTask<KPTask_StitchImages>(1);
    auto outcome = runTask(task, Value(Array::create({ Value(wide), Value(patternImage(4, 4)) })));
    auto* holder = outcome.value.as<KPImageValueHolder>();
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->imageStoreType(), 0);
    EXPECT_NEAR(holder->metadata()->get("{GPS}").valueForKey("Latitude").doubleValue(), 7, 1e-9);

    // With every item skipped nothing is left to stitch, which gives success without a value.
    auto nothing = runTask(task, Value(Array::create({ Value("no image") })));
    EXPECT_EQ(nothing.result, 0);
    EXPECT_FALSE(nothing.value);
}

// Three 12 MP photos side by side pass what one bitmap may hold at the screen's scale: the strip shrinks
// to fit and keeps every photo, in order.
TEST_F(CompositionTaskTest, StitchFitsAStripPastTheBitmapLimit)
{
    auto task = KPTask::newTask<KPTask_StitchImages>(1);
    auto input = Array::create({ Value(patternImage(4000, 3000, 1)), Value(patternImage(4000, 3000, 2)), Value(patternImage(4000, 3000, 3)) });
    auto outcome = runTask(task, Value(input));
    ASSERT_EQ(outcome.result, 0) << outcome.failMessage.utf8();
    auto image = UIImageExtended::imageWithValue(outcome.value);
    ASSERT_TRUE(image);
    // Both sides are widened to 64 bits before multiplying, so a strip that is too large cannot
    // wrap round to a small product and pass.
    EXPECT_LE(uint64_t(image->pixelWidth()) * uint64_t(image->pixelHeight()), Bitmap::maximumPixelCount);
    // Three photos of 4000 x 3000 make 12000 x 3000, a ratio of 4. With one photo dropped it would
    // be about 2.67.
    EXPECT_NEAR(image->size().width / image->size().height, 4.0, 0.01) << "all three photos, whole";
    // Keeps the limit from being met by shrinking far more than needed: at a ratio of 4 this asks
    // for a strip more than 8000 wide.
    EXPECT_GT(image->size().height, 2000);
}

TEST_F(CompositionTaskTest, AnimatedGifFramesLoopAndDelays)
{
    // The first image is 1000 x 500. In a box of 320 x 240 its ratios are 0.32 and 0.48, and the
    // smaller gives 320 x 160. Delays are set in seconds and read back in milliseconds, so 0.02
    // becomes 20. Pillow reports the size of the whole canvas for each frame, which is why the
    // lines of one case agree.
    struct Case {
        const char* width;
        const char* height;
        int64_t loopCount;
        double delay;
        std::string expected;
    } cases[] = {
        { "320", "320", 0, 0.02, "loop 0\n320x160 20\n320x160 20\n" },
        // The frame fits the box whole: the smaller ratio, never 480 × 240.
        { "320", "240", 3, 0.5, "loop 3\n320x160 500\n320x160 500\n" },
        // A blank or zero width is 320; a blank height 240.
        { "", "", 1, 0.1, "loop 1\n320x160 100\n320x160 100\n" },
        { "0", "", 1, 0.1, "loop 1\n320x160 100\n320x160 100\n" },
    };
    for (const auto& c : cases) {
        auto task = KPTask::newTask<KPTask_MakeAnimatedGIF>(1);
        // Checks the default delay, so it has to come before setDelayTime.
        EXPECT_EQ(task->delayTime(), 0.02);
        task->setWidth(c.width);
        task->setHeight(c.height);
        task->setLoopCount(c.loopCount);
        task->setDelayTime(c.delay);
        auto outcome = runTask(task, Value(Array::create({ Value(patternImage(1000, 500)), Value(patternImage(200, 100, 9)) })));
        ASSERT_EQ(outcome.result, 0);
        auto* holder = outcome.value.as<KPImageValueHolder>();
        ASSERT_TRUE(holder);
        EXPECT_EQ(holder->imageStoreType(), 2);
        auto bytes = holder->imageData();
        ASSERT_TRUE(bytes);
        EXPECT_EQ(gifAsRead(*bytes), c.expected) << c.width << "x" << c.height;
    }
}

TEST_F(CompositionTaskTest, AnimatedGifLoopCountZeroReadsForEver)
{
    // Both tasks are converted to the base pointer because a braced list in a range-for needs one
    // element type.
    for (RefPtr<KPTask> task : { RefPtr<KPTask>(KPTask::newTask<KPTask_MakeAnimatedGIF>(1)), RefPtr<KPTask>(KPTask::newTask<KPTask_ConvertVideoToGIF>(1)) }) {
        SCOPED_TRACE(task->className().utf8());
        auto loop = task->propertyDescriptorByName("loopCount");
        ASSERT_TRUE(loop);
        auto* stepper = dynamic_cast<KPPropertyEditor_Stepper*>(loop->propertyEditor().get());
        // The cast gives null for any other kind of editor, and the map may be absent, so both are
        // checked before use.
        ASSERT_TRUE(stepper && stepper->stepValueNamesMap());
        // The stepper shows a circular arrow in place of the number 0.
        EXPECT_EQ(stepper->stepValueNamesMap()->get(Value(0)), Value(String("\u27F3")));
        EXPECT_EQ(stepper->minValue().doubleValue(), 0);
        EXPECT_EQ(stepper->maxValue().doubleValue(), 10);
    }
}

TEST_F(CompositionTaskTest, AnimatedGifInputs)
{
    auto task = KPTask::newTask<KPTask_MakeAnimatedGIF>(1);
    // One image, not in a list, is an animation of one frame.
    auto one = runTask(task, Value(patternImage(100, 50)));
    ASSERT_EQ(one.result, 0);
    ASSERT_TRUE(one.value.as<KPImageValueHolder>());
    // Nothing was set on this task, so the text shows the defaults: loop 0 and a delay of 20 ms.
    EXPECT_EQ(gifAsRead(*one.value.as<KPImageValueHolder>()->imageData()), "loop 0\n100x50 20\n");
    // Frames are written as they come: a larger frame after smaller ones still sizes the animation,
    // and the smaller ones keep their pixels at its top left.
    auto growing = runTask(task, Value(Array::create({ Value(patternImage(40, 20, 3)), Value(patternImage(100, 50, 5)) })));
    ASSERT_EQ(growing.result, 0);
    auto bytes = growing.value.as<KPImageValueHolder>()->imageData();
    EXPECT_EQ(gifAsRead(*bytes), "loop 0\n100x50 20\n100x50 20\n");
    auto decoded = ImageCodec::decode(bytes->span());
    ASSERT_TRUE(decoded && decoded->isAnimated());
    const Bitmap& first = decoded->images()[0]->bitmap();
    // The point (1, 1) lies inside the small 40 x 20 frame. The tolerance of 8 leaves room for the
    // colour change that a GIF palette of at most 256 colours can bring.
    auto corner = first.pixel(1, 1);
    auto expected = patternImage(40, 20, 3)->bitmap().pixel(1, 1);
    EXPECT_NEAR(corner.red, expected.red, 8);
    EXPECT_NEAR(corner.green, expected.green, 8);
    // The point (70, 40) is outside 40 x 20 but inside the 100 x 50 canvas, so the area the small
    // frame does not cover has to be transparent.
    EXPECT_EQ(first.pixel(70, 40).alpha, 0);

    // One bad item between two good images fails the whole run, and no partial animation is
    // returned.
    auto broken = runTask(task, Value(Array::create({ Value(patternImage(10, 10)), Value("nothing"), Value(patternImage(10, 10)) })));
    EXPECT_EQ(broken.result, 1);
    EXPECT_EQ(broken.failMessage, String("Input contains no or corrupted images."));
    EXPECT_FALSE(broken.value);

    // A long and a tall frame share a canvas of both their sides, past what a bitmap may hold.
    auto crossed = KPTask::newTask<KPTask_MakeAnimatedGIF>(1);
    // The box is larger than either frame, so neither is shrunk to fit. Each frame has only 20000
    // pixels, but a canvas that holds both needs 20000 x 20000, or 400 million.
    crossed->setWidth("30000");
    crossed->setHeight("30000");
    auto tooLarge = runTask(crossed, Value(Array::create({ Value(patternImage(20000, 1)), Value(patternImage(1, 20000)) })));
    EXPECT_EQ(tooLarge.result, 1);
    EXPECT_TRUE(tooLarge.failMessage.startsWith("The frames are too large for an animated GIF")) << tooLarge.failMessage.utf8();
    EXPECT_FALSE(tooLarge.value);

    auto empty = runTask(task, Value(Array::create()));
    EXPECT_EQ(empty.result, 0);
    EXPECT_FALSE(empty.value);
    // The same empty list turns from success without a value into a failure once the task is
    // mandatory.
    task->setMandatory(true);
    auto required = runTask(task, Value(Array::create()));
    EXPECT_EQ(required.result, 1);
    EXPECT_EQ(required.failMessage, String("No input images."));
}
