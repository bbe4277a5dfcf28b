#include "ExtensionProcess.h"
#include "crypto/Base64.h"
#include "defaults/UserDefaults.h"
#include "engine/KPInUseRegistry.h"
#include "fs/Paths.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "support/LoopbackHTTPServer.h"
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
#include <algorithm>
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
            // Pins of equal weight come in no promised order, and a tap here runs one workflow, which
            // counts no use: the pins are compared by name, the add tile stays last.
            std::vector<std::string> tiles;
            for (const auto& name : *names)
                tiles.push_back(name.string().utf8());
            bool addTileLast = !tiles.empty() && tiles.back() == "Add Favorite";
            std::sort(tiles.begin(), tiles.end() - (addTileLast ? 1 : 0));
            std::string grid = "grid";
            for (const auto& name : tiles)
                grid += " " + name;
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

// Each kind of value a run leaves reaches the conversation as a person would send it: a picture and a
// document as attachments, a place as its description and its map link, people as messages with their
// name, a feed item as its summary and link, an event and a reminder as their description, a chat
// conversation by its best answer and a chat message as its picture, then its text.
TEST_F(MessagesExtension, EachKindOfValueReachesTheConversation)
{
    fs::path actions = fs::path(ORVEX_TEST_FIXTURES) / "extensions" / "inserts.actions";
    std::string imported = OrvexTest::runProgram(m_home.path(), ORVEX_HOST_PROGRAM, { "import", actions.string() });
    ASSERT_NE(imported.find("exit=0"), std::string::npos) << imported;
    {
        OrvexTest::ScopedEnvironment root("ORVEX_HOME", m_home.path().string());
        // As the person who granted what the actions use and answered their launch question.
        auto store = KPActionDataSource::dataSource();
        store->loadActionIndex(false);
        for (const char* identifier : { "inspicture", "insplace", "insdocument", "inscontact", "inspeople", "insfeed", "insevent",
                 "insreminder", "insconversation", "insmessage" }) {
            RefPtr<KPActionBase> found = store->actionByShortUID(identifier);
            ASSERT_TRUE(found) << identifier;
            store->updateActionWithUID(found->uid(), [](KPAction& action) {
                action.setAccessGranted(KPAction::accessAll());
                action.setPromptToLaunch(false);
            });
        }
        // Where the extension's device is: a recorded track for its location service.
        fs::path track = m_home.path() / "track.gpx";
        std::ofstream(track) << "<?xml version=\"1.0\"?><gpx version=\"1.0\"><trk><trkseg>"
                                "<trkpt lat=\"48.8584\" lon=\"2.2945\"><time>2024-05-01T10:00:00Z</time></trkpt>"
                                "<trkpt lat=\"48.8584\" lon=\"2.2945\"><time>2024-05-01T10:00:01Z</time></trkpt>"
                                "<trkpt lat=\"48.8584\" lon=\"2.2945\"><time>2024-05-01T10:00:02Z</time></trkpt>"
                                "</trkseg></trk></gpx>";
        fs::path settings = m_home.path() / "Applications" / "orvex-messages" / "Preferences.sqlite";
        fs::create_directories(settings.parent_path());
        auto defaults = make<UserDefaults>("orvex-messages", String(settings.string()));
        ASSERT_TRUE(defaults->setObject(Value(String(track.string())), "locationReplayFile"));
    }
    fs::create_directories(m_home.path() / "Contacts");
    std::ofstream(m_home.path() / "Contacts" / "E7E00000-0000-4000-8000-00000000C0DE.vcf")
        << "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:E7E00000-0000-4000-8000-00000000C0DE\r\nFN:Grace Hopper\r\nN:Hopper;Grace;;;\r\nEND:VCARD\r\n";
    OrvexTest::LoopbackHTTPServer server;
    server.server().Get("/report.pdf", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("%PDF-1.4\n", "application/pdf");
    });
    server.server().Get("/feed.xml", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>News</title><item><title>Post</title>"
                             "<link>https://example.com/post</link><description>&lt;p&gt;Fresh &lt;b&gt;news&lt;/b&gt;&lt;/p&gt;</description>"
                             "</item></channel></rss>",
            "application/rss+xml");
    });
    server.start();

    // Each line the conversation gets, by its kind and what it must hold.
    struct Case {
        const char* action;
        std::vector<std::pair<std::string, std::string>> lines;
    };
    const std::vector<Case> cases = {
        { "inspicture", { { "attachment", ".jpg" } } },
        { "insplace", { { "text", "" }, { "text", "https://www.openstreetmap.org/maps/?q=48.858400,2.294500" } } },
        { "insdocument", { { "attachment", ".pdf" } } },
        { "inscontact", { { "message", "Ada Lovelace" } } },
        { "inspeople", { { "message", "Grace Hopper" } } },
        { "insfeed", { { "text", "Fresh news" }, { "text", "https://example.com/post" } } },
        { "insevent", { { "text", "Planning" } } },
        { "insreminder", { { "text", "Buy stamps" } } },
        { "insconversation", { { "text", "the answer" } } },
        { "insmessage", { { "attachment", ".jpg" }, { "text", "look at this" } } },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.action);
        std::string output;
        auto lines = run({ "--run", testCase.action, "--expanded", "--arg", "server=" + server.base().utf8() }, &output);
        std::vector<RefPtr<Dictionary>> inserted;
        for (const auto& line : lines) {
            if (line && !line->get("insert").isNil())
                inserted.push_back(line);
        }
        ASSERT_EQ(inserted.size(), testCase.lines.size()) << output;
        for (size_t index = 0; index < inserted.size(); ++index) {
            const auto& [kind, held] = testCase.lines[index];
            const Dictionary& line = *inserted[index];
            EXPECT_EQ(line.get("insert").string().utf8(), kind) << output;
            if (kind == "attachment") {
                EXPECT_TRUE(line.get("name").string().endsWith(String(held))) << output;
                auto bytes = Base64::decode(std::string_view(line.get("base64").string().utf8()));
                ASSERT_TRUE(bytes && !bytes->empty()) << output;
                if (held == ".jpg")
                    EXPECT_TRUE(ImageCodec::decode(*bytes)) << "a picture";
                else
                    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "%PDF-1.4\n");
            } else {
                // A place's description is its name and address, which a bare fix may lack.
                std::string text = line.get(kind == "message" ? "caption" : "text").string().utf8();
                EXPECT_NE(text.find(held), std::string::npos) << text;
            }
        }
    }
    fs::path attachments = m_home.path() / "Applications" / "orvex-messages" / "Documents" / "Temp" / "iMessage";
    EXPECT_TRUE(fs::is_empty(attachments)) << "no attachment file is left behind";
}
