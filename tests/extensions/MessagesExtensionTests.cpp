#include "ExtensionProcess.h"
#include "crypto/Base64.h"
#include "engine/KPInUseRegistry.h"
#include "fs/Paths.h"
#include "model/KPActionDataSource.h"
#include "support/ScopedEnvironment.h"
#include "image/Image.h"
#include "image/ImageCodec.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "serialization/JSONReader.h"
#include "support/TestSupport.h"
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <cstdlib>
#include <iterator>

using namespace Orvex;
namespace fs = std::filesystem;

namespace {

class MessagesExtension : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::path actions = fs::path(ORVEX_TEST_FIXTURES) / "extensions" / "messages.actions";
        std::string output = OrvexTest::runProgram(m_home.path(), ORVEX_HOST_PROGRAM, { "import", actions.string() });
        ASSERT_NE(output.find("exit=0"), std::string::npos) << output;
    }
    // The lines the conversation got: insertions and presentation styles, in order.
    std::vector<RefPtr<Dictionary>> run(const std::vector<std::string>& arguments, std::string* output = nullptr)
    {
        std::string printed = OrvexTest::runProgram(m_home.path(), ORVEX_MESSAGES_PROGRAM, arguments);
        auto lines = OrvexTest::jsonLines(printed);
        EXPECT_NE(printed.find("exit=0"), std::string::npos) << printed;
        if (output)
            *output = printed;
        return lines;
    }
    static std::vector<std::string> described(const std::vector<RefPtr<Dictionary>>& lines)
    {
        std::vector<std::string> texts;
        for (const auto& line : lines) {
            if (!line->get("presentationStyle").isNil())
                texts.push_back("style " + line->get("presentationStyle").string().utf8());
            else
                texts.push_back(line->get("insert").string().utf8() + " " + line->get("text").description().utf8());
        }
        return texts;
    }

    static fs::path attachment(const fs::path& folder) { return folder / "being-inserted.png"; }

    OrvexTest::TemporaryDirectory m_home;
};

} // namespace

// A tap expands the grid for the run, which collapses again at its end; a successful run's value is
// inserted after that: a list's first element, a number's text, a web link's text. A failed run inserts
// nothing.
TEST_F(MessagesExtension, ARunsValueIsInsertedIntoTheConversation)
{
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        { { "--run", "msglist" }, { "style expanded", "style compact", "text first" } },
        { { "--run", "msgnumber", "--expanded" }, { "style compact", "text 42" } },
        { { "--run", "msgweb", "--expanded" }, { "style compact", "text https://example.com/page" } },
        { { "--run", "msgworkflow", "--expanded" }, { "style compact", "text for the conversation" } },
        { { "--run", "msgfail" }, { "style expanded", "style compact" } },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.arguments.front() + " " + testCase.arguments[1]);
        std::string output;
        auto lines = run(testCase.arguments, &output);
        EXPECT_EQ(described(lines), testCase.lines) << output;
    }
}

// Of the files a run names, only its own leave with the conversation: a file of the data root stays on
// the machine, while a file the run made in its own temporary folder is attached, though the engine
// removes that folder once the run's end was told. The folder of the attachments keeps nothing once they
// were inserted.
TEST_F(MessagesExtension, OnlyTheRunsOwnFilesAreAttached)
{
    fs::path secret = m_home.path() / "Preferences" / "secret.txt";
    fs::create_directories(secret.parent_path());
    std::ofstream(secret) << "the secret";
    std::string output;
    auto lines = run({ "--run", "msgfile", "--expanded", "--arg", "path=" + secret.string() }, &output);
    EXPECT_EQ(described(lines), std::vector<std::string> { "style compact" }) << output;
    EXPECT_EQ(output.find("the secret"), std::string::npos) << output;
    EXPECT_NE(output.find("is not inserted"), std::string::npos) << output;

    lines = run({ "--run", "msgzip", "--expanded" }, &output);
    ASSERT_EQ(lines.size(), 2u) << output;
    EXPECT_EQ(lines[0]->get("presentationStyle").string(), "compact") << output;
    EXPECT_EQ(lines[1]->get("insert").string(), "attachment") << output;
    EXPECT_TRUE(lines[1]->get("name").string().endsWith(".zip")) << output;
    auto bytes = Base64::decode(std::string_view(lines[1]->get("base64").string().utf8()));
    ASSERT_TRUE(bytes) << output;
    EXPECT_EQ(std::string(bytes->begin(), bytes->begin() + std::min<size_t>(bytes->size(), 4)), std::string("PK\x03\x04", 4)) << "a ZIP archive";

    fs::path temp = m_home.path() / "Applications" / "orvex-messages" / "Documents" / "Temp";
    EXPECT_TRUE(fs::is_directory(temp / "iMessage")) << output;
    EXPECT_TRUE(fs::is_empty(temp / "iMessage")) << output;
    for (const auto& entry : fs::directory_iterator(temp))
        EXPECT_EQ(entry.path().filename(), "iMessage") << "the run's folder is gone";
}

// The attachments' folder of an active extension is in use for every process of the executable, which
// share its documents folder: another one's clean-up of the temporary files keeps it with what it holds
// and removes the rest.
TEST_F(MessagesExtension, AnotherProcessesCleanUpKeepsTheAttachmentsFolder)
{
    fs::path documents = m_home.path() / "Applications" / "orvex-messages" / "Documents";
    fs::path attachments = documents / "Temp" / "iMessage";
    fs::path stop = m_home.path() / "stop";
    std::string command = "(cd " + OrvexTest::shellQuoted(m_home.path().string()) + " && (echo activate; while [ ! -e "
        + OrvexTest::shellQuoted(stop.string()) + " ]; do sleep 0.05; done; echo resign) | env -u DISPLAY -u WAYLAND_DISPLAY ORVEX_HOME="
        + OrvexTest::shellQuoted(m_home.path().string()) + " " + OrvexTest::shellQuoted(ORVEX_MESSAGES_PROGRAM) + " --conversation > "
        + OrvexTest::shellQuoted((m_home.path() / "conversation.txt").string()) + " 2>&1; echo done > "
        + OrvexTest::shellQuoted((m_home.path() / "done.txt").string()) + ") > /dev/null 2>&1 &";
    ASSERT_EQ(std::system(command.c_str()), 0);
    bool held = OrvexTest::waitUntil([&] { return KPInUseRegistry::isHeldByAnyProcess(String(attachments.string())); }, std::chrono::seconds(30));
    std::ofstream(attachment(attachments)) << "being inserted";
    {
        // This process as another one of the executable: the same documents folder.
        OrvexTest::ScopedEnvironment root("ORVEX_HOME", m_home.path().string());
        fs::path own(Paths::applicationFolder().utf8());
        fs::create_directories(own.parent_path());
        fs::create_directory_symlink(documents.parent_path(), own);
        fs::path leftover = documents / "Temp" / "leftover.txt";
        std::ofstream(leftover) << "old";
        if (held)
            KPActionDataSource::dataSource()->removeTemporaryFiles();
        EXPECT_FALSE(fs::exists(leftover)) << "the clean-up did not run";
        fs::remove(own);
    }
    std::ofstream(stop) << "stop";
    EXPECT_TRUE(OrvexTest::waitUntil([&] { return fs::exists(m_home.path() / "done.txt"); }, std::chrono::seconds(30)));
    ASSERT_TRUE(held) << OrvexTest::readFile(m_home.path() / "conversation.txt");
    EXPECT_TRUE(fs::exists(attachment(attachments)));
}

// On request the insertions go to the clipboard too.
TEST_F(MessagesExtension, InsertionsGoToTheClipboardOnRequest)
{
    run({ "--run", "msgnumber", "--expanded", "--copy" });
    EXPECT_TRUE(fs::exists(m_home.path() / "Pasteboard"));
}

// A conversation as a person has it: the add tile opens the chooser, which offers a catalogue action only
// with the tag "iMessage" and an installed one only while it is not in the grid; the chosen action joins
// the grid, and a tap on it inserts its value. The styles are the window's sizes, and the keyboard
// changes nothing while no run is under way.
TEST_F(MessagesExtension, TheAddTilePinsWhatTheChooserOffers)
{
    fs::path catalogue = m_home.path() / "Applications" / "orvex-messages" / "Documents" / "Actions" / "main.actionDirectory";
    fs::create_directories(catalogue.parent_path());
    fs::copy_file(fs::path(ORVEX_TEST_FIXTURES) / "extensions" / "messages.actionDirectory", catalogue);
    fs::path compact = m_home.path() / "compact.png";
    fs::path expanded = m_home.path() / "expanded.png";
    std::string commands = "activate\ngrid\npng " + compact.string() + "\nkeyboard\ntap 0\nchooser\nchoose msgother\nchoose msggreeting\ngrid\n"
        "tap 0\ntap 1\nchooser\nchoose msggreeting\nchoose msgnumber\ngrid\npng " + expanded.string() + "\nresign\n";
    std::string output = OrvexTest::runProgram(m_home.path(), ORVEX_MESSAGES_PROGRAM, { "--conversation" }, commands);
    ASSERT_NE(output.find("exit=0"), std::string::npos) << output;

    std::vector<std::string> seen;
    std::vector<std::vector<std::string>> offered;
    for (const auto& line : OrvexTest::jsonLines(output)) {
        if (auto* names = line->get("chooser").as<Array>()) {
            offered.emplace_back();
            for (const auto& name : *names)
                offered.back().push_back(name.string().utf8());
            continue;
        }
        if (auto* names = line->get("grid").as<Array>()) {
            std::string grid = "grid";
            for (const auto& name : *names)
                grid += " " + name.string().utf8();
            seen.push_back(grid);
        } else if (!line->get("presentationStyle").isNil()) {
            seen.push_back("style " + line->get("presentationStyle").string().utf8());
        } else if (!line->get("error").isNil()) {
            seen.push_back("error " + line->get("error").string().utf8());
        } else {
            seen.push_back(line->get("insert").string().utf8() + " " + line->get("text").description().utf8());
        }
    }
    EXPECT_EQ(seen, (std::vector<std::string> {
        "grid Add Favorite",
        "style expanded",
        "error the chooser does not offer that action",
        "grid Send a Greeting Add Favorite",
        "style compact",
        "text hello from the catalogue",
        "style expanded",
        "error the chooser does not offer that action",
        "grid Send a Greeting msgnumber Add Favorite",
    })) << output;
    ASSERT_EQ(offered.size(), 2u) << output;
    auto offers = [](const std::vector<std::string>& names, const char* name) { return std::find(names.begin(), names.end(), name) != names.end(); };
    EXPECT_TRUE(offers(offered[0], "Send a Greeting")) << output;
    EXPECT_TRUE(offers(offered[0], "msgnumber")) << output;
    EXPECT_FALSE(offers(offered[0], "Not for Conversations")) << output;
    EXPECT_FALSE(offers(offered[1], "Send a Greeting")) << "already in the grid\n" << output;
    EXPECT_TRUE(offers(offered[1], "msgnumber")) << output;

    auto pixels = [](const fs::path& file) {
        std::ifstream stream(file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
        RefPtr<Image> image = ImageCodec::decode(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        return image ? std::make_pair(image->pixelWidth(), image->pixelHeight()) : std::make_pair(0, 0);
    };
    EXPECT_EQ(pixels(compact), std::make_pair(750, 520)) << "compact: 375 by 260 points at scale 2";
    EXPECT_EQ(pixels(expanded), std::make_pair(750, 1240)) << "expanded: 375 by 620 points";
}
