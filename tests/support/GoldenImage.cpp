/*
 * Compares rendered images with PNG files kept in the source tree, tolerating small differences at
 * edges. A window is drawn and snapshotted, or an image is given; the stored file is decoded, the
 * sizes are checked, and each pixel is counted as unchanged, anti-aliased differently or changed,
 * from which matches gives the verdict. With ORVEX_UPDATE_GOLDEN in the environment the files are
 * written instead and nothing is compared.
 */
#include "support/GoldenImage.h"

#include "fs/FileSystem.h"
#include "image/Image.h"
#include "image/ImageCodec.h"
#include "runtime/Data.h"
#include "ui/Window.h"
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace Orvex;

namespace OrvexTest {

namespace {

// Below this a channel's change cannot be seen.
constexpr int perceptibleChange = 24;
// A changed coverage of an edge pixel moves its channels by no more than this.
constexpr int antiAliasingChange = 128;

int channelDistance(PixelRGBA a, PixelRGBA b)
{
    // The largest change of a single channel, not a sum: (10, 20, 30, 255) against (10, 60, 25,
    // 255) gives 40.
    return std::max({ std::abs(a.red - b.red), std::abs(a.green - b.green), std::abs(a.blue - b.blue), std::abs(a.alpha - b.alpha) });
}

// Whether the pixel lies on an edge of the image: a neighbour differs from it perceptibly.
bool onEdge(const Image& image, int x, int y)
{
    PixelRGBA centre = image.bitmap().pixel(x, y);
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            int nx = x + dx;
            int ny = y + dy;
            // Neighbours outside the image are skipped, so a corner pixel is judged by three at
            // most.
            if ((dx || dy) && nx >= 0 && ny >= 0 && nx < image.pixelWidth() && ny < image.pixelHeight()
                && channelDistance(centre, image.bitmap().pixel(nx, ny)) > perceptibleChange)
                return true;
        }
    }
    return false;
}

String goldenPath(const std::string& folder, const std::string& name)
{
    return String::fromUTF8(std::string(ORVEX_SOURCE_DIR) + "/" + folder + "/" + name + ".png");
}

} // namespace

GoldenDifference compareWithGolden(const Image& rendered, const Image& golden)
{
    GoldenDifference difference;
    difference.total = static_cast<size_t>(rendered.pixelWidth()) * rendered.pixelHeight();
    for (int y = 0; y < rendered.pixelHeight(); ++y) {
        for (int x = 0; x < rendered.pixelWidth(); ++x) {
            int distance = channelDistance(rendered.bitmap().pixel(x, y), golden.bitmap().pixel(x, y));
            if (distance <= perceptibleChange)
                continue;
            // A distance of 100 counts as anti-aliasing on an edge of either image, since the edge
            // may show at this pixel in only one of them, and as changed on a flat area. 129
            // counts as changed even on an edge.
            if (distance <= antiAliasingChange && (onEdge(golden, x, y) || onEdge(rendered, x, y)))
                ++difference.antiAliased;
            else
                ++difference.changed;
        }
    }
    return difference;
}

RefPtr<Image> renderForGolden(Window& window)
{
    window.update();
    return window.snapshot(2);
}

RefPtr<Image> storedGolden(const std::string& folder, const std::string& name)
{
    RefPtr<Data> stored = FileSystem::readFile(goldenPath(folder, name));
    return stored ? ImageCodec::decode(std::span<const uint8_t>(stored->bytes(), stored->length())) : nullptr;
}

namespace {

void expectMatchesStoredGolden(const Image& image, const std::string& folder, const std::string& name)
{
    RefPtr<Image> golden = storedGolden(folder, name);
    ASSERT_TRUE(golden) << "no golden image " << goldenPath(folder, name).utf8() << ": run scripts/update-golden";
    // Sizes must agree before comparing, because compareWithGolden walks the rendered image's
    // coordinates and reads the golden image at the same ones. A failed assert leaves this
    // function.
    ASSERT_EQ(golden->pixelWidth(), image.pixelWidth());
    ASSERT_EQ(golden->pixelHeight(), image.pixelHeight());
    GoldenDifference difference = compareWithGolden(image, *golden);
    EXPECT_TRUE(difference.matches()) << name << ": " << difference.changed << " pixels changed and "
                                      << difference.antiAliased << " anti-aliased differently, of " << difference.total;
}

} // namespace

void expectMatchesGolden(Window& window, const std::string& folder, const std::string& name)
{
    RefPtr<Image> image = renderForGolden(window);
    ASSERT_TRUE(image);
    // The variable's presence is enough; its value is not looked at.
    if (std::getenv("ORVEX_UPDATE_GOLDEN")) {
        // The scale of 2 is the one renderForGolden uses, so the stored size agrees with later
        // snapshots.
        ASSERT_TRUE(window.writePNG(goldenPath(folder, name), 2));
        return;
    }
    expectMatchesStoredGolden(*image, folder, name);
}

void expectImageMatchesGolden(const Image& image, const std::string& folder, const std::string& name)
{
    if (std::getenv("ORVEX_UPDATE_GOLDEN")) {
        RefPtr<Data> png = ImageCodec::encodePNG(image);
        ASSERT_TRUE(png);
        ASSERT_TRUE(FileSystem::writeAtomically(goldenPath(folder, name), png->span()));
        return;
    }
    expectMatchesStoredGolden(image, folder, name);
}

} // namespace OrvexTest
