/*
 * Checks the image helpers of UIImageExtended by building small synthetic images, running an
 * operation and reading back single pixels, sizes and scales. Sizes are in points while pixel
 * reads are in pixels, so the scale decides which coordinates a check has to use. The main screen
 * scale is shared global state that some helpers draw with, so the fixture sets it to 2 before and
 * after each test. The later tests turn from drawing to values, files, links and metadata, writing
 * data and reading it back.
 */
#include "ImageTestSupport.h"
#include "fs/Paths.h"
#include "image/ImageCodec.h"
#include "image/ImageProperties.h"
#include "image/Screen.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include "utilities/UIImageExtended.h"
#include <cstdlib>
#include <fstream>

using namespace Orvex;
using namespace ImageTest;

namespace {

class UIImageExtendedTest : public ::testing::Test {
protected:
    void SetUp() override { Screen::setMainScale(2); }
    // Tests may change the global scale, as the combining test does; resetting it keeps the change
    // from reaching tests outside this fixture.
    void TearDown() override { Screen::setMainScale(2); }
};


} // namespace

TEST_F(UIImageExtendedTest, TintFillsTheShapeInOneColourOverTheBackground)
{
    // A ring-free shape: the left half opaque (any colour), the right half transparent.
    auto shape = makeImage(
        8, 4,
        [](int x, int) {
            // The opaque colour is neither the tint nor a background, so any of it left in the
            // result would be noticed.
            return x < 4 ? PixelRGBA { 10, 200, 30, 255 } : clear;
        },
        2);
    auto tint = Color::create(0, 0, 1, 1);
    auto tinted = UIImageExtended::imageWithTintColor(*shape, *tint);
    ASSERT_TRUE(tinted);
    EXPECT_EQ(tinted->scale(), 2);
    EXPECT_EQ(tinted->size(), shape->size());
    // Pixel 1 lies in the opaque half (x < 4) and pixel 6 in the transparent half, which stays
    // clear when no background is given.
    EXPECT_EQ(at(tinted, 1, 1), blue);
    EXPECT_EQ(at(tinted, 6, 1), clear);

    auto background = Color::create(1, 1, 1, 1);
    auto onWhite = UIImageExtended::imageWithTintColor(*shape, *tint, background.get());
    EXPECT_EQ(at(onWhite, 1, 2), blue);
    EXPECT_EQ(at(onWhite, 7, 2), white);
    // Half-transparent shape pixels blend the tint over the background.
    auto soft = solidImage(2, 2, { 0, 0, 0, 128 });
    // Alpha 128 is about 0.502, so over white the blue tint leaves red and green at 255 × 0.498 ≈
    // 127 and blue at 255. The comparison is approximate because blending rounds.
    EXPECT_TRUE(
        near(at(UIImageExtended::imageWithTintColor(*soft, *tint, background.get()), 0, 0), { 127, 127, 255, 255 }));
}

TEST_F(UIImageExtendedTest, CropTakesThePartUnderTheRectangle)
{
    // Each pixel encodes its own position in red and green, so a crop shows exactly where it was
    // taken from. The largest value is 9 × 20 = 180, which fits a byte.
    auto image = makeImage(10, 10, [](int x, int y) { return PixelRGBA { uint8_t(x * 20), uint8_t(y * 20), 0, 255 }; });
    auto cropped = UIImageExtended::cropImage(*image, { { 3, 4 }, { 5, 2 } });
    ASSERT_TRUE(cropped);
    EXPECT_EQ(cropped->pixelWidth(), 5);
    EXPECT_EQ(cropped->pixelHeight(), 2);
    // Crop pixel (0, 0) is source pixel (3, 4), giving 60 and 80; crop pixel (4, 1) is source
    // pixel (7, 5), giving 140 and 100.
    EXPECT_EQ(at(cropped, 0, 0), (PixelRGBA { 60, 80, 0, 255 }));
    EXPECT_EQ(at(cropped, 4, 1), (PixelRGBA { 140, 100, 0, 255 }));
    // Beyond the image the crop is transparent.
    auto beyond = UIImageExtended::cropImage(*image, { { 8, 8 }, { 4, 4 } });
    // Crop pixel (1, 1) is source pixel (9, 9), the last one inside the image; (3, 3) would be
    // (11, 11), which lies outside.
    EXPECT_EQ(at(beyond, 1, 1), (PixelRGBA { 180, 180, 0, 255 }));
    EXPECT_EQ(at(beyond, 3, 3), clear);
}

TEST_F(UIImageExtendedTest, CombinedImageCentresRoundingHalvesAwayFromZero)
{
    // At scale 1 points and pixels coincide, so the half-pixel rounding below can be checked
    // directly.
    Screen::setMainScale(1);
    auto large = solidImage(10, 10, red);
    auto small = solidImage(3, 3, blue);
    auto combined = UIImageExtended::combinedImage(*large, *small);
    ASSERT_TRUE(combined);
    EXPECT_EQ(combined->pixelWidth(), 10);
    // (10 - 3) / 2 = 3.5 rounds to 4: the small one covers 4...6.
    EXPECT_EQ(at(combined, 3, 3), red);
    EXPECT_EQ(at(combined, 4, 4), blue);
    EXPECT_EQ(at(combined, 6, 6), blue);
    EXPECT_EQ(at(combined, 7, 7), red);

    // The widths add up (3 + 10) and the taller height wins. The small image sits at the top, so
    // (1, 5) below its three rows is clear, and the large one starts at x = 3.
    auto horizontal = UIImageExtended::stitchImageHorizontally(*small, *large);
    EXPECT_EQ(horizontal->size(), (Size { 13, 10 }));
    EXPECT_EQ(at(horizontal, 1, 1), blue);
    EXPECT_EQ(at(horizontal, 1, 5), clear);
    EXPECT_EQ(at(horizontal, 5, 5), red);
    auto vertical = UIImageExtended::stitchImageVertically(*small, *large);
    // Stacked, the large image starts at y = 3, so row 12 is its last.
    EXPECT_EQ(vertical->size(), (Size { 10, 13 }));
    EXPECT_EQ(at(vertical, 1, 12), red);
    auto decorated = UIImageExtended::decoratedImage(*large, *small);
    // Flush with the bottom right corner the small image covers 7...9, so (8, 8) is inside it and
    // (6, 6) just outside.
    EXPECT_EQ(at(decorated, 8, 8), blue);
    EXPECT_EQ(at(decorated, 6, 6), red);
}

TEST_F(UIImageExtendedTest, RoundedClipsCutTheCorners)
{
    auto square = solidImage(60, 60, green);
    auto rounded = UIImageExtended::defaultRoundedImage(*square);
    ASSERT_TRUE(rounded);
    // This variant keeps the image's own scale of 1, whereas roundedImage below draws at the
    // screen's scale and turns 60 points into 120 pixels.
    EXPECT_EQ(rounded->scale(), 1);
    // Radius 14: the corner pixel is outside, the centre and the edge midpoints inside.
    EXPECT_EQ(at(rounded, 0, 0).alpha, 0);
    EXPECT_EQ(at(rounded, 59, 59).alpha, 0);
    EXPECT_EQ(at(rounded, 30, 30), green);
    EXPECT_EQ(at(rounded, 0, 30), green);
    // The centre of pixel (2, 2) is 11.5 away from the arc's centre (14, 14) in each direction,
    // about 16.3 in all, which is beyond the radius of 14.
    EXPECT_EQ(at(rounded, 2, 2).alpha, 0);
    EXPECT_EQ(at(rounded, 14, 14), green);

    auto screenRounded = UIImageExtended::roundedImage(*square, 10);
    EXPECT_EQ(screenRounded->scale(), 2);
    EXPECT_EQ(screenRounded->pixelWidth(), 120);
    // Radius 10 is in points, so 20 pixels here. The centre of pixel (1, 1) is about 26 pixels
    // from the arc's centre and is cut away, while (60, 1) lies on the straight top edge.
    EXPECT_EQ(at(screenRounded, 1, 1).alpha, 0);
    EXPECT_EQ(at(screenRounded, 60, 1), green);

    // The mask is the opposite: red everywhere except the rounded hole.
    auto mask = UIImageExtended::imageMask({ 20, 20 }, { { 5, 5 }, { 10, 10 } }, 2);
    EXPECT_EQ(at(mask, 1, 1), red);
    EXPECT_EQ(at(mask, 10, 10), clear);
    // The hole covers 5...14 each way, so (5, 5) is its corner pixel. The rounding runs through
    // it, so only some loss of alpha is required, not an exact value.
    EXPECT_EQ(at(mask, 5, 5).alpha < 255, true);
}

TEST_F(UIImageExtendedTest, FitSizesNeverExceedTheTarget)
{
    // The expected size uses the smaller of the two side ratios: 400 × 100 into 100 × 200 gives
    // min(0.25, 2), so 100 × 25. Sizes also grow: 300 × 200 into 600 × 600 gives min(2, 3), so 600
    // × 400. An image with a zero side comes back unchanged, even where its other side is larger
    // than the target.
    struct Case {
        Size image;
        Size target;
        Size expected;
    } cases[] = {
        { { 400, 100 }, { 100, 200 }, { 100, 25 } },
        { { 400, 100 }, { 200, 100 }, { 200, 50 } },
        { { 100, 400 }, { 200, 200 }, { 50, 200 } },
        { { 300, 200 }, { 600, 600 }, { 600, 400 } },
        { { 0, 100 }, { 50, 50 }, { 0, 100 } },
    };
    for (const auto& c : cases) {
        Size fitted = UIImageExtended::fitImageSize(c.image, c.target);
        EXPECT_NEAR(fitted.width, c.expected.width, 1e-4) << c.image.width << "x" << c.image.height;
        EXPECT_NEAR(fitted.height, c.expected.height, 1e-4) << c.image.width << "x" << c.image.height;
    }
    auto image = solidImage(400, 100, red);
    auto fitted = UIImageExtended::resizeImageToFit(image, { 200, 100 }, 1);
    EXPECT_EQ(fitted->pixelWidth(), 200);
    EXPECT_EQ(fitted->pixelHeight(), 50);
    EXPECT_EQ(at(fitted, 100, 25), red);
    // An image that already fits is returned as the same object and is not enlarged, unlike the
    // plain size calculation above.
    EXPECT_EQ(UIImageExtended::resizeImageToFit(image, { 500, 500 }, 1).get(), image.get());
    // 90 × (64 / 120) is 48.0000038 in single precision: no extra, nearly empty row of pixels.
    auto photo = UIImageExtended::resizeImageToFit(solidImage(120, 90, red), { 64, 64 }, 1);
    EXPECT_EQ(photo->pixelWidth(), 64);
    EXPECT_EQ(photo->pixelHeight(), 48);
    // The very last pixel has to be full red: a blended or empty edge would show here first.
    EXPECT_EQ(at(photo, 63, 47), red);

    // Scale 0 stands for the screen's scale, so 10 × 5 points become 20 × 10 pixels. The square
    // image is stretched to fill them, right up to the last pixel (19, 9).
    auto stretched = UIImageExtended::resizeImage(*solidImage(4, 4, blue), { 10, 5 }, 0);
    EXPECT_EQ(stretched->scale(), 2);
    EXPECT_EQ(stretched->pixelWidth(), 20);
    EXPECT_EQ(at(stretched, 19, 9), blue);
    auto canvas = UIImageExtended::resizeCanvas(*solidImage(4, 4, blue), { 8, 8 }, 1);
    // Changing the canvas does not stretch the image: centred in 8 × 8, its four pixels cover
    // 2...5, so the corner stays clear and (3, 3) is blue.
    EXPECT_EQ(at(canvas, 0, 0), clear);
    EXPECT_EQ(at(canvas, 3, 3), blue);
}

TEST_F(UIImageExtendedTest, TemplateAlphaFollowsBrightnessAndColoursFill)
{
    auto image = makeImage(4, 1, [](int x, int) {
        PixelRGBA colours[] = { white, black, { 128, 128, 128, 255 }, { 250, 250, 100, 255 } };
        return colours[x];
    });
    auto result = UIImageExtended::templateImage(*image);
    ASSERT_TRUE(result);
    // The alpha matches the mean of the channels: (250 + 250 + 100) / 3 = 200, grey 128 gives 128
    // and black gives 0. White is the exception, ending up fully transparent rather than opaque.
    EXPECT_EQ(at(result, 0, 0).alpha, 0);
    EXPECT_EQ(at(result, 1, 0).alpha, 0);
    EXPECT_EQ(at(result, 2, 0).alpha, 128);
    EXPECT_EQ(at(result, 3, 0).alpha, 200);

    auto solid = UIImageExtended::imageWithColor(*Color::create(1, 0, 0, 1), { 3, 2 });
    // The scale is 1 although the screen's is 2, and without a size the result is a single point.
    EXPECT_EQ(solid->scale(), 1);
    EXPECT_EQ(at(solid, 2, 1), red);
    EXPECT_EQ(UIImageExtended::imageWithColor(*Color::create(0, 1, 0, 1))->size(), (Size { 1, 1 }));

    // Half the pixels are white and half black, so the mean is near 0.5; the tolerance leaves room
    // for rounding.
    auto average = UIImageExtended::averageColor(*makeImage(2, 2, [](int x, int) { return x ? white : black; }));
    EXPECT_NEAR(average->red(), 0.5, 0.02);
    EXPECT_EQ(average->alpha(), 1);
    auto darker = UIImageExtended::darkenImage(*solidImage(2, 2, { 200, 100, 30, 255 }, 2));
    EXPECT_EQ(darker->scale(), 1);
    // Each channel loses 51: 200 becomes 149 and 100 becomes 49, while 30 stops at 0 instead of
    // wrapping around. The alpha is untouched, and the scale drops from 2 to 1.
    EXPECT_EQ(at(darker, 0, 0), (PixelRGBA { 149, 49, 0, 255 }));
}

TEST_F(UIImageExtendedTest, PropertiesReachableByKey)
{
    // The colours vary from pixel to pixel so that the PNG does not compress to almost nothing;
    // its base64 text has to run over more than one line for the checks below.
    auto image = makeImage(
        30, 20,
        [](int x, int y) {
            return PixelRGBA { uint8_t(x * 8), uint8_t(y * 12), 77, 255 };
        },
        2);
    Value value(image);
    EXPECT_EQ(value.className(), String("UIImage"));
    // Width and height are in points, 30 / 2 and 20 / 2, whereas the metadata at the end of the
    // test reports 30 pixels.
    EXPECT_EQ(value.valueForKey("width"), Value(15.0));
    EXPECT_EQ(value.valueForKey("height"), Value(10.0));
    String base64 = value.valueForKey("asBase64EncodedString").string();
    auto lines = base64.split("\r\n");
    ASSERT_GT(lines.size(), 1u);
    // Every line but the last must be exactly full. Writing the bound as i + 1 avoids subtracting
    // from an unsigned size.
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        EXPECT_EQ(lines[i].length(), 76u);
    EXPECT_LE(lines.back().length(), 76u);
    EXPECT_TRUE(base64.startsWith("iVBORw0KGgo"));
    RefPtr<Dictionary> metadata = value.valueForKey("metadata").asDictionary();
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->get("PixelWidth"), Value(int32_t(30)));
}

TEST_F(UIImageExtendedTest, ValuesToImages)
{
    auto image = solidImage(4, 4, red);
    auto png = ImageCodec::encodePNG(*image);
    // An image value is handed back as the same object. A list stands for its first element, here
    // PNG data that gets decoded; an empty list, a number, plain text and undecodable data all
    // give null.
    EXPECT_EQ(UIImageExtended::imageWithValue(Value(image)).get(), image.get());
    EXPECT_EQ(UIImageExtended::imageWithValue(Value(Array::create({ Value(png) })))->pixelWidth(), 4);
    EXPECT_FALSE(UIImageExtended::imageWithValue(Value(Array::create())));
    EXPECT_FALSE(UIImageExtended::imageWithValue(Value(int32_t(3))));
    EXPECT_FALSE(UIImageExtended::imageWithValue(Value("neither a file nor a link")));
    EXPECT_FALSE(UIImageExtended::imageWithValue(Value(Data::create(std::string_view("junk")))));

    // Files named by values are read from the process's own folders.
    OrvexTest::TemporaryDirectory folder;
    // The variable must be set before the documents folder is asked for below. Being declared
    // after the folder, it is restored before the folder is removed.
    OrvexTest::ScopedEnvironment home("ORVEX_HOME", folder.path().string());
    std::string path = Paths::join(Paths::documentsFolder(), "icon@2x.png").utf8();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the file is read.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png->bytes()), png->length());
    auto fromFile = UIImageExtended::imageWithValue(Value(String(path)));
    ASSERT_TRUE(fromFile);
    // The scale comes from the @2x in the file name: four pixels become two points.
    EXPECT_EQ(fromFile->scale(), 2);
    EXPECT_EQ(fromFile->size(), (Size { 2, 2 }));
    EXPECT_EQ(UIImageExtended::imageNameForValue(Value(String(path))), String("icon@2x.png"));
    // A value that names no file gives a null string.
    EXPECT_TRUE(UIImageExtended::imageNameForValue(Value(int32_t(1))).isNull());
    // A list whose first element is a link loads the link.
    auto link = URL::fileURLWithPath(String(path));
    auto fromLink = UIImageExtended::imageWithValue(Value(Array::create({ Value(link), Value(image) })));
    ASSERT_TRUE(fromLink);
    EXPECT_EQ(fromLink->pixelWidth(), 4);
    EXPECT_EQ(UIImageExtended::imageNameForValue(Value(link)), String("icon@2x.png"));
    EXPECT_FALSE(UIImageExtended::imageWithValue(Value(link->absoluteString()))) << "a link in a text is not followed";
    EXPECT_EQ(UIImageExtended::imageMetadata(Value(link))->get("PixelWidth"), Value(int32_t(4)));
    // Files outside the system's own folders are not read through a text or a link.
    EXPECT_FALSE(UIImageExtended::imageWithValue(Value("/etc/passwd")));
    EXPECT_FALSE(UIImageExtended::imageMetadata(Value("file:///usr/share/pixmaps/debian-logo.png")));
}

TEST_F(UIImageExtendedTest, MetadataOfValuesAndRewriting)
{
    auto image = solidImage(8, 6, green);
    auto jpeg = ImageCodec::encodeJPEG(*image, 1.0);
    EXPECT_FALSE(UIImageExtended::metadata(*Data::create(std::string_view("not an image"))));
    EXPECT_FALSE(UIImageExtended::disparityData(*Data::create(std::string_view("not an image"))));
    // A valid JPEG without disparity data gives null just as undecodable bytes do, so the result
    // does not tell the two apart.
    EXPECT_FALSE(UIImageExtended::disparityData(*jpeg));
    // Unlike imageWithValue, the metadata lookup does not reach into a list.
    EXPECT_FALSE(UIImageExtended::imageMetadata(Value(Array::create({ Value(jpeg) }))));
    EXPECT_EQ(UIImageExtended::imageMetadata(Value(jpeg))->get("PixelHeight"), Value(int32_t(6)));
    EXPECT_EQ(UIImageExtended::imageMetadata(Value(image))->get("PixelWidth"), Value(int32_t(8)));
    auto auxiliary = UIImageExtended::imageAuxiliaryData(Value(jpeg));
    ASSERT_TRUE(auxiliary);
    // Image data without auxiliary data gives an empty result, while an image object gives null,
    // so callers have to handle both.
    EXPECT_TRUE(auxiliary->isEmpty());
    EXPECT_FALSE(UIImageExtended::imageAuxiliaryData(Value(image)));

    // Orientation 6 differs from the upright 1, so the checks below can tell whether the given
    // value was written or replaced.
    auto gps = Dictionary::create({ { "{GPS}",
                                        Dictionary::create({ { "Latitude", Value(52.52) }, { "LatitudeRef", "N" },
                                            { "Longitude", Value(13.405) }, { "LongitudeRef", "E" } }) },
        { "Orientation", Value(int32_t(6)) } });
    // The image's pixels are upright: its own orientation is written as 1.
    auto withGPS = UIImageExtended::addMetaData(*image, gps.get());
    auto read = UIImageExtended::metadata(*withGPS);
    EXPECT_NEAR(read->get("{GPS}").valueForKey("Latitude").doubleValue(), 52.52, 1e-6);
    EXPECT_EQ(read->get("Orientation"), Value(int32_t(1)));
    // Bytes rewritten as they are keep the orientation given.
    EXPECT_EQ(UIImageExtended::metadata(*UIImageExtended::addMetadata(jpeg, gps.get()))->get("Orientation"),
        Value(int32_t(6)));

    // With nothing to write, whether the dictionary is null or empty, the input object itself
    // comes back without being encoded again.
    EXPECT_EQ(UIImageExtended::addMetadata(jpeg, nullptr).get(), jpeg.get());
    EXPECT_EQ(UIImageExtended::alterImageData(jpeg, Dictionary::create().get(), nullptr, nullptr).get(), jpeg.get());
    // The capture has to exist before the failing calls, whose messages it collects.
    OrvexTest::LogCapture log;
    auto junk = Data::create(std::string_view("junk"));
    auto failed = UIImageExtended::addMetadata(junk, gps.get());
    // Failure is reported as empty data rather than null, so callers need to look at the length.
    EXPECT_EQ(failed->length(), 0u);
    EXPECT_TRUE(log.contains("UIImage.addMetaData: Could not create image destination"));
    EXPECT_EQ(UIImageExtended::alterImageData(junk, gps.get(), nullptr, nullptr)->length(), 0u);
    EXPECT_TRUE(log.contains("UIImage.alterImageData: Could not create image destination"));
    auto altered = UIImageExtended::alterImageData(jpeg, gps.get(), nullptr, nullptr);
    // Altering the metadata keeps the format of the input, so a JPEG stays a JPEG.
    EXPECT_EQ(ImageCodec::formatOf(altered->span()), ImageFormat::JPEG);
    EXPECT_TRUE(UIImageExtended::metadata(*altered)->get("{GPS}"));
}
