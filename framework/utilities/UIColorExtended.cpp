/*
 * Turns text and numbers into colours and back, derives contrasting, lighter and inverse colours,
 * and builds lists of colours to choose from. Text goes through a tolerant number reader or a hex
 * scanner, and both ignore what follows the part they can read. Output goes through one rounding
 * step per channel, so hex forms agree with each other. The hex and number strings are also
 * registered as properties of the colour class.
 */
#include "utilities/UIColorExtended.h"

#include "runtime/Array.h"
#include "runtime/ClassInfo.h"
#include "runtime/Format.h"
#include <cfloat>
#include <charconv>
#include <cmath>
#include <string>
#include <unicode/uchar.h>

using namespace Orvex;

namespace UIColorExtended {

namespace {

bool isBlank(char16_t unit)
{
    return u_isUWhiteSpace(unit);
}

// The longest decimal number at the start of the text (after blanks), as a 32-bit float; 0 without one.
float readFloat(std::u16string_view text)
{
    size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    std::string number;
    bool negative = false;
    // The sign is kept apart because std::from_chars does not accept a leading "+".
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    auto isDigit = [&](size_t k) { return k < text.size() && text[k] >= '0' && text[k] <= '9'; };
    size_t digits = 0;
    while (isDigit(i)) {
        number.push_back(static_cast<char>(text[i++]));
        ++digits;
    }
    // Digits may be missing on one side of the point: "5." and ".5" both count, while "." alone
    // has no digits and gives 0.
    if (i < text.size() && text[i] == '.') {
        number.push_back('.');
        ++i;
        while (isDigit(i)) {
            number.push_back(static_cast<char>(text[i++]));
            ++digits;
        }
    }
    if (!digits)
        return 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t k = i + 1;
        std::string exponent = "e";
        if (k < text.size() && (text[k] == '+' || text[k] == '-'))
            exponent.push_back(static_cast<char>(text[k++]));
        // The exponent counts only if a digit follows, so "2em" reads as 2 and not as an error.
        if (isDigit(k)) {
            while (isDigit(k) && exponent.size() < 12)
                exponent.push_back(static_cast<char>(text[k++]));
            number += exponent;
        }
    }
    double value = 0;
    auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    // On a range error from_chars leaves the value untouched, so the sign of the exponent decides:
    // "1e-999" becomes 0 and "1e999" becomes infinity.
    if (result.ec == std::errc::result_out_of_range)
        value = number.find("e-") != std::string::npos ? 0.0 : HUGE_VAL;
    // Converting a double beyond the float range is undefined, so such values become infinity
    // explicitly.
    float narrowed = value > FLT_MAX ? HUGE_VALF : static_cast<float>(value);
    return negative ? -narrowed : narrowed;
}

std::vector<float> readFloats(const String& text)
{
    std::vector<float> parts;
    for (const auto& part : text.split(",")) {
        // An unreadable piece still takes its place as 0, so the later components keep their
        // positions: "1,x,0.5" gives 1, 0, 0.5. Pieces after the fourth are ignored.
        parts.push_back(readFloat(part.view()));
        if (parts.size() == 4)
            break;
    }
    return parts;
}

bool isGrey(const Color& color)
{
    // The comparison is exact, so channels that differ by a rounding error do not count as grey.
    return color.red() == color.green() && color.green() == color.blue();
}

struct HSB {
    double hue;
    double saturation;
    double brightness;
};

HSB toHSB(const Color& color)
{
    double r = color.red(), g = color.green(), b = color.blue();
    double maximum = std::max({ r, g, b });
    double minimum = std::min({ r, g, b });
    double delta = maximum - minimum;
    // Black has a maximum of 0, and the test avoids dividing by it. Hue stays 0 for greys, which
    // have none.
    HSB hsb { 0, maximum == 0 ? 0 : delta / maximum, maximum };
    if (delta > 0) {
        double hue;
        if (maximum == r)
            hue = std::fmod((g - b) / delta, 6.0);
        else if (maximum == g)
            hue = (b - r) / delta + 2;
        else
            hue = (r - g) / delta + 4;
        hue /= 6;
        hsb.hue = hue < 0 ? hue + 1 : hue;
    }
    return hsb;
}

RefPtr<Color> fromHSB(HSB hsb, double alpha)
{
    // Only the fraction of the hue counts, so a hue of 1 is the same as 0.
    double h = hsb.hue - std::floor(hsb.hue);
    double s = hsb.saturation, v = hsb.brightness;
    double sector = h * 6;
    // The remainder keeps the index within 0 to 5 even if rounding should bring the sector up to
    // 6.
    int index = static_cast<int>(std::floor(sector)) % 6;
    double f = sector - std::floor(sector);
    double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (index) {
    case 0:
        return Color::create(v, t, p, alpha);
    case 1:
        return Color::create(q, v, p, alpha);
    case 2:
        return Color::create(p, v, t, alpha);
    case 3:
        return Color::create(p, q, v, alpha);
    case 4:
        return Color::create(t, p, v, alpha);
    default:
        return Color::create(v, p, q, alpha);
    }
}

uint8_t channelByte(double component)
{
    double clamped = std::fmax(0.0, std::fmin(1.0, component));
    // Clamping comes first because a value outside 0 to 255 would not fit the byte. Halves round
    // up: 0.5 gives 127.5 and so 128.
    return static_cast<uint8_t>(std::lround(static_cast<float>(clamped * 255.0)));
}

} // namespace

RefPtr<Color> colorWithRGBHex(uint32_t hex)
{
    // The mask drops higher bits, so the top byte of a 32-bit value is ignored and alpha is always
    // 1: 0x80FF0000 is opaque red.
    auto channel = [](uint32_t byte) { return static_cast<double>(static_cast<float>(byte & 0xFF) / 255.0f); };
    return Color::create(channel(hex >> 16), channel(hex >> 8), channel(hex), 1.0);
}

RefPtr<Color> colorWithHexString(const String& text)
{
    std::u16string_view units = text.view();
    size_t i = 0;
    while (i < units.size() && isBlank(units[i]))
        ++i;
    auto hexDigit = [&](size_t k) -> int {
        if (k >= units.size())
            return -1;
        char16_t unit = units[k];
        if (unit >= '0' && unit <= '9')
            return unit - '0';
        if (unit >= 'a' && unit <= 'f')
            return unit - 'a' + 10;
        if (unit >= 'A' && unit <= 'F')
            return unit - 'A' + 10;
        return -1;
    };
    // The prefix is skipped only when a hex digit follows it. In "0x" or "0xg" just the leading 0
    // is read, which gives black.
    if (hexDigit(i) == 0 && i + 1 < units.size() && (units[i + 1] == 'x' || units[i + 1] == 'X')
        && hexDigit(i + 2) >= 0)
        i += 2;
    // Nil when no hex digit comes first, so "#FF0000" is not accepted.
    if (hexDigit(i) < 0)
        return nullptr;
    uint64_t value = 0;
    // The value sticks at one above the 32-bit maximum, so long texts cannot wrap round; they end
    // up as 0xFFFFFFFF, which is white. Short forms are not expanded: "FFF" is 0x000FFF, a strong
    // blue.
    for (int digit; (digit = hexDigit(i)) >= 0; ++i)
        value = std::min<uint64_t>((value << 4) | static_cast<uint64_t>(digit), 0xFFFFFFFFull + 1);
    return colorWithRGBHex(value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(value));
}

RefPtr<Color> colorWithRGBString(const String& text)
{
    auto parts = readFloats(text);
    auto part = [&](size_t index, float missing) {
        return static_cast<double>(index < parts.size() ? parts[index] : missing);
    };
    // Missing colour components are 0 and a missing alpha is 1, so "1, 0.5" is opaque orange.
    return Color::create(part(0, 0), part(1, 0), part(2, 0), part(3, 1));
}

RefPtr<Color> colorWithRGBByteString(const String& text)
{
    auto parts = readFloats(text);
    auto part = [&](size_t index, float missing) { return index < parts.size() ? parts[index] : missing; };
    // Alpha is on the byte scale too: "255,0,0,1" is almost transparent, while leaving it out
    // gives 255 and so full opacity.
    return Color::create(static_cast<double>(part(0, 0)) / 255.0, static_cast<double>(part(1, 0)) / 255.0,
        static_cast<double>(part(2, 0)) / 255.0, static_cast<double>(part(3, 255) / 255.0f));
}

RefPtr<Color> textColor(const Color* background)
{
    // The plain mean of the channels decides, and alpha is ignored. Yellow has a mean of 0.67 and
    // gets black text; pure green has 0.33 and gets white, as does a missing background.
    if (background && (background->red() + background->green() + background->blue()) / 3 > 0.6)
        return Color::create(0, 0, 0, 1);
    return Color::create(1, 1, 1, 1);
}

RefPtr<Array> grayColors()
{
    auto colors = Array::create();
    // Counting in whole numbers makes the list end exactly at 0: 21 greys from white to black.
    for (int n = 100; n >= 0; n -= 5) {
        double level = static_cast<float>(n) * 0.01f;
        colors->append(Color::create(level, level, level, 1));
    }
    return colors;
}

RefPtr<Array> webSafeColors(bool all)
{
    std::vector<float> levels;
    for (float level = 1.0f; levels.size() < 6; level -= 0.2f)
        levels.push_back(level < 0.2f ? 0.0f : level);
    auto colors = Array::create();
    for (float red : levels) {
        for (float green : levels) {
            for (float blue : levels) {
                // All gives 6 x 6 x 6 = 216 colours. Otherwise red must differ from both green and
                // blue, which leaves 6 x 5 x 5 = 150 and drops the greys, but also colours such as
                // yellow.
                if (all || (red != green && red != blue))
                    colors->append(Color::create(red, green, blue, 1));
            }
        }
    }
    return colors;
}

RefPtr<Array> swatches()
{
    // The size is written out, so leaving out an entry would still compile and add a black swatch
    // at the end. Change it together with the list.
    static const uint32_t palette[160] = {
        0xFFFFFF,
        0xE2E2E2,
        0xC6C6C6,
        0xAAAAAA,
        0x8E8E8E,
        0x707070,
        0x545454,
        0x383838,
        0x1C1C1C,
        0x000000,
        0xD8FFF8,
        0x91FFEC,
        0x49FFE0,
        0x00FFD4,
        0x00D8B4,
        0x00B799,
        0x00967D,
        0x007561,
        0x005446,
        0x00332A,
        0xD8FFEB,
        0xA3FFD1,
        0x6DFFB6,
        0x38FF9B,
        0x00FF7F,
        0x00D369,
        0x00A854,
        0x007C3E,
        0x005446,
        0x002613,
        0xD8FFD8,
        0xA3FFA3,
        0x6DFF6D,
        0x38FF38,
        0x00FF00,
        0x00D600,
        0x00AD00,
        0x008400,
        0x005B00,
        0x003300,
        0xEBFFD8,
        0xD1FFA3,
        0xB6FF6D,
        0x9BFF38,
        0x7FFF00,
        0x6CD800,
        0x59B200,
        0x468C00,
        0x336600,
        0x1F3F00,
        0xFFFFD8,
        0xFFFF91,
        0xFFFF49,
        0xFFFF00,
        0xD8D800,
        0xB7B700,
        0x969600,
        0x757500,
        0x545400,
        0x333300,
        0xFFF5D8,
        0xFFEAAD,
        0xFFDF82,
        0xFFD456,
        0xFFCA2B,
        0xFFBF00,
        0xCC9900,
        0x997200,
        0x664C00,
        0x332600,
        0xFFEBD8,
        0xFFD6AD,
        0xFFC082,
        0xFFAA56,
        0xFF952B,
        0xFF7F00,
        0xD16800,
        0xA05000,
        0x703800,
        0x3F1F00,
        0xFFE2D8,
        0xFFC1AD,
        0xFFA182,
        0xFF8056,
        0xFF602B,
        0xFF3F00,
        0xD63500,
        0xA82A00,
        0x7A1E00,
        0x4C1300,
        0xFFD8D8,
        0xFFADAD,
        0xFF8282,
        0xFF5656,
        0xFF2B2B,
        0xFF0000,
        0xD10000,
        0xA00000,
        0x700000,
        0x3F0000,
        0xFFD8EB,
        0xFFADD6,
        0xFF82C0,
        0xFF56AA,
        0xFF2B95,
        0xFF007F,
        0xCC0066,
        0x99004C,
        0x660033,
        0x330019,
        0xFFD8FF,
        0xFFA3FF,
        0xFF6DFF,
        0xFF38FF,
        0xFF00FF,
        0xD600D6,
        0xAD00AD,
        0x840084,
        0x5B005B,
        0x330033,
        0xEBD8FF,
        0xD6ADFF,
        0xC082FF,
        0xAA56FF,
        0x952BFF,
        0x7F00FF,
        0x6600CC,
        0x4C0099,
        0x330066,
        0x190033,
        0xD8D8FF,
        0xADADFF,
        0x8282FF,
        0x5656FF,
        0x2B2BFF,
        0x0000FF,
        0x0000D1,
        0x0000A0,
        0x000070,
        0x00003F,
        0xD8E5FF,
        0xADC8FF,
        0x82ABFF,
        0x568EFF,
        0x2B71FF,
        0x0055FF,
        0x0044CC,
        0x003399,
        0x002266,
        0x001133,
        0xD8F2FF,
        0xA3E0FF,
        0x6DCEFF,
        0x38BCFF,
        0x00A9FF,
        0x008ED6,
        0x0073AD,
        0x005884,
        0x003D5B,
        0x002133,
    };
    // Built once, on the first call; every caller gets the same array, unlike the other colour
    // lists, which are made anew.
    static const RefPtr<Array> colors = [] {
        std::vector<Value> items;
        items.reserve(160);
        for (uint32_t hex : palette)
            items.emplace_back(colorWithRGBHex(hex));
        return Array::create(std::move(items), false);
    }();
    return colors;
}

uint32_t rgbHex(const Color& color)
{
    // Alpha is left out: (1, 0.5, 0) gives 0xFF8000 at any opacity.
    return static_cast<uint32_t>(channelByte(color.red())) << 16
        | static_cast<uint32_t>(channelByte(color.green())) << 8 | channelByte(color.blue());
}

String hexString(const Color& color)
{
    return format("%0.6X", { rgbHex(color) });
}

String rgbString(const Color& color)
{
    // The order and the commas match what colorWithRGBString reads, so the text can be turned back
    // into a colour, alpha included.
    return format("%0.8f, %0.8f, %0.8f, %0.8f", { color.red(), color.green(), color.blue(), color.alpha() });
}

double alpha(const Color& color)
{
    return color.alpha();
}

RefPtr<Color> lighter(const Color& color, float factor)
{
    double scale = factor;
    // Each channel is capped on its own, so a large factor can shift the hue: (0.5, 0.25, 0) times
    // 3 gives (1, 0.75, 0). Black stays black, a factor below 1 darkens, and the result is opaque
    // whatever the input's alpha.
    return Color::create(std::fmin(color.red() * scale, 1.0), std::fmin(color.green() * scale, 1.0),
        std::fmin(color.blue() * scale, 1.0), 1.0);
}

bool isLightColor(const Color& color)
{
    // Only exact greys can count as light; a coloured value gives false however bright it is.
    return isGrey(color) && color.red() >= 0.5;
}

RefPtr<Color> inverseColor(const Color& color)
{
    // Greys have no hue to turn round, so only their level is inverted.
    if (isGrey(color)) {
        double white = 1 - color.red();
        return Color::create(white, white, white, color.alpha());
    }
    HSB hsb = toHSB(color);
    // Hue, saturation and brightness are each mirrored, which differs from inverting the channels:
    // pure red (0, 1, 1) becomes (1, 0, 0), which is black and not cyan.
    return fromHSB({ 1 - hsb.hue, 1 - hsb.saturation, 1 - hsb.brightness }, color.alpha());
}

namespace {

// The getter is a plain function pointer, so the lambdas passed in must not capture anything. No
// setter is given here.
void addColorProperty(const char* name, Value (*getter)(const Value&))
{
    PropertyInfo property;
    property.name = name;
    property.typeEncoding = "@\"NSString\"";
    property.getter = getter;
    Color::staticClass().addProperty(std::move(property));
}

// The names that expressions read on a colour ("$(color.hexString)").
const bool s_propertiesRegisteredUIColorExtended = ClassInfo::addCategory(&Color::staticClass, [](ClassInfo&) {
    addColorProperty("hexString", [](const Value& self) { return Value(hexString(*self.as<Color>())); });
    addColorProperty("rgbString", [](const Value& self) { return Value(rgbString(*self.as<Color>())); });
});

} // namespace

} // namespace UIColorExtended
