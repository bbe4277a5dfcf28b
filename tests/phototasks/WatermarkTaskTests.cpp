/*
 * Checks how watermark tasks place and draw their mark: first the placement arithmetic alone, then
 * whole runs on small single-colour images. The run tests set a task up, pass it an input value
 * and named variables through runTask, and read single pixels of the outcome, so the colours are
 * chosen to tell mark and background apart. A run without a usable image or mark must end with
 * result 0 and an empty value, so that a workflow can continue.
 */
#include "PhotoTaskTestSupport.h"
#include "services/KPUtils.h"
#include "tasks/media/KPTask_AddWatermarkImage.h"
#include "tasks/media/KPTask_AddWatermarkText.h"
#include "utilities/UIImageExtended.h"

using namespace Orvex;
using namespace PhotoTest;

namespace {

class WatermarkTaskTest : public PhotoTaskTest { };

// Fills the whole bitmap with one colour, so that a pixel differing from it after a run can only
// come from the stamp.
RefPtr<Image> solid(int width, int height, PixelRGBA colour)
{
    auto bitmap = Bitmap::create(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap->setPixel(x, y, colour);
    return Image::create(bitmap, 1);
}

} // namespace

TEST_F(WatermarkTaskTest, PlacementAndMargins)
{
    // For both directions 2 aligns to the far edge, 1 centres, and 0 or an unknown number such as
    // 7 or 9 falls back to the near edge. With a margin of 5, far means 200 - 50 - 5 = 145 across
    // and 100 - 20 - 5 = 75 down; centred means 150 / 2 = 75 and 80 / 2 = 40.
    struct Case {
        Size image;
        Size mark;
        double margin;
        int64_t horizontal;
        int64_t vertical;
        Point expected;
    } cases[] = {
        { { 200, 100 }, { 50, 20 }, 5, 2, 2, { 145, 75 } },
        { { 200, 100 }, { 50, 20 }, 5, 1, 1, { 75, 40 } },
        { { 200, 100 }, { 50, 20 }, 5, 0, 0, { 5, 5 } },
        { { 200, 100 }, { 50, 20 }, 5, 7, 9, { 5, 5 } },
        // Wider than the image: never nearer the edge than the margin.
        { { 100, 100 }, { 300, 10 }, 1.5625, 1, 2, { 1.5625, 88.4375 } },
        { { 100, 100 }, { 300, 10 }, 1.5625, 2, 0, { 1.5625, 1.5625 } },
    };
    for (const auto& c : cases) {
        Point at = KPTask_AddWatermark::placement(c.image, c.mark, c.margin, c.horizontal, c.vertical);
        EXPECT_EQ(at.x, c.expected.x) << c.horizontal << "," << c.vertical;
        EXPECT_EQ(at.y, c.expected.y) << c.horizontal << "," << c.vertical;
    }
    // The margin is a 64th of the shorter side: 320 / 64 = 5, 100 / 64 = 1.5625, 800 / 64 = 12.5.
    EXPECT_EQ(KPTask_AddWatermark::textMargin({ 320, 480 }), 5);
    EXPECT_EQ(KPTask_AddWatermark::textMargin({ 100, 100 }), 1.5625);
    EXPECT_EQ(KPTask_AddWatermark::textMargin({ 1000, 800 }), 12.5);

    auto text = KPTask::newTask<KPTask_AddWatermarkText>(1);
    EXPECT_EQ(text->fontSizeMeasurement(), 1);
    // With measurement 1 the font size follows the image: 800 gives a tenth of it, 80 pixels,
    // which is then converted to points.
    EXPECT_EQ(text->fontPointSize(800), KPUtils::pixelToPoints(80));
    EXPECT_EQ(text->alpha(), 0.7);
    EXPECT_EQ(text->horizontalAlign(), 2);
    EXPECT_EQ(text->color()->blue(), 0);
    EXPECT_NE(KPTask::newTask<KPTask_AddWatermarkImage>(1)->descriptionMarkup().find("NONE"), -1);
    EXPECT_EQ(KPTask::newTask<KPTask_AddWatermarkImage>(1)->watermarkType(), 1);
}

TEST_F(WatermarkTaskTest, ImageWatermarkIsStampedAtItsPlace)
{
    auto task = KPTask::newTask<KPTask_AddWatermarkImage>(1);
    // The watermark is given as the name of a variable; the run below supplies the image under
    // that name.
    task->setWatermark("mark");
    task->setAlpha(1);
    auto photo = KPImageValueHolder::holderWithImage(solid(200, 100, { 0, 0, 255, 255 }), 1);
    photo->setMetadata(gpsMetadata(1, "N", 1, "E"));
    auto outcome = runTask(task, Value(photo), { { "mark", Value(solid(50, 20, { 255, 0, 0, 255 })) } });
    ASSERT_EQ(outcome.result, 0);
    auto* made = outcome.value.asArray()->at(0).as<KPImageValueHolder>();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->imageStoreType(), 1);
    EXPECT_TRUE(made->metadata()->contains("{GPS}"));
    auto image = made->image();
    // The probes agree with the first placement case, where the mark covers x 145 to 194 and y 75
    // to 94: one lies inside, one to the left of it and one below it.
    EXPECT_EQ(image->bitmap().pixel(150, 80), (PixelRGBA { 255, 0, 0, 255 }));
    EXPECT_EQ(image->bitmap().pixel(140, 80), (PixelRGBA { 0, 0, 255, 255 }));
    EXPECT_EQ(image->bitmap().pixel(150, 96), (PixelRGBA { 0, 0, 255, 255 }));

    // No watermark image: nothing written, the run goes on.
    auto none = runTask(task, Value(photo));
    EXPECT_EQ(none.result, 0);
    EXPECT_FALSE(none.value);
}

TEST_F(WatermarkTaskTest, TextIsExpandedOnceAndStamped)
{
    auto task = KPTask::newTask<KPTask_AddWatermarkText>(1);
    task->setWatermark("© $(owner)");
    task->setFontSize(40);
    task->setAlpha(1);
    task->setColor(Color::create(1, 0, 0));
    // The text can only be expanded against a running context, so a probe inside a flow does it.
    // It returns 0 when the text matches, and the flow's recorder carries that number out to the
    // check.
    auto probe = FlowProbe::create("expand", [task](KPRuntimeActionContext& context, FlowProbe&) {
        context.setValueForVariable(String("owner"), Value("$(secret)"));
        context.setValueForVariable(String("secret"), Value("hidden"));
        task->setRuntimeContext(&context);
        return task->watermarkText() == String("© $(secret)") ? 0 : 1;
    });
    auto run = FlowTest::run(makeAction({ probe }));
    EXPECT_EQ(run->recorder.ended.back().second, 0) << "the variable's text is stamped as it stands";
    // The task still points at the context of the run that has just ended, so it is cleared before
    // the task is used again.
    task->setRuntimeContext(nullptr);

    auto outcome = runTask(task, Value(solid(300, 200, { 255, 255, 255, 255 })), { { "owner", Value("Ann") } });
    ASSERT_EQ(outcome.result, 0);
    auto image = UIImageExtended::imageWithValue(outcome.value);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (Size { 300, 200 }));
    // Red ink in the bottom right corner, nothing in the top left.
    int red = 0;
    // White has green 255 and pure red has green 0, so a green below 100 counts as ink while faint
    // glyph edges do not.
    for (int y = 100; y < 200; ++y)
        for (int x = 150; x < 300; ++x)
            red += image->bitmap().pixel(x, y).green < 100 ? 1 : 0;
    EXPECT_GT(red, 20);
    EXPECT_EQ(image->bitmap().pixel(5, 5), (PixelRGBA { 255, 255, 255, 255 }));

    auto nothing = runTask(task, Value("no image"), { { "owner", Value("Ann") } });
    EXPECT_EQ(nothing.result, 0);
    EXPECT_FALSE(nothing.value);
}
