/*
 * Draws small pictures with GraphicsContext and reads single pixels back through makeImage(), then
 * checks the glyph and app icon files in the resources folder. Drawing calls take points while
 * pixel() takes pixel positions, so a context at scale 2 is probed at twice the drawn coordinates.
 * Alpha is read separately from colour: half transparent red comes back as 255, 0, 0, 128. near()
 * allows for rounding where a channel may be slightly off.
 */
#include "ImageTestSupport.h"
#include "fs/Paths.h"
#include "image/ImageCodec.h"
#include "runtime/Data.h"
#include <filesystem>
#include <fstream>
#include <set>

using namespace Orvex;
using namespace ImageTest;

TEST(GraphicsContext, StartsClearOrBlackAndRefusesEmptySizes)
{
    // Two points at scale 3 give 6 pixels a side, so (5, 5) is the last pixel.
    GraphicsContext transparent({ 2, 2 }, 3);
    EXPECT_EQ(transparent.pixelWidth(), 6);
    EXPECT_EQ(transparent.makeImage()->bitmap().pixel(5, 5), clear);
    EXPECT_EQ(transparent.makeImage()->scale(), 3);
    GraphicsContext opaque({ 2, 2 }, 1, true);
    EXPECT_EQ(opaque.makeImage()->bitmap().pixel(1, 1), black);
    // On an opaque context, clearing has to bring back black, not transparency.
    opaque.clear();
    EXPECT_EQ(opaque.makeImage()->bitmap().pixel(1, 1), black);
    // One zero side is enough to make the context invalid. Drawing into it must then do nothing,
    // and makeImage() returns null.
    GraphicsContext empty({ 0, 5 }, 2);
    EXPECT_FALSE(empty.isValid());
    empty.fillRect({ { 0, 0 }, { 1, 1 } });
    EXPECT_FALSE(empty.makeImage());
}

TEST(GraphicsContext, GradientsRunBetweenTheirPoints)
{
    GraphicsContext context({ 4, 100 }, 1);
    // drawLinearGradient takes no rectangle, so the clip bounds what it paints. A radius of 0
    // leaves the corners square.
    context.clipToRoundedRect({ { 0, 0 }, { 4, 100 } }, 0);
    context.drawLinearGradient(
        { 2, 0 }, { 2, 100 }, { { 0, Color::create(1, 1, 1, 1) }, { 1, Color::create(0, 0, 1, 1) } });
    auto image = context.makeImage();
    // Pixel centres lie half a pixel in: row 0 is at 0.005 of the way and row 99 at 0.995, so
    // neither is quite the end colour. Row 50 is at 0.505, where red is about 126. The tolerance
    // of 4 covers these gaps.
    EXPECT_TRUE(near(image->bitmap().pixel(1, 0), white, 4));
    EXPECT_TRUE(near(image->bitmap().pixel(1, 50), { 127, 127, 255, 255 }, 4));
    EXPECT_TRUE(near(image->bitmap().pixel(1, 99), blue, 4));
}

TEST(GraphicsContext, MasksFollowTheTransformAndOpacity)
{
    // A mask whose left half is opaque, set after moving the origin: only that half, moved, is painted.
    auto mask = makeImage(4, 4, [](int x, int) { return x < 2 ? black : clear; });
    GraphicsContext context({ 10, 10 }, 1);
    context.translate(2, 2);
    context.clipToImageMask({ { 0, 0 }, { 4, 4 } }, *mask);
    // The mask stays where it was set. It covers pixels 2 to 5 both ways, with its opaque half in
    // columns 2 and 3, although the origin moves back before the fill.
    context.translate(-2, -2);
    context.setFillColor(*Color::create(1, 0, 0, 1));
    context.setAlpha(0.5);
    context.fillRect({ { 0, 0 }, { 10, 10 } });
    auto image = context.makeImage();
    // Full red at alpha 0.5 gives 127.5, rounded to 128. The next three probes hit the mask's
    // clear half, the column before it and a row beyond it.
    EXPECT_TRUE(near(image->bitmap().pixel(2, 3), { 255, 0, 0, 128 }));
    EXPECT_EQ(image->bitmap().pixel(4, 3), clear);
    EXPECT_EQ(image->bitmap().pixel(1, 3), clear);
    EXPECT_EQ(image->bitmap().pixel(2, 7), clear);

    // Restoring the state drops the mask; copy replaces instead of blending.
    GraphicsContext second({ 4, 4 }, 1);
    second.saveState();
    second.clipToImageMask({ { 0, 0 }, { 4, 4 } }, *mask);
    second.restoreState();
    second.setFillColor(*Color::create(0, 1, 0, 1));
    second.fillRect({ { 0, 0 }, { 4, 4 } });
    second.setBlendMode(BlendMode::Copy);
    second.setFillColor(*Color::create(0, 0, 1, 0.5));
    second.fillRect({ { 0, 0 }, { 2, 4 } });
    auto copied = second.makeImage();
    // Normal blending would leave an opaque mix of blue and green here. Copy stores the half
    // transparent blue as it is, and columns 2 and 3, outside the rectangle, stay green.
    EXPECT_TRUE(near(copied->bitmap().pixel(0, 0), { 0, 0, 255, 128 }));
    EXPECT_EQ(copied->bitmap().pixel(3, 0), green);
}

TEST(GraphicsContext, StrokesAndEllipses)
{
    GraphicsContext context({ 20, 20 }, 2);
    context.beginPath();
    context.addEllipse({ { 5, 5 }, { 10, 10 } });
    context.setFillColor(*Color::create(0, 0, 0, 1));
    context.fillPath();
    // Starting a new path keeps the ellipse out of the stroke below.
    context.beginPath();
    context.moveTo({ 0, 1 });
    context.lineTo({ 20, 1 });
    context.setStrokeColor(*Color::create(1, 0, 0, 1));
    context.setLineWidth(2);
    context.strokePath();
    auto image = context.makeImage();
    // At scale 2 the circle spans pixels 10 to 30 around (20, 20). Pixel (11, 11) is inside that
    // square but about 12 pixels from the centre, beyond the radius of 10. The line, 2 points wide
    // around y = 1, fills pixel rows 0 to 3, so row 5 is clear.
    EXPECT_EQ(image->bitmap().pixel(20, 20), black);
    EXPECT_EQ(image->bitmap().pixel(11, 11), clear);
    EXPECT_EQ(image->bitmap().pixel(20, 1), red);
    EXPECT_EQ(image->bitmap().pixel(20, 5), clear);
}

TEST(BundleImages, GlyphsComeAtThreeScalesAndAppIconsAt120Pixels)
{
    namespace fs = std::filesystem;
    fs::path data = fs::path(Paths::resourcesFolder().utf8()) / "App Data";
    // A file that can't be opened gives an empty vector, not an error.
    auto read = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return bytes;
    };
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(data / "Glyphs")) {
        std::string stem = entry.path().stem().string();
        // Names with '@' are the larger scales of a glyph, so skipping them leaves one entry per
        // glyph.
        if (stem.find('@') == std::string::npos)
            names.insert(stem);
    }
    for (const char* named : { "769-male", "856-lightning-bolt-selected", "746-plus-circle", "888-checkmark-selected",
             "1197-file-type-zip" })
        EXPECT_TRUE(names.count(named)) << named;
    for (const auto& name : names) {
        // Glyphs must come in pairs, checked from both sides: "769-male" needs
        // "769-male-selected", and a selected name minus its 9 character ending needs to exist
        // too.
        EXPECT_TRUE(names.count(name.ends_with("-selected") ? name.substr(0, name.size() - 9) : name + "-selected"))
            << name;
        for (int scale = 1; scale <= 3; ++scale) {
            auto bytes = read(data / "Glyphs" / (name + (scale > 1 ? "@" + std::to_string(scale) + "x" : "") + ".png"));
            EXPECT_EQ(ImageCodec::pixelSize(bytes), (PixelSize { 30 * scale, 30 * scale })) << name << " @" << scale;
        }
    }
    size_t icons = 0;
    for (const auto& entry : fs::directory_iterator(data / "Icons")) {
        auto image = ImageCodec::decode(read(entry.path()));
        ASSERT_TRUE(image) << entry.path();
        EXPECT_EQ(image->pixelWidth(), 120);
        ++icons;
    }
    // Without a minimum count, an empty folder would pass the loop unnoticed.
    EXPECT_GE(icons, 20u);
}
