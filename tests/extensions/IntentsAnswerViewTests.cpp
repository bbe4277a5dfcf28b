#include "ExtensionProcess.h"
#include "crypto/Base64.h"
#include "image/Bitmap.h"
#include "image/Image.h"
#include "image/ImageCodec.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "serialization/JSONReader.h"
#include "support/TestSupport.h"
#include <filesystem>
#include <gtest/gtest.h>

using namespace Orvex;
namespace fs = std::filesystem;

namespace {

std::string answerWith(const std::string& userInfo)
{
    return "{\"code\":4,\"userActivity\":{\"activityType\":\"com.61lanterns.Orvex.SiriShortcuts.Action\",\"userInfo\":{"
        + userInfo + "}}}";
}

std::string imageContent(int width, int height, int64_t type)
{
    auto image = Image::create(Bitmap::create(width, height), 1);
    RefPtr<Data> bytes = type == 0 ? ImageCodec::encodePNG(*image) : ImageCodec::encodeJPEG(*image, 0.5);
    return "\"actionURL\":\"orvex://x\",\"content\":\"" + Base64::encode(bytes->span()) + "\",\"contentType\":" + std::to_string(type);
}

struct Shown {
    bool success { false };
    double width { -1 };
    double height { -1 };
    std::string kind;
    std::string output;
};

Shown show(const fs::path& home, const std::string& answer, const std::vector<std::string>& arguments)
{
    Shown shown;
    shown.output = OrvexTest::runProgram(home, ORVEX_INTENTS_UI_PROGRAM, arguments, answer);
    for (const auto& line : OrvexTest::linesOf(shown.output)) {
        Value read = JSONReader::read(line);
        if (auto* report = read.as<Dictionary>()) {
            shown.success = report->get("success").boolValue();
            shown.width = report->get("width").doubleValue();
            shown.height = report->get("height").doubleValue();
            shown.kind = report->get("kind").string().utf8();
        }
    }
    return shown;
}

} // namespace

// The size the view asks of its host, within 350 × 500 points.
TEST(IntentsAnswerView, DesiredSizesFollowTheContent)
{
    OrvexTest::TemporaryDirectory home;
    struct Case {
        const char* name;
        std::string userInfo;
        const char* scale;
        bool success;
        double width;
        double height;
        const char* kind;
    };
    const Case cases[] = {
        // A glance tile arrives in pixels: 600 pixels at scale 3 are 200 points.
        { "glance tile", imageContent(600, 600, 0), "3", true, 350, 200, "glance" },
        { "wide photo", imageContent(4000, 3000, 1), "2", true, 350, 262.5, "image" },
        { "tall photo", imageContent(100, 900, 1), "2", true, 350, 500, "image" },
        { "map", "\"content\":[48.8584,2.2945],\"contentType\":5", "2", true, 350, 350, "map" },
        { "web page", "\"content\":\"https://example.com/\",\"contentType\":4", "2", true, 350, 350, "web" },
        { "html", "\"content\":\"<html>hi</html>\",\"contentType\":3", "2", true, 350, 350, "html" },
        { "unknown type", "\"content\":\"x\",\"contentType\":9", "2", true, 0, 0, "none" },
        { "no content", "\"actionURL\":\"orvex://x\"", "2", false, 0, 0, "none" },
        { "bytes that are no image", "\"content\":\"AAAA\",\"contentType\":1", "2", true, 350, 0, "image" },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Shown shown = show(home.path(), answerWith(testCase.userInfo), { "--max", "350", "500", "--scale", testCase.scale, "--png", (home.path() / "out.png").string() });
        EXPECT_EQ(shown.success, testCase.success) << shown.output;
        EXPECT_DOUBLE_EQ(shown.width, testCase.width) << shown.output;
        EXPECT_DOUBLE_EQ(shown.height, testCase.height) << shown.output;
        EXPECT_EQ(shown.kind, testCase.kind) << shown.output;
    }
}

// A text is as wide as the host allows and as high as its lines plus the margins; the drawn view holds
// the words.
TEST(IntentsAnswerView, TextIsDrawnWithinItsMargins)
{
    OrvexTest::TemporaryDirectory home;
    fs::path oneLinePNG = home.path() / "one.png";
    Shown oneLine = show(home.path(), answerWith("\"content\":\"Done\",\"contentType\":2"),
        { "--max", "350", "500", "--scale", "2", "--png", oneLinePNG.string() });
    EXPECT_TRUE(oneLine.success) << oneLine.output;
    EXPECT_EQ(oneLine.kind, "text");
    EXPECT_DOUBLE_EQ(oneLine.width, 350);
    EXPECT_GT(oneLine.height, 16 + 8);
    EXPECT_LT(oneLine.height, 16 + 40);

    std::string words;
    for (int index = 0; index < 40; ++index)
        words += "several words ";
    Shown wrapped = show(home.path(), answerWith("\"content\":\"" + words + "\",\"contentType\":2"),
        { "--max", "350", "500", "--scale", "2", "--png", (home.path() / "many.png").string() });
    EXPECT_GT(wrapped.height, 3 * (oneLine.height - 16) + 16) << wrapped.output;
    EXPECT_LE(wrapped.height, 500);

    std::string bytes = OrvexTest::readFile(oneLinePNG);
    auto drawn = ImageCodec::decode(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->pixelWidth(), 700);
    EXPECT_EQ(drawn->pixelHeight(), static_cast<int>(oneLine.height * 2 + 0.5));
    // Ink inside the margins, none in them.
    const Bitmap& bitmap = drawn->bitmap();
    auto dark = [&](int x0, int y0, int x1, int y1) {
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                PixelRGBA pixel = bitmap.pixel(x, y);
                if (pixel.alpha > 0x80 && pixel.red < 0x80)
                    return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(dark(16, 16, 700 - 16, drawn->pixelHeight() - 16));
    EXPECT_FALSE(dark(0, 0, 700, 15));
}
