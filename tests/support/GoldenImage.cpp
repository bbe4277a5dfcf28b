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

void expectMatchesGolden(Window& window, const std::string& folder, const std::string& name)
{
    window.update();
    RefPtr<Image> image = window.snapshot(2);
    ASSERT_TRUE(image);
    String path = String::fromUTF8(std::string(ORVEX_SOURCE_DIR) + "/" + folder + "/" + name + ".png");
    if (std::getenv("ORVEX_UPDATE_GOLDEN")) {
        ASSERT_TRUE(window.writePNG(path, 2));
        return;
    }
    RefPtr<Data> stored = FileSystem::readFile(path);
    ASSERT_TRUE(stored) << "no golden image " << path.utf8() << ": run scripts/update-golden";
    RefPtr<Image> golden = ImageCodec::decode(std::span<const uint8_t>(stored->bytes(), stored->length()));
    ASSERT_TRUE(golden);
    ASSERT_EQ(golden->pixelWidth(), image->pixelWidth());
    ASSERT_EQ(golden->pixelHeight(), image->pixelHeight());
    size_t differing = 0;
    for (int y = 0; y < image->pixelHeight(); ++y) {
        for (int x = 0; x < image->pixelWidth(); ++x) {
            PixelRGBA a = image->bitmap().pixel(x, y);
            PixelRGBA b = golden->bitmap().pixel(x, y);
            int worst = std::max({ std::abs(a.red - b.red), std::abs(a.green - b.green), std::abs(a.blue - b.blue),
                std::abs(a.alpha - b.alpha) });
            differing += worst > 24;
        }
    }
    size_t total = static_cast<size_t>(image->pixelWidth()) * image->pixelHeight();
    EXPECT_LE(differing, total / 200) << name << ": " << differing << " of " << total << " pixels differ";
}

} // namespace OrvexTest
