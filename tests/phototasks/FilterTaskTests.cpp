/*
 * Runs the photo filter task on small generated pictures, compares the results pixel by pixel, and
 * tests the effects under it on their own. Exact colours are given for single pixels, and the blur
 * is held against a slower version in plain integers. The later tests follow a value through the
 * task: a variable or the form picks the filter, a failure hands back what was reached, a holder
 * keeps its metadata. The last test passes a filtered file on to Save Files and reads the format
 * from the stored bytes.
 */
#include "PhotoTaskTestSupport.h"
#include "image/PhotoEffects.h"
#include "tasks/media/KPTask_ApplyPhotoFilter.h"
#include "utilities/UIImageExtended.h"
#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "image/ImageCodec.h"
#include "model/KPAction.h"
#include "net/URL.h"
#include "services/KPLocalStorageDataSource.h"
#include "tasks/textweb/KPTask_SaveFiles.h"
#include "utilities/KPImageValueHolder.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include <vector>

using namespace Orvex;
using namespace PhotoTest;

namespace {

class FilterTaskTest : public PhotoTaskTest { };

// The sizes are compared first, so memcmp runs on bitmaps of equal shape and cannot read past the
// smaller one. Pixel data is all that counts here: images that differ in some other property still
// pass as the same.
bool samePixels(const Image& a, const Image& b)
{
    const Bitmap& x = a.bitmap();
    const Bitmap& y = b.bitmap();
    return x.width() == y.width() && x.height() == y.height()
        && !std::memcmp(x.data(), y.data(), x.bytesPerRow() * size_t(x.height()));
}

RefPtr<Image> onePixel(PixelRGBA colour)
{
    auto bitmap = Bitmap::create(1, 1);
    bitmap->setPixel(0, 0, colour);
    return Image::create(bitmap, 1);
}

} // namespace

TEST_F(FilterTaskTest, EveryFilterIsDeterministicAndNoneIsIdentity)
{
    auto image = patternImage(64, 48, 11);
    auto filters = KPTask_ApplyPhotoFilter::filters();
    // One entry is added per filter, and a failed ASSERT leaves the test, so results[i] belongs to
    // filters->at(i) in the comparisons below.
    std::vector<RefPtr<Image>> results;
    for (const Value& identifier : filters->items()) {
        auto task = KPTask::newTask<KPTask_ApplyPhotoFilter>(1);
        task->setFilter(identifier.string());
        auto first = runTask(task, Value(Array::create({ Value(image) })));
        // The same task object runs again on the same picture, so state left over from the first
        // run would show as a difference.
        auto second = runTask(task, Value(Array::create({ Value(image) })));
        ASSERT_EQ(first.result, 0) << identifier.string().utf8();
        auto a = UIImageExtended::imageWithValue(first.value);
        auto b = UIImageExtended::imageWithValue(second.value);
        ASSERT_TRUE(a && b) << identifier.string().utf8();
        EXPECT_TRUE(samePixels(*a, *b)) << identifier.string().utf8();
        EXPECT_EQ(a->size(), image->size());
        results.push_back(a);
    }
    // The source takes the same conversion as the results, so both sides are compared in the form
    // imageWithValue gives. "None" has to come first in the list, as results[0] is the base of the
    // loop below.
    EXPECT_TRUE(samePixels(*results[0], *UIImageExtended::imageWithValue(Value(image)))) << "None";
    for (size_t i = 1; i < results.size(); ++i) {
        EXPECT_FALSE(samePixels(*results[i], *results[0])) << filters->at(i).string().utf8() << " changes the image";
        for (size_t j = 1; j < i; ++j)
            EXPECT_FALSE(samePixels(*results[i], *results[j])) << filters->at(i).string().utf8() << " and " << filters->at(j).string().utf8();
    }
    EXPECT_EQ(PhotoEffects::apply(*image, PhotoEffects::Effect::None), image) << "the same image";
}

TEST_F(FilterTaskTest, ColourLooksOnKnownPixels)
{
    // Invert is 255 minus the channel, so 10 gives 245. Pure red turns into grey 76, in line with
    // a red weight of 0.299 (0.299 x 255 = 76.2). Linear and Curve are opposites: one takes 128 to
    // 55, the other 55 back to 128.
    struct Case {
        PhotoEffects::Effect effect;
        PixelRGBA in;
        PixelRGBA out;
    } cases[] = {
        { PhotoEffects::Effect::Invert, { 10, 20, 30, 255 }, { 245, 235, 225, 255 } },
        { PhotoEffects::Effect::Mono, { 255, 0, 0, 255 }, { 76, 76, 76, 255 } },
        { PhotoEffects::Effect::Sepia, { 100, 100, 100, 255 }, { 135, 120, 94, 255 } },
        { PhotoEffects::Effect::Linear, { 128, 128, 128, 255 }, { 55, 55, 55, 255 } },
        { PhotoEffects::Effect::Curve, { 55, 55, 55, 255 }, { 128, 128, 128, 255 } },
        // Alpha stays; colour is filtered straight.
        { PhotoEffects::Effect::Invert, { 200, 100, 0, 128 }, { 55, 155, 255, 128 } },
    };
    for (const auto& c : cases) {
        auto result = PhotoEffects::apply(*onePixel(c.in), c.effect);
        ASSERT_TRUE(result);
        PixelRGBA got = result->bitmap().pixel(0, 0);
        auto close = [](int a, int b) { return std::abs(a - b) <= 2; };
        EXPECT_TRUE(close(got.red, c.out.red) && close(got.green, c.out.green) && close(got.blue, c.out.blue) && got.alpha == c.out.alpha)
            << int(c.effect) << ": " << int(got.red) << "," << int(got.green) << "," << int(got.blue) << "," << int(got.alpha);
    }
    // A blur spreads a sharp edge over about its radius and keeps a flat area flat.
    auto edge = Bitmap::create(40, 1);
    // Black from 0 to 19, white from 20 to 39. By the formula in the next test, radius 6 gives a
    // half-width of 3 (6 / 1.732 = 3.46), so three passes reach 9 pixels. Pixels 0 and 39 lie
    // further than that from the edge and stay pure; 17 and 22 lie within it.
    for (int x = 0; x < 40; ++x)
        edge->setPixel(x, 0, x < 20 ? PixelRGBA { 0, 0, 0, 255 } : PixelRGBA { 255, 255, 255, 255 });
    auto blurred = PhotoEffects::boxBlur(*edge, 6);
    EXPECT_EQ(blurred->pixel(0, 0).red, 0);
    EXPECT_EQ(blurred->pixel(39, 0).red, 255);
    EXPECT_GT(blurred->pixel(17, 0).red, 10);
    EXPECT_LT(blurred->pixel(22, 0).red, 245);
    // The two pixels beside the edge mirror each other, so their levels add up to about 255; the 8
    // leaves room for rounding.
    EXPECT_NEAR(blurred->pixel(19, 0).red + blurred->pixel(20, 0).red, 255, 8);
}

// The blur is three passes of a box along the rows and then the columns, edges repeated, each pass
// rounding to the nearest level: the same in plain integers, on sizes whose rows are no multiple of the
// vector width and on boxes wider than the picture.
TEST_F(FilterTaskTest, BlurIsThreeRoundedBoxPassesOverRowsThenColumns)
{
    auto plainBlur = [](const Bitmap& source, double radius) {
        int width = source.width(), height = source.height();
        // Half-width of the box: radius 5 gives 2.89, so 3 and a window of 7; radius 40 gives 23
        // and a window of 47, wider than the 37 x 23 picture. Without the lower bound of 1 a tiny
        // radius would make a window of one pixel, which blurs nothing.
        int box = std::max(1, int(std::lround(radius / std::sqrt(3.0))));
        int window = 2 * box + 1;
        std::vector<int> levels(size_t(width) * height * 4);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                for (int c = 0; c < 4; ++c)
                    levels[(size_t(y) * width + x) * 4 + c] = int((source.row(y)[x] >> (c * 8)) & 0xff);
            }
        }
        // at(l, i) gives the pixel index of position i on line l, so one routine serves rows and
        // columns alike.
        auto pass = [&](int lines, int along, auto at) {
            std::vector<int> line(static_cast<size_t>(along));
            for (int l = 0; l < lines; ++l) {
                for (int c = 0; c < 4; ++c) {
                    // The line is copied out first. Averaging in place would mix levels already
                    // blurred into the sums further along.
                    for (int i = 0; i < along; ++i)
                        line[size_t(i)] = levels[at(l, i) * 4 + c];
                    for (int i = 0; i < along; ++i) {
                        int sum = 0;
                        // Clamping repeats the edge pixel: with box 3 and i = 0, positions -3 to
                        // -1 read pixel 0.
                        for (int k = -box; k <= box; ++k)
                            sum += line[size_t(std::clamp(i + k, 0, along - 1))];
                        // Half the window is added before dividing, to round to nearest: with a
                        // window of 7, a sum of 25 gives 28 / 7 = 4 and a sum of 24 gives 27 / 7 =
                        // 3. The window is odd, so no tie can arise.
                        levels[at(l, i) * 4 + c] = (sum + window / 2) / window;
                    }
                }
            }
        };
        // Levels are rounded in each pass, so the order of the passes can change the result, and
        // the comparison below allows no difference at all.
        for (int round = 0; round < 3; ++round) {
            pass(height, width, [&](int y, int x) { return size_t(y) * width + x; });
            pass(width, height, [&](int x, int y) { return size_t(y) * width + x; });
        }
        return levels;
    };
    // A fixed seed makes a failure repeatable. It runs on from case to case, so the pictures do
    // not share their content.
    uint32_t seed = 7;
    for (auto [width, height, radius] : { std::tuple { 37, 23, 5.0 }, std::tuple { 37, 23, 40.0 }, std::tuple { 1, 1, 3.0 },
             std::tuple { 1, 30, 10.0 }, std::tuple { 64, 2, 20.0 } }) {
        auto source = Bitmap::create(width, height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                seed = seed * 1664525u + 1013904223u;
                source->row(y)[x] = seed;
            }
        }
        auto blurred = PhotoEffects::boxBlur(*source, radius);
        ASSERT_TRUE(blurred);
        auto expected = plainBlur(*source, radius);
        // Mismatches are counted, so that a wrong blur gives one message per picture rather than
        // one per channel.
        size_t different = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                for (int c = 0; c < 4; ++c)
                    different += int((blurred->row(y)[x] >> (c * 8)) & 0xff) != expected[(size_t(y) * width + x) * 4 + c];
            }
        }
        EXPECT_EQ(different, 0u) << width << " x " << height << ", radius " << radius;
    }
}

TEST_F(FilterTaskTest, VariableChoosesAndUnsupportedFails)
{
    auto image = patternImage(32, 24, 3);
    auto task = KPTask::newTask<KPTask_ApplyPhotoFilter>(1);
    task->setFilter("photoEffectMono");
    task->setFilterVariable("look");
    // The form says Mono and the variable says BlurDark: the variable wins.
    auto dark = runTask(task, Value(image), { { "look", Value("photoEffectBlurDark") } });
    auto expected = PhotoEffects::apply(*image, PhotoEffects::Effect::BlurDark);
    EXPECT_TRUE(samePixels(*UIImageExtended::imageWithValue(dark.value), *expected));
    // No value in the variable: the form's filter.
    auto mono = runTask(task, Value(image));
    EXPECT_TRUE(samePixels(*UIImageExtended::imageWithValue(mono.value), *PhotoEffects::apply(*image, PhotoEffects::Effect::Mono)));

    auto empty = KPTask::newTask<KPTask_ApplyPhotoFilter>(1);
    empty->setFilter("");
    auto second = patternImage(10, 10, 50);
    // An empty identifier matches no filter. The run stops at the first image and hands that one
    // back unfiltered, and the message ends right after its colon and space because there is no
    // identifier to add.
    auto failed = runTask(empty, Value(Array::create({ Value(image), Value(second) })));
    EXPECT_EQ(failed.result, 1);
    EXPECT_EQ(failed.failMessage, String("Unsupported photo filter: "));
    ASSERT_TRUE(failed.value.asArray());
    EXPECT_EQ(failed.value.asArray()->count(), 1u) << "the images after the first are not handled";
    EXPECT_TRUE(samePixels(*UIImageExtended::imageWithValue(failed.value), *image));

    EXPECT_NE(KPTask::newTask<KPTask_ApplyPhotoFilter>(1)->descriptionMarkup().find("None"), -1);
    EXPECT_NE(task->descriptionMarkup().find("look"), -1);
}

TEST_F(FilterTaskTest, HoldersKeepStoreTypeAndMetadata)
{
    auto holder = KPImageValueHolder::holderWithImage(patternImage(16, 12), 1);
    holder->setMetadata(gpsMetadata(5, "S", 6, "W"));
    auto task = KPTask::newTask<KPTask_ApplyPhotoFilter>(1);
    task->setFilter("photoEffectSepia");
    auto outcome = runTask(task, Value(holder));
    auto* made = outcome.value.asArray()->at(0).as<KPImageValueHolder>();
    ASSERT_TRUE(made);
    // The result is a new holder, so the caller's own holder is not the one that gets the filtered
    // picture.
    EXPECT_NE(made, holder.get());
    EXPECT_EQ(made->imageStoreType(), 1);
    EXPECT_EQ(made->metadata()->get("{GPS}").valueForKey("LatitudeRef"), Value("S"));
}

TEST_F(FilterTaskTest, AFilteredFileKeepsItsFormatUnlessSaveFilesChoosesOne)
{
    String png = Paths::join(Paths::documentsFolder(), "drawing.png");
    ASSERT_TRUE(FileSystem::writeAtomically(png, ImageCodec::encodePNG(*patternImage(16, 12))->span()));
    auto filter = KPTask::newTask<KPTask_ApplyPhotoFilter>(1);
    filter->setFilter("photoEffectMono");
    // The input is a path, not an image, so the task has to load the file and carry its format
    // over to the holder.
    auto filtered = runTask(filter, Value(png));
    ASSERT_TRUE(filtered.value.asArray());
    Value made = filtered.value.asArray()->at(0);
    auto* holder = made.as<KPImageValueHolder>();
    ASSERT_TRUE(holder);
    // Store type 1 goes with PNG here. The numbers of the Save Files setting below are different:
    // there 1 is JPEG and 2 is PNG.
    EXPECT_EQ(holder->imageStoreType(), 1);

    // Save Files writes each image in its own format, or in the one chosen (1 JPEG, 2 PNG).
    struct Case {
        int64_t saveImageAs;
        ImageFormat expected;
    };
    for (const Case& test : { Case { 0, ImageFormat::PNG }, Case { 1, ImageFormat::JPEG }, Case { 2, ImageFormat::PNG } }) {
        auto save = KPTask::newTask<KPTask_SaveFiles>(1);
        save->setLocalInVariable("picture");
        save->setLocalOutVariable("saved");
        save->setSaveImageAs(test.saveImageAs);
        auto action = FlowTest::makeAction({ save });
        action->setAccessGranted(Array::create({ Value(int64_t(9)) }));
        auto variables = Dictionary::create({ { Value(String("picture")), made } });
        auto run = FlowTest::run(action, variables.get());
        auto* links = run->variable("saved").asArray();
        ASSERT_TRUE(links && links->count() == 1) << test.saveImageAs;
        String name = KPLocalStorageDataSource::stripProtocol(links->at(0).as<URL>()->absoluteString());
        auto bytes = KPLocalStorageDataSource::localStorageDataSource()->fileData(name);
        ASSERT_TRUE(bytes) << name.utf8();
        // The format is read from the bytes, so a right extension on wrong content would still
        // fail.
        EXPECT_EQ(ImageCodec::formatOf(bytes->span()), test.expected) << test.saveImageAs << " " << name.utf8();
    }
}
