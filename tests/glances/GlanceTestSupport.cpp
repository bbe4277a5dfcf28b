/*
 * Gives the glance and icon tests a fixed environment, small synthetic pictures and ways to judge
 * drawn pixels. The fixture pins device, screen scale and interface style, which are process-wide
 * settings, both before and after a test. The picture makers draw into a graphics context, and the
 * pixel checks read the finished bitmap, with countNear applying isNear to the whole image. The
 * golden comparison either stores a picture or loads the stored one and counts the pixels that
 * differ visibly.
 */
#include "GlanceTestSupport.h"

#include "fs/FileSystem.h"
#include "image/GraphicsContext.h"
#include "image/ImageCodec.h"
#include "image/Screen.h"
#include "runtime/Data.h"
#include "ui/Appearance.h"
#include "ui/DeviceProfile.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace Orvex;

namespace GlanceTest {

// m_root is declared before m_home, so the directory exists when its path goes into the
// environment variable, and the variable is put back before the directory goes.
GlanceTest::GlanceTest()
    : m_home("ORVEX_HOME", m_root.path().string())
{
    DeviceProfile::setCurrent("phone-375");
    Screen::setMainScale(2);
    Appearance::setCurrentInterfaceStyle(InterfaceStyle::Light);
}

GlanceTest::~GlanceTest()
{
    // Sets the same constants as the constructor instead of saved values, so a test may change
    // device, scale or style and leave it at that. Any other global a test changes is its own to
    // reset.
    DeviceProfile::setCurrent("phone-375");
    Screen::setMainScale(2);
    Appearance::setCurrentInterfaceStyle(InterfaceStyle::Light);
}

RefPtr<Image> solidImage(Size size, const Color& color, double scale)
{
    GraphicsContext context(size, scale);
    context.setFillColor(color);
    context.fillRect({ {}, size });
    return context.makeImage();
}

RefPtr<Image> halvesImage(Size size, const Color& left, const Color& right, double scale)
{
    GraphicsContext context(size, scale);
    context.setFillColor(left);
    context.fillRect({ {}, { size.width / 2, size.height } });
    context.setFillColor(right);
    context.fillRect({ { size.width / 2, 0 }, { size.width / 2, size.height } });
    return context.makeImage();
}

PixelRGBA pixelAt(const Image& image, Point point)
{
    // Scaling comes before rounding down: at scale 2 the point (0.5, 12) reads pixel (1, 24).
    return image.bitmap().pixel(static_cast<int>(std::floor(point.x * image.scale())), static_cast<int>(std::floor(point.y * image.scale())));
}

bool isNear(PixelRGBA pixel, int red, int green, int blue, int tolerance, int minimumAlpha)
{
    // Each channel is judged on its own and the limit is included: with a tolerance of 24 a red of
    // 231 still matches 255, while 230 does not.
    return pixel.alpha >= minimumAlpha && std::abs(pixel.red - red) <= tolerance && std::abs(pixel.green - green) <= tolerance
        && std::abs(pixel.blue - blue) <= tolerance;
}

bool isTransparent(PixelRGBA pixel)
{
    return pixel.alpha < 16;
}

size_t countNear(const Image& image, int red, int green, int blue, int tolerance, int minimumAlpha)
{
    size_t count = 0;
    for (int y = 0; y < image.pixelHeight(); ++y) {
        // Counts pixels, not points: a patch of 10 × 10 points at scale 2 adds up to 400.
        for (int x = 0; x < image.pixelWidth(); ++x)
            count += isNear(image.bitmap().pixel(x, y), red, green, blue, tolerance, minimumAlpha);
    }
    return count;
}

void expectMatchesGolden(const Image& image, const std::string& name, size_t allowed)
{
    String path = String::fromUTF8(std::string(ORVEX_SOURCE_DIR) + "/tests/glances/golden/" + name + ".png");
    // Only the presence of the variable is tested, not its value. In this mode the picture is
    // stored and nothing is compared.
    if (std::getenv("ORVEX_UPDATE_GOLDEN")) {
        RefPtr<Data> png = ImageCodec::encodePNG(image);
        ASSERT_TRUE(png);
        ASSERT_TRUE(FileSystem::writeAtomically(path, png->span()));
        return;
    }
    RefPtr<Data> stored = FileSystem::readFile(path);
    // A failed ASSERT returns from this helper only; the calling test goes on.
    ASSERT_TRUE(stored) << "no golden image " << path.utf8() << ": run scripts/update-golden";
    RefPtr<Image> golden = ImageCodec::decode(stored->span());
    ASSERT_TRUE(golden);
    // Both sizes must agree before the loops, which take their bounds from `image` but also read
    // `golden` at the same coordinates.
    ASSERT_EQ(golden->pixelWidth(), image.pixelWidth()) << name;
    ASSERT_EQ(golden->pixelHeight(), image.pixelHeight()) << name;
    size_t differing = 0;
    for (int y = 0; y < image.pixelHeight(); ++y) {
        for (int x = 0; x < image.pixelWidth(); ++x) {
            PixelRGBA a = image.bitmap().pixel(x, y);
            PixelRGBA b = golden->bitmap().pixel(x, y);
            // Colours under a transparent pixel carry no weight.
            int alpha = std::abs(a.alpha - b.alpha);
            int colour = std::max({ std::abs(a.red - b.red), std::abs(a.green - b.green), std::abs(a.blue - b.blue) });
            // Alpha always counts, colour only where both pixels have an alpha above 16. Alphas of
            // 10 and 200 differ by 190 and count whatever the colours; alphas of 10 and 30 differ
            // by 20 and do not.
            int worst = std::max(alpha, std::min(a.alpha, b.alpha) > 16 ? colour : 0);
            differing += worst > 40;
        }
    }
    EXPECT_LE(differing, allowed) << name << ": " << differing << " pixels differ from the golden image";
}

} // namespace GlanceTest
