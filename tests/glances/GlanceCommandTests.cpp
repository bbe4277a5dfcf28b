/*
 * Runs the built orvex program as a child process and checks what its glance command leaves
 * behind: exit status, messages and the picture it writes. The fixture owns a temporary root that
 * holds the program's home folder, the share files, the captured output and the picture. Runs
 * share state through that home folder alone, so an action has to be imported by one run before a
 * later run can draw it by its short uid. The picture is then decoded again and judged by its size
 * and by a few pixels.
 */
#include "GlanceTestSupport.h"
#include "fs/FileSystem.h"
#include "glance/KPGlance.h"
#include "glance/KPGlanceText.h"
#include "image/Image.h"
#include "image/ImageCodec.h"
#include "model/KPAction.h"
#include "model/KPJSONSerializer.h"
#include "runtime/Array.h"
#include "runtime/Data.h"
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>

using namespace Orvex;
using namespace GlanceTest;
namespace fs = std::filesystem;

namespace {

std::string fileText(const fs::path& path)
{
    // A file that cannot be opened yields an empty string, so a run that left no capture reads as
    // one that said nothing.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class GlanceCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_program = fs::path(ORVEX_BINARY_DIR) / "bin" / "orvex";
        // A fatal failure in SetUp keeps the test body from running, so a program that was not
        // built gives this one message instead of a row of odd exit codes.
        ASSERT_TRUE(fs::exists(m_program)) << "build the orvex target first: " << m_program;
        fs::create_directories(m_root.path() / "home");
    }

    struct Outcome {
        // Stays -1 for a child that did not end by a normal exit, a value no exit code can take.
        int status { -1 };
        std::string out;
        std::string err;
    };

    // `orvex` on the test's own data root, without a display, bounded in time.
    Outcome run(const std::vector<std::string>& arguments)
    {
        fs::path out = m_root.path() / "out.txt";
        fs::path err = m_root.path() / "err.txt";
        // Dropping both display variables makes a desktop and a headless machine behave alike, and
        // the "needs a display" case depends on it. A run that hangs is ended by timeout, whose
        // own exit code then fails the status check.
        std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY ORVEX_HOME=" + OrvexTest::shellQuoted((m_root.path() / "home").string())
            + " ORVEX_RESOURCES=" + OrvexTest::shellQuoted(std::string(ORVEX_SOURCE_DIR) + "/resources") + " timeout 60 "
            + OrvexTest::shellQuoted(m_program.string());
        for (const auto& argument : arguments)
            command += " " + OrvexTest::shellQuoted(argument);
        // Both files are truncated by each run, so an Outcome holds the texts of its own run only.
        // With /dev/null as input, a read meets the end of the file instead of waiting for a
        // terminal.
        command += " >" + OrvexTest::shellQuoted(out.string()) + " 2>" + OrvexTest::shellQuoted(err.string()) + " </dev/null";
        int status = std::system(command.c_str());
        // std::system returns a wait status, not the exit code: on Linux an exit with 2 arrives as
        // 512, and WEXITSTATUS turns it back into 2.
        return { WIFEXITED(status) ? WEXITSTATUS(status) : -1, fileText(out), fileText(err) };
    }

    // A share file of an action whose glance is one white text on a red background.
    fs::path writeAction(bool withGlance)
    {
        // The two variants have their own uids and short uids, so both can be imported into one
        // home folder and named apart.
        auto action = KPAction::actionWithUid(withGlance ? "3F4A5B6C-7D8E-4F90-A1B2-C3D4E5F60718" : "4A5B6C7D-8E9F-4A01-B2C3-D4E5F6071829",
            withGlance ? "Glanced" : "Plain", nullptr, 0);
        action->setShortUID(withGlance ? "glanced" : "plain");
        action->setActionIconSize(2);
        if (withGlance) {
            auto root = make<KPGlance>();
            root->setAvailableForGlanceSizes(0xF);
            root->setBackgroundColor(KPGlanceObject::Red);
            root->addGlanceObject(KPGlanceText::textWithText("MMMM"));
            action->setGlance(root);
        }
        fs::path file = m_root.path() / (withGlance ? "glanced.action" : "plain.action");
        String text = KPJSONSerializer().serializeToString(Value(action), true);
        // The stream is a temporary that is flushed and closed at the end of this statement, so
        // the file is complete before a child process reads it.
        std::ofstream(file) << text.utf8();
        return file;
    }

    OrvexTest::TemporaryDirectory m_root;
    fs::path m_program;
};

} // namespace

TEST_F(GlanceCommand, WritesTheTileWithItsGlanceAsAPNG)
{
    ASSERT_EQ(run({ "import", writeAction(true).string() }).status, 0);
    fs::path picture = m_root.path() / "glance.png";
    for (const auto& [size, width, height] : { std::tuple { "4", 400, 200 }, std::tuple { "2", 400, 400 } }) {
        Outcome drawn = run({ "glance", "glanced", picture.string(), "--size", size });
        ASSERT_EQ(drawn.status, 0) << drawn.err;
        EXPECT_NE(drawn.out.find("Rendered the glance of"), std::string::npos) << drawn.out;
        RefPtr<Data> bytes = FileSystem::readFile(String::fromUTF8(picture.string()));
        ASSERT_TRUE(bytes);
        RefPtr<Image> image = ImageCodec::decode(bytes->span());
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelWidth(), width) << size;
        EXPECT_EQ(image->pixelHeight(), height) << size;
        // The table's red is 0.75, and 0.75 × 255 is about 191. The next check samples close to
        // the corner, where the tile shows instead of the glance.
        EXPECT_TRUE(isNear(image->bitmap().pixel(width / 2, 20), 191, 0, 0, 10)) << "the glance's red background";
        EXPECT_TRUE(isNear(image->bitmap().pixel(2, 2), 0, 0, 0, 10)) << "the black tile of a new render task";
        // Pixels are counted over the whole picture, so the check does not hang on where the font
        // puts its strokes; the wide tolerance lets blended edge pixels count too.
        EXPECT_GT(countNear(*image, 255, 255, 255, 60), 50u) << "white text on red";
    }
    Outcome natural = run({ "glance", "glanced", picture.string() });
    ASSERT_EQ(natural.status, 0) << natural.err;
    RefPtr<Image> big = ImageCodec::decode(FileSystem::readFile(String::fromUTF8(picture.string()))->span());
    EXPECT_EQ(big->pixelWidth(), 400) << "the action's own tile size";
}

TEST_F(GlanceCommand, SaysWhyItCannotDraw)
{
    ASSERT_EQ(run({ "import", writeAction(false).string() }).status, 0);
    ASSERT_EQ(run({ "import", writeAction(true).string() }).status, 0);
    // Status 2 answers a command line that is wrong in itself, 1 a proper request that cannot be
    // met. An empty message is found in any text, so that case checks the status alone.
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* message;
    } cases[] = {
        { { "glance", "plain", (m_root.path() / "x.png").string() }, 1, "has no glance" },
        { { "glance", "missing", (m_root.path() / "x.png").string() }, 1, "" },
        { { "glance", "glanced", (m_root.path() / "x.png").string(), "--size", "3" }, 2, "the size is" },
        { { "glance" }, 2, "usage" },
        { { "glance", "glanced" }, 1, "needs a display" },
    };
    for (const auto& c : cases) {
        Outcome outcome = run(c.arguments);
        EXPECT_EQ(outcome.status, c.status) << c.arguments.back() << ": " << outcome.err;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
    }
    EXPECT_FALSE(fs::exists(m_root.path() / "x.png"));
}
