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
#include <fstream>
#include <gtest/gtest.h>

using namespace Orvex;
namespace fs = std::filesystem;

namespace {

class ActionExtension : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::path actions = fs::path(ORVEX_TEST_FIXTURES) / "extensions" / "action.actions";
        std::string output = host({ "import", actions.string() });
        ASSERT_NE(output.find("exit=0"), std::string::npos) << output;
        // As the person who answered the launch question once: the chooser's runs start without it.
        for (const char* action : { "shout", "quiet", "failing", "pictures", "pages", "leak", "zipper", "pagedict" })
            host({ "run", action, "--yes" });
    }
    std::string host(const std::vector<std::string>& arguments)
    {
        return OrvexTest::runProgram(m_home.path(), ORVEX_HOST_PROGRAM, arguments);
    }
    std::string extension(const std::vector<std::string>& arguments)
    {
        return OrvexTest::runProgram(m_home.path(), ORVEX_ACTION_PROGRAM, arguments);
    }
    fs::path writePNG(const std::string& name)
    {
        RefPtr<Data> png = ImageCodec::encodePNG(*Image::create(Bitmap::create(4, 4), 1));
        fs::path path = m_home.path() / name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png->bytes()), static_cast<std::streamsize>(png->length()));
        return path;
    }
    static std::vector<RefPtr<Dictionary>> items(const std::string& output) { return OrvexTest::jsonLines(output); }

    OrvexTest::TemporaryDirectory m_home;
};

} // namespace

// Only the actions that take the items' types are offered: texts, images and a browser's page (which is
// offered as a link too).
TEST_F(ActionExtension, OffersTheActionsThatTakeTheItemsTypes)
{
    struct Case {
        std::vector<std::string> input;
        std::vector<const char*> offered;
        std::vector<const char*> notOffered;
    };
    const std::vector<Case> cases = {
        { { "--text", "hello" }, { "shout", "quiet", "failing" }, { "pictures", "pages" } },
        { { writePNG("a.png").string() }, { "pictures" }, { "shout", "pages" } },
        { { "--page", "https://example.com/" }, { "pages" }, { "shout", "pictures" } },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.input.front());
        auto arguments = testCase.input;
        arguments.insert(arguments.begin(), "--list");
        std::string output = extension(arguments);
        EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
        for (const char* action : testCase.offered)
            EXPECT_NE(output.find(std::string(action) + "  "), std::string::npos) << action << "\n" << output;
        for (const char* action : testCase.notOffered)
            EXPECT_EQ(output.find(std::string(action) + "  "), std::string::npos) << action << "\n" << output;
    }
    fs::path unknown = m_home.path() / "notes.unknownkind";
    std::ofstream(unknown) << "x";
    std::string none = extension({ "--list", unknown.string() });
    EXPECT_NE(none.find("There's no action suitable to handle 'dyn."), std::string::npos) << none;
    EXPECT_NE(none.find("exit=1"), std::string::npos) << none;
}

// The run's last value goes back as items of the first input type, on the standard output and the
// clipboard; a failed run or one that hands nothing back cancels the request.
TEST_F(ActionExtension, HandsTheRunsValueBackOrCancels)
{
    std::string output = extension({ "--choose", "shout", "--text", "hello" });
    EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
    auto returned = items(output);
    ASSERT_EQ(returned.size(), 1u) << output;
    EXPECT_EQ(returned[0]->get("type").string(), "public.utf8-plain-text");
    EXPECT_EQ(returned[0]->get("text").string(), "hello!");
    fs::path clipboard = m_home.path() / "Pasteboard";
    EXPECT_TRUE(fs::exists(clipboard)) << output;

    output = extension({ "--choose", "quiet", "--text", "hello" });
    EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
    EXPECT_TRUE(items(output).empty()) << output;
    // The log names the type of what goes back, never its content.
    EXPECT_EQ(output.find("secret"), std::string::npos) << output;

    output = extension({ "--choose", "failing", "--text", "hello" });
    EXPECT_NE(output.find("exit=1"), std::string::npos) << output;
    EXPECT_TRUE(items(output).empty()) << output;

    output = extension({ "--choose", "pictures", "--text", "hello" });
    EXPECT_NE(output.find("is no action that takes these items"), std::string::npos) << output;

    // A page of the browser reaches an action that takes links as the page's link.
    output = extension({ "--choose", "pages", "--page", "https://example.com/a" });
    returned = items(output);
    ASSERT_EQ(returned.size(), 1u) << output;
    EXPECT_EQ(returned[0]->get("type").string(), "com.apple.property-list");
    EXPECT_EQ(returned[0]->get("text").string().utf8().find("page https://example.com/a"), 0u) << output;

    // A dictionary handed back to the page is the argument of the page's finalising script.
    output = extension({ "--choose", "pagedict", "--page", "https://example.com/a" });
    returned = items(output);
    ASSERT_EQ(returned.size(), 1u) << output;
    EXPECT_EQ(returned[0]->get("type").string(), "com.apple.property-list");
    auto* script = returned[0]->get("json").as<Dictionary>();
    ASSERT_TRUE(script) << output;
    EXPECT_EQ(script->count(), 1u) << output;
    auto* argument = script->get("NSExtensionJavaScriptFinalizeArgumentKey").as<Dictionary>();
    ASSERT_TRUE(argument) << output;
    EXPECT_EQ(argument->get("title").string(), "seen https://example.com/a") << output;
}

// Two images reach the run together, with every input type.
TEST_F(ActionExtension, SeveralItemsReachTheRunTogether)
{
    std::string output = extension({ "--choose", "pictures", writePNG("a.png").string(), writePNG("b.png").string() });
    EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
    auto returned = items(output);
    ASSERT_EQ(returned.size(), 1u) << output;
    // "input_utis": the types of both images, each registered by its own attachment.
    std::string types = returned[0]->get("text").string().utf8();
    size_t count = 0;
    for (size_t at = types.find("public.png"); at != std::string::npos; at = types.find("public.png", at + 1))
        ++count;
    EXPECT_EQ(count, 2u) << types;
}

// A file of the data root that the run names is not handed to the other program: only the run's own
// files and the ones the person gave leave through the extension. A file the run made in its own
// temporary folder goes back as its bytes, read before the engine removes the folder.
TEST_F(ActionExtension, OnlyTheRunsOwnFilesAreHandedOn)
{
    fs::path secret = m_home.path() / "Preferences" / "secret.txt";
    fs::create_directories(secret.parent_path());
    std::ofstream(secret) << "the secret";
    std::string output = extension({ "--choose", "leak", "--text", secret.string() });
    EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
    EXPECT_TRUE(items(output).empty()) << output;
    EXPECT_NE(output.find("is not handed on"), std::string::npos) << output;
    EXPECT_EQ(output.find("the secret"), std::string::npos) << output;

    output = extension({ "--choose", "zipper", "--text", "zipped words" });
    EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
    auto returned = items(output);
    ASSERT_EQ(returned.size(), 1u) << output;
    auto bytes = Base64::decode(std::string_view(returned[0]->get("base64").string().utf8()));
    ASSERT_TRUE(bytes) << output;
    EXPECT_EQ(std::string(bytes->begin(), bytes->begin() + std::min<size_t>(bytes->size(), 4)), std::string("PK\x03\x04", 4)) << "a ZIP archive";
    fs::path temp = m_home.path() / "Applications" / "orvex-action" / "Documents" / "Temp";
    EXPECT_TRUE(!fs::exists(temp) || fs::is_empty(temp)) << "the run's folder is gone";
}

// A link the run opens is handed over at once; where the host application cannot start (no `orvex`
// beside the extension), the desktop's opener takes it.
TEST_F(ActionExtension, LinksReachTheDesktopWhenTheHostApplicationCannotStart)
{
    fs::path alone = m_home.path() / "alone";
    fs::create_directories(alone);
    fs::copy_file(ORVEX_ACTION_PROGRAM, alone / "orvex-action");
    fs::path bin = m_home.path() / "bin";
    fs::create_directories(bin);
    fs::path opened = m_home.path() / "opened.txt";
    {
        std::ofstream opener(bin / "xdg-open");
        opener << "#!/bin/sh\necho \"$1\" >> " << OrvexTest::shellQuoted(opened.string()) << "\n";
    }
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    auto withOpener = [&](const std::string& program, const std::vector<std::string>& arguments) {
        std::string command = "cd " + OrvexTest::shellQuoted(m_home.path().string()) + " && env -u DISPLAY -u WAYLAND_DISPLAY PATH="
            + OrvexTest::shellQuoted(bin.string()) + ":\"$PATH\" ORVEX_HOME=" + OrvexTest::shellQuoted(m_home.path().string()) + " "
            + OrvexTest::shellQuoted(program);
        for (const auto& argument : arguments)
            command += " " + OrvexTest::shellQuoted(argument);
        return OrvexTest::commandOutput(command + " < /dev/null 2>&1; echo exit=$?");
    };
    // As the person who answered the launch question once.
    withOpener(ORVEX_HOST_PROGRAM, { "run", "opener", "--yes" });
    fs::remove(opened);
    std::string output = withOpener((alone / "orvex-action").string(), { "--choose", "opener", "--text", "hello" });
    EXPECT_NE(output.find("Unable to hand the link to the host application"), std::string::npos) << output;
    EXPECT_TRUE(OrvexTest::waitUntil([&] { return OrvexTest::readFile(opened).find("https://example.com/opened") != std::string::npos; }))
        << output;
}

// A catalogue action that takes the items is offered after the store's; chosen, it is launched without
// being installed, or installed (a copy in the store) without being launched.
TEST_F(ActionExtension, CatalogueActionsAreLaunchedOrInstalled)
{
    std::string listed = extension({ "--list", "--text", "hello" });
    EXPECT_NE(listed.find("Show Shared Text  (catalogue)"), std::string::npos) << listed;
    EXPECT_EQ(host({ "list" }).find("Show Shared Text"), std::string::npos);

    std::string launched = extension({ "--choose", "sharetext", "--text", "hello" });
    EXPECT_NE(launched.find("\"text\":\"hello\""), std::string::npos) << launched;
    EXPECT_EQ(host({ "list" }).find("Show Shared Text"), std::string::npos) << "launching does not install";

    std::string installed = extension({ "--choose", "sharetext", "--install", "--no-launch", "--text", "hello" });
    EXPECT_NE(installed.find("exit=0"), std::string::npos) << installed;
    EXPECT_EQ(installed.find("\"text\":\"hello\""), std::string::npos) << "installed, not run: " << installed;
    EXPECT_NE(host({ "list" }).find("Show Shared Text"), std::string::npos);
}

// An action that was never set up runs its initialisation tasks before its run, whether or not it is
// installed by the request: the run sees what they set.
TEST_F(ActionExtension, AnActionNotSetUpIsInitialisedBeforeItRuns)
{
    // Run once at the terminal, which asks the launch question but sets nothing up.
    std::string first = host({ "run", "setup", "--yes", "--input", "hello" });
    EXPECT_EQ(first.find("set up"), std::string::npos) << first;
    std::string output = extension({ "--choose", "setup", "--text", "hello" });
    EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
    auto returned = items(output);
    ASSERT_EQ(returned.size(), 1u) << output;
    EXPECT_EQ(returned[0]->get("text").string(), "set up: hello");
}
