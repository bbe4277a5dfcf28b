#include "ExtensionProcess.h"
#include "crypto/Base64.h"
#include "image/Bitmap.h"
#include "image/Image.h"
#include "image/ImageCodec.h"
#include "intents-ui/IntentViewController.h"
#include "runtime/Array.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "runtime/Log.h"
#include "serialization/JSONReader.h"
#include "support/TestSupport.h"
#include "support/VirtualClock.h"
#include "support/VirtualDisplay.h"
#include "ui/MapView.h"
#include "ui/Touch.h"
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

void writeText(const fs::path& file, const std::string& text)
{
    std::ofstream(file, std::ios::binary) << text;
}

struct Shown {
    bool success { false };
    double width { -1 };
    double height { -1 };
    std::string kind;
    std::string output;
};

// Shown on the display given, or without one.
Shown show(const fs::path& home, const std::string& answer, const std::vector<std::string>& arguments, const std::string& display = {})
{
    Shown shown;
    if (display.empty()) {
        shown.output = OrvexTest::runProgram(home, ORVEX_INTENTS_UI_PROGRAM, arguments, answer);
    } else {
        fs::path inputFile = home / "answer.json";
        writeText(inputFile, answer);
        std::string command = "cd " + OrvexTest::shellQuoted(home.string()) + " && env -u WAYLAND_DISPLAY DISPLAY="
            + OrvexTest::shellQuoted(display) + " ORVEX_HOME=" + OrvexTest::shellQuoted(home.string()) + " "
            + OrvexTest::shellQuoted(ORVEX_INTENTS_UI_PROGRAM);
        for (const auto& argument : arguments)
            command += " " + OrvexTest::shellQuoted(argument);
        shown.output = OrvexTest::commandOutput(command + " < " + OrvexTest::shellQuoted(inputFile.string()) + " 2>&1; echo exit=$?");
    }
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

// Pages are drawn by the web engine: an HTML answer shows the rendered page (its colours, not its source
// text), a web page answer the page its link loads, each in a square as wide as the host allows. Without a
// display no blank page is passed off as drawn.
TEST(IntentsAnswerView, PagesAreRenderedByTheWebEngine)
{
    OrvexTest::VirtualDisplay display;
    if (display.name().empty()) {
        ORVEX_DISPLAY_UNAVAILABLE("Xvfb could not start (is the xvfb package installed?)");
    }
    OrvexTest::TemporaryDirectory home;
    const std::string page = "<html><body style='margin:0;background:rgb(0,0,255)'>"
                             "<div style='width:100px;height:100px;background:rgb(255,0,0)'></div></body></html>";
    fs::path pageFile = home.path() / "page.html";
    writeText(pageFile, page);
    struct Case {
        const char* name;
        std::string userInfo;
        const char* kind;
    };
    const Case cases[] = {
        { "html", "\"content\":\"" + page + "\",\"contentType\":3", "html" },
        { "web page", "\"content\":\"file://" + pageFile.string() + "\",\"contentType\":4", "web" },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        fs::path png = home.path() / (std::string(testCase.kind) + ".png");
        Shown shown = show(home.path(), answerWith(testCase.userInfo), { "--max", "300", "500", "--scale", "2", "--png", png.string() },
            display.name());
        EXPECT_NE(shown.output.find("exit=0"), std::string::npos) << shown.output;
        EXPECT_TRUE(shown.success);
        EXPECT_EQ(shown.kind, testCase.kind);
        EXPECT_DOUBLE_EQ(shown.width, 300);
        EXPECT_DOUBLE_EQ(shown.height, 300);
        std::string bytes = OrvexTest::readFile(png);
        auto drawn = ImageCodec::decode(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        ASSERT_TRUE(drawn) << shown.output;
        ASSERT_EQ(drawn->pixelWidth(), 600);
        ASSERT_EQ(drawn->pixelHeight(), 600);
        // The page's 100-point red square at the top left, its blue body everywhere else.
        auto isColour = [&](int x, int y, int red, int blue) {
            PixelRGBA pixel = drawn->bitmap().pixel(x, y);
            return std::abs(pixel.red - red) < 40 && std::abs(pixel.blue - blue) < 40 && pixel.green < 40;
        };
        EXPECT_TRUE(isColour(100, 100, 255, 0));
        EXPECT_TRUE(isColour(400, 400, 0, 255));
        EXPECT_TRUE(isColour(590, 10, 0, 255));
    }

    Shown headless = show(home.path(), answerWith(cases[0].userInfo), { "--png", (home.path() / "headless.png").string() });
    EXPECT_NE(headless.output.find("exit=1"), std::string::npos) << headless.output;
    EXPECT_NE(headless.output.find("no display"), std::string::npos) << headless.output;
    EXPECT_FALSE(fs::exists(home.path() / "headless.png"));
}

// A map answer pins its place with a pin of its own (reused by "location", dropping into place, with a
// callout) whose tip stands on the point at the centre of a 500-metre region; the device's own place keeps
// the map's mark. A point off the globe is logged as the exception it raises and leaves the map's region.
TEST(IntentsAnswerView, TheMapPinsTheAnswersPlace)
{
    auto mapAnswer = [](double latitude, double longitude) {
        return Dictionary::create({ { String("content"), Value(Array::create({ Value(latitude), Value(longitude) })) },
            { String("contentType"), Value(int64_t(5)) } });
    };
    auto controller = make<IntentViewController>(Size { 350, 500 });
    ASSERT_TRUE(controller->configure(*mapAnswer(48.8584, 2.2945)));
    EXPECT_EQ(controller->desiredSize(), (Size { 350, 350 }));
    auto* map = dynamic_cast<MapView*>(controller->contentView());
    ASSERT_TRUE(map);
    EXPECT_NEAR(map->centerCoordinate().latitude, 48.8584, 1e-9);
    EXPECT_NEAR(map->centerCoordinate().longitude, 2.2945, 1e-9);
    EXPECT_NEAR(map->latitudeDelta() * 111320, 500, 1);
    RefPtr<MapPinAnnotationView> pin = map->viewForAnnotation(0);
    ASSERT_TRUE(pin);
    EXPECT_EQ(pin->reuseIdentifier(), String("location"));
    EXPECT_TRUE(pin->animatesDrop());
    EXPECT_TRUE(pin->canShowCallout());
    EXPECT_EQ(pin->superview().get(), map);
    EXPECT_DOUBLE_EQ(pin->frame().origin.x + MapPinAnnotationView::width / 2, 175);
    EXPECT_DOUBLE_EQ(pin->frame().origin.y + MapPinAnnotationView::height, 175);

    map->removeAllAnnotations();
    map->addAnnotation({ { 48.86, 2.29 }, String("Me"), true });
    EXPECT_FALSE(map->viewForAnnotation(0)) << "the device's own place";
    map->addAnnotation({ { 48.85, 2.3 }, String("Café") });
    EXPECT_EQ(map->viewForAnnotation(1), pin) << "the pin of the removed mark is reused";
    EXPECT_EQ(pin->annotation().title, String("Café"));
    // A tap shows the mark's title above the pin, another hides it.
    pin->touchesEnded(Touch {});
    EXPECT_TRUE(pin->isCalloutShown());
    pin->touchesEnded(Touch {});
    EXPECT_FALSE(pin->isCalloutShown());

    std::vector<std::string> logged;
    auto previous = Log::setSink([&](const String& line) { logged.push_back(line.utf8()); });
    auto offGlobe = make<IntentViewController>(Size { 350, 500 });
    EXPECT_TRUE(offGlobe->configure(*mapAnswer(200, 10)));
    Log::setSink(previous);
    auto* defaultMap = dynamic_cast<MapView*>(offGlobe->contentView());
    ASSERT_TRUE(defaultMap);
    EXPECT_EQ(defaultMap->centerCoordinate().latitude, 0);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].find("Exception occurred: Invalid Region"), 0u) << logged[0];
}

namespace {

// The middle of the columns of a row that show a pin's red head; -1 for none.
double pinRedMiddle(const Image& image, int y)
{
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.pixelWidth(); ++x) {
        PixelRGBA pixel = image.bitmap().pixel(x, y);
        if (pixel.red > 200 && pixel.green < 100 && pixel.blue < 100) {
            if (first < 0)
                first = x;
            last = x;
        }
    }
    return first < 0 ? -1 : (first + last) / 2.0;
}

bool showsPinRed(const Image& image)
{
    for (int y = 0; y < image.pixelHeight(); ++y) {
        if (pinRedMiddle(image, y) >= 0)
            return true;
    }
    return false;
}

} // namespace

// Drawn on the clock: the map moves from its first region to the answer's place over half a second, and
// the pin, whose place was out of view, falls onto it from above once the map is there. The program draws
// the answer as it shows once settled.
TEST(IntentsAnswerView, TheMapMovesToThePlaceAndThePinDropsOnceThere)
{
    OrvexTest::VirtualClock clock(Date(800000000));
    auto controller = make<IntentViewController>(Size { 350, 500 });
    ASSERT_TRUE(controller->configure(
        *Dictionary::create({ { String("content"), Value(Array::create({ Value(48.8584), Value(2.2945) })) },
            { String("contentType"), Value(int64_t(5)) } })));
    auto* map = dynamic_cast<MapView*>(controller->contentView());
    ASSERT_TRUE(map);
    auto frame = [&] { return controller->view()->snapshot(1); };
    // The pin's head is drawn 12 points above its tip, which stands on the place at the map's centre.
    EXPECT_NEAR(map->presentedRegion().center.latitude, 0, 1e-9) << "the move starts from the first region";
    EXPECT_FALSE(showsPinRed(*frame()));
    Clock::advance(std::chrono::milliseconds(250));
    double latitude = map->presentedRegion().center.latitude;
    EXPECT_GT(latitude, 0);
    EXPECT_LT(latitude, 48.8584) << "on its way";
    EXPECT_FALSE(showsPinRed(*frame())) << "the pin waits above the map";
    Clock::advance(std::chrono::milliseconds(250 + 150));
    EXPECT_NEAR(map->presentedRegion().center.latitude, 48.8584, 1e-9);
    auto falling = frame();
    EXPECT_NEAR(pinRedMiddle(*falling, 163 - 175 / 2), 175, 1) << "halfway down";
    EXPECT_EQ(pinRedMiddle(*falling, 163), -1);
    Clock::advance(std::chrono::milliseconds(150));
    EXPECT_NEAR(pinRedMiddle(*frame(), 163), 175, 1);
    EXPECT_FALSE(controller->view()->hasAnimationsInFlight());

    OrvexTest::TemporaryDirectory home;
    fs::path png = home.path() / "map.png";
    Shown shown = show(home.path(), answerWith("\"content\":[48.8584,2.2945],\"contentType\":5"),
        { "--max", "350", "500", "--scale", "2", "--png", png.string() });
    EXPECT_NE(shown.output.find("exit=0"), std::string::npos) << shown.output;
    std::string bytes = OrvexTest::readFile(png);
    auto drawn = ImageCodec::decode(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(drawn) << shown.output;
    EXPECT_NEAR(pinRedMiddle(*drawn, 163 * 2), 175 * 2, 2) << "the pin stands on its place";
}
