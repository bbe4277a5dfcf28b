/*
 * Checks reading and writing colours as text, the colours derived from others, and the fixed
 * palettes. Colours pass through hex, decimal and byte forms, and the round-trip test feeds the
 * output of the writers back to the readers. Decimal parts go through 32-bit floats, which is why
 * most comparisons allow a small tolerance and a few exact ones repeat the single-precision
 * arithmetic. The palette tests rely on the order of the entries as well as on their number.
 */
#include "runtime/Array.h"
#include "utilities/UIColorExtended.h"
#include <cmath>
#include <gtest/gtest.h>
#include <random>

using namespace Orvex;
using namespace UIColorExtended;

namespace {

struct RGBA {
    double red, green, blue, alpha;
};

// The assertion leaves only this helper, not the calling test; it keeps a null colour from being
// dereferenced below.
void expectColor(const RefPtr<Color>& color, RGBA expected, const char* what, double tolerance = 1e-6)
{
    ASSERT_TRUE(color) << what;
    EXPECT_NEAR(color->red(), expected.red, tolerance) << what;
    EXPECT_NEAR(color->green(), expected.green, tolerance) << what;
    EXPECT_NEAR(color->blue(), expected.blue, tolerance) << what;
    EXPECT_NEAR(color->alpha(), expected.alpha, tolerance) << what;
}

// The index must be in range and the element a Color, since the cast is not checked. The reference
// is good only while something still holds the colour.
Color& colorAt(const RefPtr<Array>& colors, size_t index)
{
    return *colors->at(index).as<Color>();
}

} // namespace

TEST(ColorUtilities, ReadsHexText)
{
    // Leading white space and a "0x" prefix are skipped, and reading stops at the first character
    // that is not a hex digit. A leading "#" therefore gives no colour. Short text is not padded
    // on the right: "12" is the number 0x12, which lands in blue.
    struct Case {
        const char* text;
        const char* hex; // nullptr: no colour
    } cases[] = {
        { "#FF0000", nullptr },
        { "", nullptr },
        { "   ", nullptr },
        { "zz", nullptr },
        { "0xff0000", "FF0000" },
        { " FF0000", "FF0000" },
        { "\n\t00ff00", "00FF00" },
        { "ff0000 and more letters", "FF0000" },
        { "ff0000zz", "FF0000" },
        { "80FF0000", "FF0000" }, // the top byte is ignored
        { "0X0000fF", "0000FF" },
        { "FFFFFFFFFFFFFFFFFF", "FFFFFF" }, // above 32 bits: all ones
        { "0x", "000000" }, // "0" then a letter that ends the number
        { "12", "000012" },
    };
    for (const auto& c : cases) {
        auto color = colorWithHexString(c.text);
        if (!c.hex) {
            EXPECT_FALSE(color) << c.text;
            continue;
        }
        ASSERT_TRUE(color) << c.text;
        EXPECT_EQ(hexString(*color).utf8(), c.hex) << c.text;
        // The text never sets alpha, not even with eight digits.
        EXPECT_EQ(color->alpha(), 1.0);
    }
}

TEST(ColorUtilities, ReadsDecimalAndByteText)
{
    // Missing colour parts count as 0 and a missing alpha as 1.
    expectColor(colorWithRGBString("0.5"), { 0.5, 0, 0, 1 }, "one part");
    expectColor(colorWithRGBString(""), { 0, 0, 0, 1 }, "empty");
    // "abc" has no number in front and counts as 0, and the fifth part is ignored.
    expectColor(colorWithRGBString(" 0.25 , 1e-1,abc, 0.5, 9"), { 0.25, 0.1, 0, 0.5 }, "odd parts");
    // Only the longest numeric prefix of each part counts, so "7e" is 7 and "1e-3e" is 0.001.
    // Values outside 0 to 1 are kept as they are.
    expectColor(colorWithRGBString("-.5x, +1.,7e, 1e-3e"), { -0.5, 1, 7, 0.001 }, "prefixes");
    EXPECT_TRUE(std::isinf(colorWithRGBString("1e400")->red()));
    expectColor(colorWithRGBByteString("255, 128"), { 1, 128.0 / 255, 0, 1 }, "bytes");
    // The alpha byte is divided by 255 as well: 51 / 255 = 0.2.
    expectColor(colorWithRGBByteString("0,0,255,51"), { 0, 0, 1, 0.2 }, "bytes with alpha");
    // The parts pass through 32-bit floats.
    EXPECT_EQ(colorWithRGBString("0.1")->red(), static_cast<double>(0.1f));
}

TEST(ColorUtilities, WritesHexAndDecimalText)
{
    // A byte of 0x80 shows the single-precision value.
    EXPECT_EQ(rgbString(*colorWithRGBHex(0x80)).utf8(), "0.00000000, 0.00000000, 0.50196081, 1.00000000");
    // Bits above the lower 24 are dropped.
    EXPECT_EQ(hexString(*colorWithRGBHex(0xFF123456)).utf8(), "123456");
    EXPECT_EQ(rgbHex(*colorWithRGBHex(0x00A9FF)), 0x00A9FFu);
    // Out-of-range components are clamped; halves round away from zero.
    EXPECT_EQ(hexString(*Color::create(1.5, -0.2, 0.5, 1)).utf8(), "FF0080");
    EXPECT_EQ(hexString(*Color::create(3, 3, 3, 1)).utf8(), "FFFFFF");
    EXPECT_EQ(alpha(*Color::create(0, 0, 0, 0.25)), 0.25);
}

TEST(ColorUtilities, TextFormsRoundTrip)
{
    // A fixed seed gives the same engine sequence on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> component(0, 1);
    std::vector<RefPtr<Color>> colors;
    for (int i = 0; i < 500; ++i)
        colors.push_back(Color::create(component(random), component(random), component(random), component(random)));
    for (const auto& swatch : *swatches())
        colors.emplace_back(swatch.as<Color>());
    for (const auto& color : colors) {
        String hex = hexString(*color);
        auto fromHex = colorWithHexString(hex);
        ASSERT_TRUE(fromHex);
        EXPECT_EQ(hexString(*fromHex), hex);
        // The stored decimal form gives the same bytes back, and reading it again changes nothing.
        auto fromDecimal = colorWithRGBString(rgbString(*color));
        EXPECT_EQ(hexString(*fromDecimal), hex);
        // Alpha passes through a 32-bit float and eight decimals, which together lose less than
        // this.
        EXPECT_NEAR(fromDecimal->alpha(), color->alpha(), 1e-7);
        EXPECT_EQ(rgbString(*colorWithRGBString(rgbString(*fromDecimal))), rgbString(*fromDecimal));
    }
}

TEST(ColorUtilities, DerivedColours)
{
    // Multiplies each component and stops at 1: 0.5 × 1.2 = 0.6, while 0.9 × 1.2 = 1.08 becomes 1.
    // The result is opaque even though the source alpha is 0.3.
    expectColor(lighter(*Color::create(0.5, 0.9, 1.0, 0.3), 1.2f), { 0.6, 1, 1, 1 }, "lighter");
    // The switch from white to black text lies just above 0.6, which itself still gets white.
    expectColor(textColor(Color::create(0.6, 0.6, 0.6, 1).get()), { 1, 1, 1, 1 }, "mid grey");
    expectColor(textColor(Color::create(0.61, 0.61, 0.61, 1).get()), { 0, 0, 0, 1 }, "light grey");
    expectColor(textColor(nullptr), { 1, 1, 1, 1 }, "no background");
    EXPECT_TRUE(isLightColor(*Color::create(0.5, 0.5, 0.5, 1)));
    EXPECT_FALSE(isLightColor(*Color::create(0.49, 0.49, 0.49, 1)));
    EXPECT_FALSE(isLightColor(*Color::create(1, 1, 0.9, 1)));
    // A grey is inverted as 1 - 0.25 = 0.75, and its alpha is kept.
    expectColor(inverseColor(*Color::create(0.25, 0.25, 0.25, 0.5)), { 0.75, 0.75, 0.75, 0.5 }, "grey");
    // (0.2, 0.4, 0.6) is hue 7/12, saturation 2/3, brightness 0.6; inverted: 5/12, 1/3, 0.4.
    expectColor(
        inverseColor(*Color::create(0.2, 0.4, 0.6, 0.8)), { 0.4 * 2 / 3, 0.4, 0.4 * 5 / 6, 0.8 }, "colour", 1e-9);
    // Red has brightness 1, so inverting gives 1 - 1 = 0 and the result is black whatever its hue
    // and saturation.
    expectColor(inverseColor(*Color::create(1, 0, 0, 1)), { 0, 0, 0, 1 }, "red");
}

TEST(ColorUtilities, Palettes)
{
    auto greys = grayColors();
    ASSERT_EQ(greys->count(), 21u);
    expectColor(Color::create(colorAt(greys, 0).red(), 0, 0, 1), { 1, 0, 0, 1 }, "white");
    // Compared exactly, so the expected value has to be the same single-precision product.
    EXPECT_EQ(colorAt(greys, 1).red(), static_cast<double>(95.0f * 0.01f));
    EXPECT_EQ(colorAt(greys, 20).red(), 0.0);

    // Six levels per component give 6 × 6 × 6 = 216 colours from white to black. Blue changes
    // fastest, so it has already reached 0 at index 5.
    auto all = webSafeColors(true);
    ASSERT_EQ(all->count(), 216u);
    EXPECT_EQ(hexString(colorAt(all, 0)).utf8(), "FFFFFF");
    EXPECT_EQ(hexString(colorAt(all, 1)).utf8(), "FFFFCC");
    EXPECT_EQ(hexString(colorAt(all, 215)).utf8(), "000000");
    EXPECT_EQ(colorAt(all, 5).blue(), 0.0);
    // Without the full set, only colours whose red differs from both green and blue remain: 6 × 5
    // × 5 = 150. Green and blue may still be equal, as in the first entry.
    auto distinct = webSafeColors(false);
    ASSERT_EQ(distinct->count(), 150u);
    expectColor(RefPtr<Color>(&colorAt(distinct, 0)), { 1, 0.8, 0.8, 1 }, "first distinct");
    for (const auto& color : *distinct) {
        String hex = hexString(*color.as<Color>());
        EXPECT_NE(hex.substring(0, 2), hex.substring(2, 2));
        EXPECT_NE(hex.substring(0, 2), hex.substring(4, 2));
    }

    auto palette = swatches();
    ASSERT_EQ(palette->count(), 160u);
    // Each call returns the same shared array, so it has to be immutable: a change by one caller
    // would reach all the others.
    EXPECT_EQ(palette.get(), swatches().get());
    EXPECT_FALSE(palette->isMutable());
    EXPECT_EQ(hexString(colorAt(palette, 0)).utf8(), "FFFFFF");
    EXPECT_EQ(hexString(colorAt(palette, 13)).utf8(), "00FFD4");
    EXPECT_EQ(hexString(colorAt(palette, 105)).utf8(), "FF007F");
    EXPECT_EQ(hexString(colorAt(palette, 159)).utf8(), "002133");
}

TEST(ColorUtilities, ExpressionsReachTheColourProperties)
{
    // A colour is not a collection, so its properties are reached without the "@" prefix.
    Value color(colorWithRGBHex(0x80FF00));
    EXPECT_EQ(color.valueForKey("hexString").string().utf8(), "80FF00");
    EXPECT_EQ(color.valueForKey("rgbString").string().utf8(), "0.50196081, 1.00000000, 0.00000000, 1.00000000");
}
