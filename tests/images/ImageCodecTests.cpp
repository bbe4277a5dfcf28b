/*
 * Runs images through the encoders and back through decode, then compares size, pixels and timing
 * with the source. Exact formats are compared exactly, lossy ones within a tolerance and away from
 * colour borders. Later tests feed in truncated and randomly damaged bytes, where a call may
 * succeed or fail but a failure must give a reason. The last one attaches depth and matte data to
 * HEIF files and reads them back. The sources are drawn in code, so no image files are needed.
 */
#include "ImageTestSupport.h"
#include "image/ImageCodec.h"
#include "image/ImageProperties.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"

using namespace Orvex;
using namespace ImageTest;

namespace {

// Gives each corner its own colour, so that any turn or mirroring shows. The middle column and row
// belong to the right and bottom: in an 800 × 600 image (400, 299) is green and (400, 300) is
// white.
PixelRGBA quadrant(int x, int y, int width, int height)
{
    bool right = x >= width / 2;
    bool bottom = y >= height / 2;
    if (!right && !bottom)
        return red;
    if (right && !bottom)
        return green;
    if (!right)
        return blue;
    return white;
}

} // namespace

TEST(ImageCodec, PNGKeepsStraightAlphaAndExactColours)
{
    // A translucent pixel shows whether the colour comes back straight. Left multiplied by its
    // alpha, the red of 200 would read as about 100 (200 × 128 / 255).
    PixelRGBA half { 200, 100, 50, 128 };
    auto image = makeImage(5, 3, [&](int x, int y) -> PixelRGBA {
        if (x == 0)
            return clear;
        if (x == 1)
            return half;
        return y == 0 ? red : (y == 1 ? green : blue);
    });
    auto png = ImageCodec::encodePNG(*image);
    ASSERT_TRUE(png);
    EXPECT_EQ(ImageCodec::formatOf(png->span()), ImageFormat::PNG);
    EXPECT_EQ(ImageCodec::pixelSize(png->span()), (PixelSize { 5, 3 }));
    // The scale changes the size in points only: 5 × 3 pixels at scale 2 measure 2.5 × 1.5, and
    // pixels are still addressed by their stored position.
    auto decoded = ImageCodec::decode(png->span(), { .scale = 2 });
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), (Size { 2.5, 1.5 }));
    EXPECT_EQ(decoded->bitmap().pixel(0, 1), clear);
    EXPECT_TRUE(near(decoded->bitmap().pixel(1, 2), half));
    EXPECT_EQ(decoded->bitmap().pixel(2, 0), red);
    EXPECT_EQ(decoded->bitmap().pixel(4, 2), blue);
}

TEST(ImageCodec, JPEGDecodesByContentAndScalesInTheDCT)
{
    auto image = makeImage(800, 600, [](int x, int y) { return quadrant(x, y, 800, 600); });
    auto jpeg = ImageCodec::encodeJPEG(*image, 0.9);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(ImageCodec::formatOf(jpeg->span()), ImageFormat::JPEG);
    EXPECT_EQ(ImageCodec::pixelSize(jpeg->span()), (PixelSize { 800, 600 }));

    auto full = ImageCodec::decode(jpeg->span());
    ASSERT_TRUE(full);
    EXPECT_EQ(full->pixelWidth(), 800);
    EXPECT_TRUE(near(full->bitmap().pixel(100, 100), red, 4));
    EXPECT_TRUE(near(full->bitmap().pixel(700, 500), white, 4));

    // 1/4 still leaves both sides at least 140 pixels; 1/8 would not.
    auto reduced = ImageCodec::decode(jpeg->span(), { .minimumPixelSize = 140 });
    ASSERT_TRUE(reduced);
    EXPECT_EQ(reduced->pixelWidth(), 200);
    EXPECT_EQ(reduced->pixelHeight(), 150);
    // The quadrants shrink with the image: at 200 × 150 the borders lie at x = 100 and y = 75, so
    // (150, 30) is in the green one.
    EXPECT_TRUE(near(reduced->bitmap().pixel(150, 30), green, 6));
}

TEST(ImageCodec, JPEGOrientationIsAppliedOnDecode)
{
    // Stored 4 × 2 with a red left half; orientation 6 shows it turned clockwise: 2 × 4, red on top.
    auto stored = makeImage(40, 20, [](int x, int) { return x < 20 ? red : blue; });
    auto jpeg = ImageCodec::encodeJPEG(*stored, 1.0);
    auto properties = Dictionary::create({ { "Orientation", Value(int32_t(6)) } });
    auto oriented = ImageProperties::write(jpeg->span(), *properties);
    ASSERT_TRUE(oriented);
    // pixelSize answers the stored size and leaves the orientation out, whereas decode applies it.
    // The same file is therefore 40 × 20 here and 20 × 40 once decoded.
    EXPECT_EQ(ImageCodec::pixelSize(oriented->span()), (PixelSize { 40, 20 }));
    auto decoded = ImageCodec::decode(oriented->span());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixelWidth(), 20);
    EXPECT_EQ(decoded->pixelHeight(), 40);
    EXPECT_TRUE(near(decoded->bitmap().pixel(10, 5), red, 6));
    EXPECT_TRUE(near(decoded->bitmap().pixel(10, 35), blue, 6));
}

TEST(ImageCodec, EveryOrientationTurnsTheStoredCornersUpright)
{
    // Stored: red top left, green top right, blue bottom left, white bottom right (48 × 32 pixels).
    auto stored = makeImage(48, 32, [](int x, int y) { return quadrant(x, y, 48, 32); });
    auto jpeg = ImageCodec::encodeJPEG(*stored, 1.0);
    // Each case names the corners where the stored red and green ones must appear. Two
    // neighbouring corners are enough to tell all eight orientations apart, so blue and white need
    // no columns.
    enum Corner { TopLeft, TopRight, BottomLeft, BottomRight };
    struct Case {
        int orientation;
        Corner red;
        Corner green;
    } cases[] = {
        { 1, TopLeft, TopRight },
        { 2, TopRight, TopLeft },
        { 3, BottomRight, BottomLeft },
        { 4, BottomLeft, BottomRight },
        { 5, TopLeft, BottomLeft },
        { 6, TopRight, BottomRight },
        { 7, BottomRight, TopRight },
        { 8, BottomLeft, TopLeft },
    };
    for (const auto& c : cases) {
        auto bytes = ImageProperties::write(
            jpeg->span(), *Dictionary::create({ { "Orientation", Value(int32_t(c.orientation)) } }));
        auto image = ImageCodec::decode(bytes->span());
        ASSERT_TRUE(image);
        int w = image->pixelWidth(), h = image->pixelHeight();
        // Orientations 5 to 8 swap the sides, so the 48 × 32 image comes out as 32 × 48.
        EXPECT_EQ(w, c.orientation >= 5 ? 32 : 48) << c.orientation;
        // Samples four pixels in from both edges, clear of the border and well inside the
        // quadrant. For orientation 6 the top right sample is (27, 4).
        auto corner = [&](Corner which) {
            return image->bitmap().pixel(
                which == TopLeft || which == BottomLeft ? 4 : w - 5, which == TopLeft || which == TopRight ? 4 : h - 5);
        };
        EXPECT_TRUE(near(corner(c.red), red, 8)) << "orientation " << c.orientation;
        EXPECT_TRUE(near(corner(c.green), green, 8)) << "orientation " << c.orientation;
    }
}

TEST(ImageCodec, AnimatedGIFKeepsFramesDelaysAndLoops)
{
    std::vector<RefPtr<Bitmap>> frames;
    for (PixelRGBA color : { red, green, blue }) {
        auto frame = Bitmap::create(6, 4);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 6; ++x)
                frame->setPixel(x, y, x == 0 ? clear : color);
        }
        frames.push_back(frame);
    }
    // GIF stores delays in hundredths of a second, so these three survive exactly as 10, 25 and
    // 50. The last argument is the loop count that is read back below.
    auto animated = Image::createAnimated(frames, { 0.1, 0.25, 0.5 }, 1, 3);
    ASSERT_TRUE(animated && animated->isAnimated());
    auto gif = ImageCodec::encodeGIF(*animated);
    ASSERT_TRUE(gif);
    EXPECT_EQ(ImageCodec::formatOf(gif->span()), ImageFormat::GIF);
    EXPECT_EQ(ImageCodec::pixelSize(gif->span()), (PixelSize { 6, 4 }));

    auto decoded = ImageCodec::decode(gif->span(), { .scale = 2 });
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->images().size(), 3u);
    EXPECT_EQ(decoded->frameDurations(), (std::vector<double> { 0.1, 0.25, 0.5 }));
    EXPECT_DOUBLE_EQ(decoded->duration(), 0.85);
    EXPECT_EQ(decoded->loopCount(), 3);
    EXPECT_EQ(decoded->size(), (Size { 3, 2 }));
    EXPECT_EQ(decoded->images()[1]->scale(), 2);
    // Each frame clears the one before: the transparent column stays transparent.
    EXPECT_EQ(decoded->images()[2]->bitmap().pixel(0, 0), clear);
    EXPECT_EQ(decoded->images()[0]->bitmap().pixel(3, 2), red);
    EXPECT_EQ(decoded->images()[1]->bitmap().pixel(3, 2), green);
    EXPECT_EQ(decoded->images()[2]->bitmap().pixel(3, 2), blue);
}

TEST(ImageCodec, GIFFramesWithoutDelayShowForATenth)
{
    std::vector<RefPtr<Bitmap>> frames { Bitmap::create(2, 2), Bitmap::create(2, 2) };
    frames[1]->setPixel(0, 0, red);
    auto gif = ImageCodec::encodeGIF(*Image::createAnimated(frames, { 0, 0.01 }));
    auto decoded = ImageCodec::decode(gif->span());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->frameDurations(), (std::vector<double> { 0.1, 0.1 }));
}

TEST(ImageCodec, ManyColouredGIFIsQuantised)
{
    // Red and green alone make every pixel different, which gives 4096 colours where a GIF palette
    // holds 256. No channel overflows, as the largest value is 252. The pixel at (40, 20) starts
    // as (160, 80, 120) and may move by up to 24 per channel.
    auto image = makeImage(64, 64, [](int x, int y) {
        return PixelRGBA { uint8_t(x * 4), uint8_t(y * 4), uint8_t((x + y) * 2), 255 };
    });
    auto gif = ImageCodec::encodeGIF(*image);
    ASSERT_TRUE(gif);
    auto decoded = ImageCodec::decode(gif->span());
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(decoded->isAnimated());
    EXPECT_TRUE(near(decoded->bitmap().pixel(40, 20), { 160, 80, 120, 255 }, 24));
}

TEST(ImageCodec, HEIFRoundTripKeepsSizeColoursAndAlpha)
{
    // The top eight rows are transparent and the quadrants show below them. Only the alpha is
    // checked in that band, and the colour samples lie eight pixels from the nearest border
    // because the compression blurs edges.
    auto image = makeImage(64, 48, [](int x, int y) { return y < 8 ? clear : quadrant(x, y, 64, 48); });
    auto heif = ImageCodec::encodeHEIF(*image, 1.0);
    ASSERT_TRUE(heif);
    EXPECT_EQ(ImageCodec::formatOf(heif->span()), ImageFormat::HEIF);
    EXPECT_EQ(ImageCodec::pixelSize(heif->span()), (PixelSize { 64, 48 }));
    auto decoded = ImageCodec::decode(heif->span());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixelWidth(), 64);
    EXPECT_EQ(decoded->pixelHeight(), 48);
    EXPECT_EQ(decoded->bitmap().pixel(10, 2).alpha, 0);
    EXPECT_TRUE(near(decoded->bitmap().pixel(8, 16), red, 24));
    EXPECT_TRUE(near(decoded->bitmap().pixel(56, 40), white, 24));
}

TEST(ImageCodec, MalformedBytesGiveErrorsNotCrashes)
{
    auto png = ImageCodec::encodePNG(*solidImage(8, 8, red));
    auto jpeg = ImageCodec::encodeJPEG(*solidImage(64, 64, red), 0.8);
    auto gif = ImageCodec::encodeGIF(*solidImage(8, 8, red));
    auto heif = ImageCodec::encodeHEIF(*solidImage(16, 16, red), 0.8);
    // Copies at most count bytes, so a file shorter than the requested prefix is taken whole
    // instead of being read past its end.
    auto prefix = [](const RefPtr<Data>& data, size_t count) {
        return std::vector<uint8_t>(data->bytes(), data->bytes() + std::min(count, data->length()));
    };
    // A PNG header claiming 100000 × 100000 pixels.
    std::vector<uint8_t> huge = prefix(png, 33);
    // The first 33 bytes are the PNG signature and the header chunk, with the width at offset 16
    // and the height at 20, high byte first. 0x000186A0 is 100000.
    huge[16] = 0, huge[17] = 1, huge[18] = 0x86, huge[19] = 0xA0;
    huge[20] = 0, huge[21] = 1, huge[22] = 0x86, huge[23] = 0xA0;
    // The cuts fall at different depths: inside a header, halfway through the file, and for the
    // second PNG just before its 12-byte end chunk.
    std::vector<std::vector<uint8_t>> cases {
        {},
        { 0xFF, 0xD8, 0xFF },
        { 'G', 'I', 'F', '8', '9', 'a' },
        { 'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e' },
        prefix(png, 20),
        prefix(png, png->length() - 12),
        prefix(jpeg, 200),
        prefix(gif, 20),
        prefix(heif, 40),
        prefix(heif, heif->length() / 2),
        huge,
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        String error;
        auto image = ImageCodec::decode(cases[i], {}, &error);
        // A truncated file may still give an image, so success is accepted here. What is not
        // accepted is a failure without a message.
        if (!image) {
            EXPECT_FALSE(error.isEmpty()) << "case " << i;
        }
        // The results are dropped on purpose: these calls only have to return, whatever the bytes
        // are.
        ImageCodec::pixelSize(cases[i]);
        ImageProperties::read(cases[i]);
        auto dictionary = Dictionary::create({ { "Orientation", Value(int32_t(3)) } });
        ImageProperties::write(cases[i], *dictionary);
    }
    String error;
    // These two must fail, unlike the cases in the loop: a size that large is refused, and bytes
    // of no known format give a fixed message.
    EXPECT_FALSE(ImageCodec::decode(huge, {}, &error));
    EXPECT_FALSE(ImageCodec::decode(cases[3], {}, &error));
    EXPECT_EQ(error, String("Not an image"));
    EXPECT_FALSE(ImageProperties::read(cases[3]));
}

TEST(ImageCodec, CorruptedFilesDecodeOrFailCleanly)
{
    auto image = makeImage(24, 16, [](int x, int y) { return quadrant(x, y, 24, 16); });
    std::vector<RefPtr<Data>> files {
        ImageCodec::encodeJPEG(*image, 0.8),
        ImageCodec::encodePNG(*image),
        ImageCodec::encodeGIF(*Image::createAnimated({ image->bitmapRef(), image->bitmapRef() }, { 0.1, 0.2 })),
        ImageCodec::encodeHEIF(*image, 0.5),
    };
    auto tiff = Dictionary::create({ { "{TIFF}", Dictionary::create({ { "Make", "x" } }) } });
    // A fixed seed makes every run damage the same bytes, so the format and round in the trace are
    // enough to repeat a failure.
    uint32_t seed = 7;
    for (const auto& file : files) {
        ASSERT_TRUE(file);
        const ImageFormat format = ImageCodec::formatOf(file->span());
        for (int round = 0; round < 150; ++round) {
            std::vector<uint8_t> bytes = file->vector();
            // One to four bytes are damaged, depending on the round: round 0 changes one, round 3
            // changes four.
            for (int flips = 0; flips < 1 + round % 4; ++flips) {
                seed = seed * 1103515245 + 12345;
                // Keep the signature so that the format's own decoder sees the damage.
                size_t at = 12 + (seed >> 8) % (bytes.size() - 12);
                // The mask runs from 1 to 255 and is never zero, so each step really changes the
                // byte it hits.
                bytes[at] ^= static_cast<uint8_t>(1 + (seed >> 3) % 255);
            }
            // Every fifth round also cuts the file short, to at least 12 bytes, so truncation and
            // damage are met together.
            if (round % 5 == 0)
                bytes.resize(12 + (seed >> 4) % (bytes.size() - 12));
            SCOPED_TRACE(testing::Message() << ImageCodec::typeIdentifier(format).utf8() << " round " << round);
            // Each call either answers a usable result or fails with a reason.
            String error;
            if (auto decoded = ImageCodec::decode(bytes, {}, &error)) {
                EXPECT_GT(decoded->pixelWidth(), 0);
                EXPECT_GT(decoded->pixelHeight(), 0);
            } else {
                EXPECT_FALSE(error.isEmpty());
            }
            if (auto size = ImageCodec::pixelSize(bytes)) {
                EXPECT_GT(size->width, 0);
                EXPECT_GT(size->height, 0);
            }
            ImageProperties::read(bytes);
            String writeError;
            // Writing into damaged bytes may work, but the result must still be recognised as the
            // format it started as.
            if (auto written = ImageProperties::write(bytes, *tiff, &writeError))
                EXPECT_EQ(ImageCodec::formatOf(written->span()), format);
            else
                EXPECT_FALSE(writeError.isEmpty());
        }
        // The failures leave nothing behind: the intact file still decodes whole.
        auto intact = ImageCodec::decode(file->span());
        ASSERT_TRUE(intact);
        EXPECT_EQ(intact->pixelWidth(), 24);
        EXPECT_EQ(intact->pixelHeight(), 16);
    }
}

TEST(ImageCodec, HEIFDepthAndMatteImagesAreAttachedExactly)
{
    // Describes a plane of one byte per pixel, with rows that follow each other without padding.
    // The values step by 7 and wrap at 256: in the 9 × 7 plane with seed 1 the second row starts
    // at 64. Lossy coding or a shifted row would therefore break the exact comparison below.
    auto component = [](int width, int height, int seed) {
        std::vector<uint8_t> pixels;
        for (int i = 0; i < width * height; ++i)
            pixels.push_back(uint8_t(i * 7 + seed));
        return Dictionary::create({
            { "kCGImageAuxiliaryDataInfoData", Data::create(std::move(pixels)) },
            { "kCGImageAuxiliaryDataInfoDataDescription",
                Dictionary::create({ { "Width", Value(int32_t(width)) }, { "Height", Value(int32_t(height)) },
                    { "BytesPerRow", Value(int32_t(width)) }, { "PixelFormat", Value(int64_t(0x4C303038)) } }) },
        });
    };
    // Files the codec lays out differently: cropped, exactly sized, with an alpha image of their own.
    struct Case {
        const char* what;
        RefPtr<Image> image;
    } cases[] = {
        { "odd size", makeImage(10, 6, [](int x, int y) { return quadrant(x, y, 10, 6); }) },
        { "whole blocks", makeImage(64, 64, [](int x, int y) { return quadrant(x, y, 64, 64); }) },
        { "transparent", makeImage(8, 8, [](int x, int) { return x < 4 ? clear : blue; }) },
    };
    // The two planes differ in size from each other and from all the images, so neither may be
    // scaled to fit the picture.
    auto depth = component(9, 7, 1);
    auto matte = component(16, 16, 50);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto plain = ImageCodec::encodeHEIF(*c.image, 0.9);
        ASSERT_TRUE(plain);
        String error;
        // A null argument means leave that kind as it is. The depth goes in first, and the second
        // call passes null for it and must carry it over while adding the matte.
        auto withDepth = ImageCodec::replacingAuxiliaryData(plain->span(), depth.get(), nullptr, &error);
        ASSERT_TRUE(withDepth) << error.utf8();
        auto both = ImageCodec::replacingAuxiliaryData(withDepth->span(), nullptr, matte.get(), &error);
        ASSERT_TRUE(both) << error.utf8();
        auto readDepth = ImageCodec::auxiliaryData(both->span(), ImageCodec::AuxiliaryDataKind::Disparity);
        auto readMatte = ImageCodec::auxiliaryData(both->span(), ImageCodec::AuxiliaryDataKind::PortraitEffectsMatte);
        ASSERT_TRUE(readDepth);
        ASSERT_TRUE(readMatte);
        EXPECT_TRUE(readDepth->isEqual(*depth)) << "the depth given first is kept";
        EXPECT_TRUE(readMatte->isEqual(*matte));
        auto decoded = ImageCodec::decode(both->span());
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->pixelWidth(), c.image->pixelWidth());
        EXPECT_EQ(decoded->pixelHeight(), c.image->pixelHeight());
        // In the transparent case this alpha is 0, which shows that the image's own alpha is not
        // mixed up with the attached planes.
        EXPECT_EQ(decoded->bitmap().pixel(0, 0).alpha, c.image->bitmap().pixel(0, 0).alpha);
    }
    // A PNG can't take these planes, so the call gives nothing back instead of the unchanged file.
    EXPECT_FALSE(
        ImageCodec::replacingAuxiliaryData(ImageCodec::encodePNG(*cases[0].image)->span(), depth.get(), nullptr));
}
