/*
 * Checks the tasks that change a picture's size: crop, resize and smart crop. Each is tested twice
 * over, first as plain arithmetic through static functions that map sizes to rectangles or sizes,
 * then by running the task on generated pictures and measuring what comes out. The runs also check
 * what travels with the pixels, namely store type and metadata, and that list items which are no
 * images are dropped without failing the task.
 */
#include "PhotoTaskTestSupport.h"
#include "tasks/media/KPTask_CropPhoto.h"
#include "tasks/media/KPTask_ResizePhoto.h"
#include "tasks/media/KPTask_SmartCropPhoto.h"
#include "utilities/UIImageExtended.h"

using namespace Orvex;
using namespace PhotoTest;

namespace {

class GeometryTaskTest : public PhotoTaskTest { };

// Rectangles are compared as text, which has six decimals: 218.75 becomes "218.750000".
// Floating-point noise below that disappears, and a failure prints readable numbers.
std::string text(Rect rect)
{
    return std::to_string(rect.origin.x) + "," + std::to_string(rect.origin.y) + "," + std::to_string(rect.size.width)
        + "," + std::to_string(rect.size.height);
}

} // namespace

TEST_F(GeometryTaskTest, CropRectangles)
{
    // The largest centred rectangle of the ratio. A 1:1 crop of 4000 x 3000 is 3000 wide and
    // starts at (4000 - 3000) / 2 = 500. For 16:9 on 1000 x 1000 the height is 1000 x 9 / 16 =
    // 562.5 and the top is (1000 - 562.5) / 2 = 218.75.
    EXPECT_EQ(KPTask_CropPhoto::cropRect({ 4000, 3000 }, 1, 1), (Rect { { 500, 0 }, { 3000, 3000 } }));
    EXPECT_EQ(KPTask_CropPhoto::cropRect({ 1000, 1000 }, 16, 9), (Rect { { 0, 218.75 }, { 1000, 562.5 } }));
    // A ratio with a zero side has no shape, so the result is the empty rectangle, not a division
    // by zero.
    EXPECT_EQ(KPTask_CropPhoto::cropRect({ 1000, 1000 }, 0, 9), Rect {});
    EXPECT_EQ(KPTask_CropPhoto::cropRect({ 1000, 1000 }, 4, 0), Rect {});

    // A side starting with "%" is part of a ratio, a plain number is a length in pixels. For "100"
    // and "50" on 80 x 200, the width is held to 80 and the top is (200 - 50) / 2 = 75. For "%4"
    // with preset 1:1 the ratio becomes 4:1, so 800 x 200 starting at 300.
    struct Case {
        const char* width;
        const char* height;
        int64_t preset;
        Size image;
        Rect expected;
    } cases[] = {
        // A new task: empty sides, preset 1:1.
        { "", "", 1, { 4000, 3000 }, { { 500, 0 }, { 3000, 3000 } } },
        { "%16", "%9", 1, { 1000, 1000 }, { { 0, 218.75 }, { 1000, 562.5 } } },
        // The side that does not fit spans the image.
        { "100", "50", 1, { 80, 200 }, { { 0, 75 }, { 80, 50 } } },
        { "100", "", 1, { 400, 300 }, { { 150, 100 }, { 100, 100 } } },
        // "%4" with a plain height: X from the text, Y from the preset (4:3).
        { "%4", "3", 2, { 800, 800 }, { { 0, 100 }, { 800, 600 } } },
        { "%4", "3", 1, { 800, 800 }, { { 0, 300 }, { 800, 200 } } },
        { "", "", 0, { 800, 800 }, {} },
        // A stored preset outside the table is "None": nothing is cut.
        { "", "", 8, { 800, 800 }, {} },
        { "", "", 99, { 800, 800 }, {} },
        { "", "", -1, { 800, 800 }, {} },
        { "%4", "3", 99, { 800, 800 }, {} },
    };
    for (const auto& c : cases) {
        // A new task per row, so that no side or preset carries over from the row before.
        auto task = KPTask::newTask<KPTask_CropPhoto>(1);
        task->setWidth(c.width);
        task->setHeight(c.height);
        task->setCropPhotoDefault(c.preset);
        EXPECT_EQ(text(task->cropRect(c.image)), text(c.expected)) << c.width << " " << c.height << " " << c.preset;
    }
    auto fixed = KPTask::newTask<KPTask_CropPhoto>(1);
    fixed->setWidth("100");
    // The missing side shows the other's: 100x100.
    String markup = fixed->descriptionMarkup();
    int32_t first = markup.find("100");
    ASSERT_GE(first, 0);
    // The search resumes three characters on, the length of "100", so the first match cannot be
    // found again and the text must hold the number twice.
    EXPECT_GE(markup.find("100", size_t(first) + 3), 0) << markup.utf8();
    EXPECT_EQ(KPTask::newTask<KPTask_CropPhoto>(1)->cropPhotoDefault(), 1);
    EXPECT_EQ(KPTask_CropPhoto::cropPhotoDefaultNames()->at(3), Value("16:9"));
    EXPECT_EQ(KPTask_CropPhoto::cropPhotoDefaultNames()->at(0), Value("None"));
    // The numbers lie past both ends of the preset table. The description and the written
    // statement must both say "None", in keeping with cropRect, which cuts nothing for them.
    for (int64_t preset : { int64_t(8), int64_t(99), int64_t(-1) }) {
        auto outside = KPTask::newTask<KPTask_CropPhoto>(1);
        outside->setCropPhotoDefault(preset);
        EXPECT_TRUE(outside->descriptionMarkup().contains("None")) << preset;
        String statement = outside->dslStatementWithIndentLevel(0);
        EXPECT_TRUE(statement.contains("presets = \"None\"")) << statement.utf8();
    }
}

TEST_F(GeometryTaskTest, CropKeepsStoreTypeAndMetadataLessGeometry)
{
    auto metadata = gpsMetadata(12, "N", 3, "E");
    // These keys describe the picture before the crop. Left in place they would give a wrong
    // width, and a reader would turn the picture again.
    metadata->set("Orientation", Value(int32_t(6)));
    metadata->set("PixelWidth", Value(int32_t(40)));
    metadata->set("{Exif}", Dictionary::create({ { "PixelXDimension", Value(int32_t(40)) }, { "Make", "Camera" } }));
    auto png = KPImageValueHolder::holderWithImage(patternImage(40, 30), 1);
    png->setMetadata(metadata);
    auto task = KPTask::newTask<KPTask_CropPhoto>(1);
    auto outcome = runTask(task, Value(Array::create({ Value(png), Value(patternImage(20, 10)), Value("not an image") })));
    ASSERT_EQ(outcome.result, 0);
    auto* list = outcome.value.asArray();
    ASSERT_TRUE(list);
    // Two results from three items: the text is dropped, and the order of the images stays.
    ASSERT_EQ(list->count(), 2u);
    auto* cropped = list->at(0).as<KPImageValueHolder>();
    ASSERT_TRUE(cropped);
    EXPECT_EQ(cropped->imageStoreType(), 1);
    // The new task's 1:1 preset cuts 40 x 30 to 30 x 30, and further down 20 x 10 to a width of
    // 10.
    EXPECT_EQ(cropped->image()->pixelWidth(), 30);
    EXPECT_EQ(cropped->image()->pixelHeight(), 30);
    auto kept = cropped->metadata();
    ASSERT_TRUE(kept);
    EXPECT_NEAR(kept->get("{GPS}").valueForKey("Latitude").doubleValue(), 12, 1e-9);
    EXPECT_EQ(kept->get("{Exif}").valueForKey("Make"), Value("Camera"));
    EXPECT_FALSE(kept->contains("Orientation"));
    EXPECT_FALSE(kept->contains("PixelWidth"));
    // The size key goes from the nested Exif dictionary while "Make" beside it stays, so the
    // dictionary is edited and not thrown away.
    EXPECT_FALSE(kept->get("{Exif}").asDictionary()->contains("PixelXDimension"));
    EXPECT_TRUE(png->metadata()->contains("Orientation")) << "the input keeps its own";
    EXPECT_EQ(UIImageExtended::imageWithValue(list->at(1))->pixelWidth(), 10);
}

TEST_F(GeometryTaskTest, ResizeFitsTheBox)
{
    // The sides are left at their defaults, a box of 320 x 320. The factor is the smaller of 320 /
    // width and 320 / height: for 300 x 400 that is 0.8, giving 240 x 320. For 200 x 100 it is
    // 1.6, which is used only when upscaling is on.
    struct Case {
        Size image;
        bool upscale;
        Size expected;
    } cases[] = {
        { { 200, 100 }, false, { 200, 100 } },
        { { 200, 100 }, true, { 320, 160 } },
        { { 400, 300 }, false, { 320, 240 } },
        // The smaller ratio: the result never leaves the box.
        { { 300, 400 }, false, { 240, 320 } },
        { { 1000, 500 }, false, { 320, 160 } },
    };
    for (const auto& c : cases) {
        auto task = KPTask::newTask<KPTask_ResizePhoto>(1);
        task->setUpscale(c.upscale);
        auto outcome = runTask(task, Value(patternImage(int(c.image.width), int(c.image.height))));
        ASSERT_EQ(outcome.result, 0);
        auto image = UIImageExtended::imageWithValue(outcome.value.asArray()->at(0));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelWidth(), int(c.expected.width)) << c.image.width << "x" << c.image.height << " " << c.upscale;
        EXPECT_EQ(image->pixelHeight(), int(c.expected.height)) << c.image.width << "x" << c.image.height << " " << c.upscale;
    }
    EXPECT_EQ(UIImageExtended::fitImageSize({ 3000, 4000 }, { 320, 320 }), (Size { 240, 320 }));

    // A side of 0 or none passes the input on; a side may name a variable.
    auto input = KPImageValueHolder::holderWithImage(patternImage(50, 40), 1);
    for (auto [width, height] : { std::pair { "0", "320" }, std::pair { "320", "" } }) {
        auto task = KPTask::newTask<KPTask_ResizePhoto>(1);
        task->setWidth(width);
        task->setHeight(height);
        // The pointers are compared: the very holder that went in comes out, not a copy with the
        // same pixels.
        EXPECT_EQ(runTask(task, Value(input)).value.as<KPImageValueHolder>(), input.get());
    }
    auto named = KPTask::newTask<KPTask_ResizePhoto>(1);
    named->setWidth("side");
    named->setHeight("side");
    // Both sides read the variable, so the box is 25 x 25. The factors for 50 x 40 are 0.5 and
    // 0.625, and the smaller one gives 25 x 20.
    auto outcome = runTask(named, Value(input), { { "side", Value(int64_t(25)) } });
    auto* resized = outcome.value.asArray()->at(0).as<KPImageValueHolder>();
    ASSERT_TRUE(resized);
    EXPECT_EQ(resized->imageStoreType(), 1);
    EXPECT_EQ(resized->image()->pixelWidth(), 25);
    EXPECT_EQ(resized->image()->pixelHeight(), 20);
}

namespace {

// A bright patch on a plain grey ground.
RefPtr<Image> patchOnGround(int width, int height, Rect patch)
{
    auto bitmap = Bitmap::create(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The right and bottom ends are excluded: a patch at 120 with a width of 60 covers
            // columns 120 to 179.
            bool inside = x >= patch.origin.x && x < patch.origin.x + patch.size.width && y >= patch.origin.y
                && y < patch.origin.y + patch.size.height;
            bitmap->setPixel(x, y, inside ? PixelRGBA { 250, 40, 30, 255 } : PixelRGBA { 90, 90, 90, 255 });
        }
    }
    return Image::create(bitmap, 1);
}

} // namespace

TEST_F(GeometryTaskTest, SmartCropKeepsTheSalientPart)
{
    // Regions are fractions of the picture with y counted from the bottom, while the crop counts
    // from the top. So the top is (1 - 0.5 - 0.25) x 400 = 100. In the pair below, the union spans
    // y 0.1 to 0.8, which puts the top at 0.2 x 100 = 20 and makes the height 70.
    EXPECT_EQ(text(KPTask_SmartCropPhoto::cropRectForRegions({ { { 0.25, 0.5 }, { 0.5, 0.25 } } }, { 400, 400 })),
        text({ { 100, 100 }, { 200, 100 } }));
    // The union of every region.
    EXPECT_EQ(text(KPTask_SmartCropPhoto::cropRectForRegions({ { { 0.1, 0.1 }, { 0.1, 0.1 } }, { { 0.5, 0.6 }, { 0.2, 0.2 } } }, { 100, 100 })),
        text({ { 10, 20 }, { 60, 70 } }));
    // With no region there is nothing to keep in view, and the result is the empty rectangle.
    EXPECT_EQ(KPTask_SmartCropPhoto::cropRectForRegions({}, { 100, 100 }), Rect {});
    EXPECT_EQ(KPTask_SmartCropPhoto::saliencyName(Value(1)), String("Attention"));

    Rect patch { { 120, 60 }, { 60, 50 } };
    auto photo = KPImageValueHolder::holderWithImage(patchOnGround(320, 240, patch), 1);
    photo->setMetadata(gpsMetadata(3, "N", 4, "E"));
    for (int64_t saliency : { 0, 1 }) {
        auto task = KPTask::newTask<KPTask_SmartCropPhoto>(1);
        task->setSaliency(saliency);
        auto outcome = runTask(task, Value(Array::create({ Value(photo), Value("no image") })));
        ASSERT_EQ(outcome.result, 0) << outcome.failMessage.utf8();
        auto* list = outcome.value.asArray();
        ASSERT_TRUE(list);
        ASSERT_EQ(list->count(), 1u);
        auto* made = list->at(0).as<KPImageValueHolder>();
        ASSERT_TRUE(made);
        EXPECT_EQ(made->imageStoreType(), 1);
        EXPECT_TRUE(made->metadata()->contains("{GPS}"));
        auto image = made->image();
        // Smaller than the photo, and the patch's colour is in it.
        EXPECT_LT(image->pixelWidth() * image->pixelHeight(), 320 * 240) << saliency;
        bool seesPatch = false;
        // The ground has red 90 and the patch 250, so a value above 200 can come from the patch
        // alone. One such pixel ends the scan; the test does not ask for the whole patch.
        for (int y = 0; y < image->pixelHeight() && !seesPatch; ++y)
            for (int x = 0; x < image->pixelWidth() && !seesPatch; ++x)
                seesPatch = image->bitmap().pixel(x, y).red > 200;
        EXPECT_TRUE(seesPatch) << saliency;
    }
}
