#pragma once

#include "core/RefPtr.h"
#include "image/Bitmap.h"
#include "image/Image.h"
#include "runtime/Color.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include <gtest/gtest.h>
#include <string>

class KPAction;
class KPGlance;
class KPGlanceGroup;
class KPGlanceText;

namespace GlanceTest {

// A data root and resources of the test's own; the interface style, device and screen scale as they
// were.
class GlanceTest : public ::testing::Test {
public:
    GlanceTest();
    ~GlanceTest() override;

protected:
    OrvexTest::TemporaryDirectory m_root;
    OrvexTest::ScopedEnvironment m_home;
};

// A picture filled with one colour, or split into a left and a right half.
Orvex::RefPtr<Orvex::Image> solidImage(Orvex::Size, const Orvex::Color&, double scale = 1);
Orvex::RefPtr<Orvex::Image> halvesImage(Orvex::Size, const Orvex::Color& left, const Orvex::Color& right, double scale = 1);

// A pixel of an image, unpremultiplied, at a point of its own coordinates (points, not pixels).
Orvex::PixelRGBA pixelAt(const Orvex::Image&, Orvex::Point);
// Near in colour and at least as opaque as `minimumAlpha`.
bool isNear(Orvex::PixelRGBA, int red, int green, int blue, int tolerance = 24, int minimumAlpha = 200);
bool isTransparent(Orvex::PixelRGBA);
// Pixels of the image (in its pixel rectangle) whose colour is near the given one.
size_t countNear(const Orvex::Image&, int red, int green, int blue, int tolerance = 24, int minimumAlpha = 200);

// Compares an image with "tests/glances/golden/<name>.png" pixel by pixel; ORVEX_UPDATE_GOLDEN=1 writes
// it instead. A pixel differs when a channel is off by more than 40; at most `allowed` may differ, few
// enough that one changed glyph of the smallest text fails the comparison.
void expectMatchesGolden(const Orvex::Image&, const std::string& name, size_t allowed = 12);

} // namespace GlanceTest
