#include "StartupTestSupport.h"
#include "support/TestSupport.h"
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

using OrvexTest::shellQuoted;

namespace {

std::vector<std::string> mappedLibraries(const std::filesystem::path& file)
{
    std::vector<std::string> lines;
    std::istringstream stream(OrvexTest::readFile(file));
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

// Each extension executable maps what its work needs: the share extension and the answer view never the
// framework (and the share extension, which writes a link, neither ICU, SQLite nor the image codecs, nor,
// with no sheet shown, the drawing and window libraries),
// and none of them a library that a module stands for, but the intents extension the location
// module (it resumes the location service for every intent), the widget the drawing and location modules
// (it draws the grid and resumes the location service while shown) and the answer view the drawing and window
// libraries it is built with (SDL2 brings the sound server's client and liblzma).
TEST(StartupLibraries, ExtensionsMapNoLibraryTheyDoNotUse)
{
    const std::string intentsFixture = std::string(ORVEX_TEST_FIXTURES) + "/extensions/intents.actions";
    struct Case {
        const char* program;
        std::string arguments;
        std::string input;
        const char* output;
        bool loadsFramework;
        std::vector<std::string> mayMap;
        // Beyond the heavy libraries.
        std::vector<std::string> mustNotMap {};
    };
    const Case cases[] = {
        { ORVEX_SHARE_PROGRAM, "--text words https://example.com/", "", "exit=0", false, {},
            { "libicu", "libsqlite3", "libjpeg", "libpng" } },
        // Without a text but with no display to show the sheet on, it shares at once.
        { ORVEX_SHARE_PROGRAM, "https://example.com/", "", ".url", false, {}, { "libicu", "libsqlite3", "libjpeg", "libpng" } },
        { ORVEX_INTENTS_PROGRAM, "", "{\"actionURL\":\"orvex://siritext?who=Ann\",\"actionName\":\"Greeting\"}\n", "Hello Ann", true,
            { "liborvex-location", "libgeoclue", "libgio-2.0", "libgobject", "libglib" } },
        { ORVEX_ACTION_PROGRAM, "--list --text words", "", "shout", true, {} },
        { ORVEX_MESSAGES_PROGRAM, "--expanded --run shout", "", "\"insert\":\"text\"", true,
            { "liborvex-location", "libgeoclue", "libgio-2.0", "libgobject", "libglib" } },
        { ORVEX_WIDGET_PROGRAM, "--png out.png", "", "\"height\":184", true,
            { "liborvex-drawing", "libcairo", "libpango", "libfontconfig", "libharfbuzz", "libX11", "liborvex-location", "libgeoclue", "libgio-2.0",
                "libgobject", "libglib" } },
        { ORVEX_INTENTS_UI_PROGRAM, "--png out.png",
            "{\"userActivity\":{\"userInfo\":{\"content\":\"Done\",\"contentType\":2}}}", "\"kind\":\"text\"", false,
            { "libcairo", "libpango", "libfontconfig", "libharfbuzz", "libSDL2", "libX11", "libwayland-client", "libgio-2.0", "libpulse",
                "liblzma" } },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.program);
        OrvexTest::TemporaryDirectory home;
        std::string environment = "cd " + shellQuoted(home.path().string()) + " && env -u DISPLAY -u WAYLAND_DISPLAY ORVEX_HOME=" + shellQuoted(home.path().string());
        OrvexTest::commandOutput(environment + " " + shellQuoted(ORVEX_HOST_PROGRAM) + " import " + shellQuoted(intentsFixture));
        OrvexTest::commandOutput(environment + " " + shellQuoted(ORVEX_HOST_PROGRAM) + " import " + shellQuoted(std::string(ORVEX_TEST_FIXTURES) + "/extensions/action.actions"));
        std::filesystem::path mapFile = home.path() / "maps.txt";
        std::filesystem::path inputFile = home.path() / "input.txt";
        OrvexTest::commandOutput("printf %s " + shellQuoted(testCase.input) + " > " + shellQuoted(inputFile.string()));
        std::string output = OrvexTest::commandOutput(environment + " ORVEX_MAP_FILE=" + shellQuoted(mapFile.string()) + " LD_PRELOAD="
            + shellQuoted(ORVEX_MAP_RECORDER) + " " + shellQuoted(testCase.program) + " " + testCase.arguments + " < "
            + shellQuoted(inputFile.string()) + " 2>&1; echo exit=$?");
        EXPECT_NE(output.find(testCase.output), std::string::npos) << output;

        auto libraries = mappedLibraries(mapFile);
        auto allowed = [&](const std::string& path) {
            return std::any_of(testCase.mayMap.begin(), testCase.mayMap.end(), [&](const std::string& name) { return path.find(name) != std::string::npos; });
        };
        // Whether a library of that name is mapped that the case does not allow.
        auto contains = [&](const std::string& name) {
            return std::any_of(libraries.begin(), libraries.end(),
                [&](const std::string& path) { return path.find(name) != std::string::npos && !allowed(path); });
        };
        ASSERT_TRUE(contains("libc.so")) << "the map was not recorded";
        EXPECT_EQ(contains("libOrvexFramework"), testCase.loadsFramework);
        for (const std::string& heavy : heavyLibraries())
            EXPECT_FALSE(contains(heavy)) << heavy << " is mapped";
        for (const std::string& unused : testCase.mustNotMap)
            EXPECT_FALSE(contains(unused)) << unused << " is mapped";
    }
}
