#include "ExtensionProcess.h"
#include "runtime/Dictionary.h"
#include "serialization/JSONReader.h"
#include "support/TestSupport.h"
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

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

// A file of the data root that a run names stays on the machine, and the folder of the attachments keeps
// nothing once they were inserted.
TEST_F(MessagesExtension, FilesOfTheDataRootAreNotAttached)
{
    fs::path secret = m_home.path() / "Preferences" / "secret.txt";
    fs::create_directories(secret.parent_path());
    std::ofstream(secret) << "the secret";
    std::string output;
    auto lines = run({ "--run", "msgfile", "--expanded", "--arg", "path=" + secret.string() }, &output);
    EXPECT_EQ(described(lines), std::vector<std::string> { "style compact" }) << output;
    EXPECT_EQ(output.find("the secret"), std::string::npos) << output;
    EXPECT_NE(output.find("is not inserted"), std::string::npos) << output;
    fs::path temp = m_home.path() / "Applications" / "orvex-messages" / "Documents" / "Temp" / "iMessage";
    EXPECT_TRUE(fs::is_directory(temp)) << output;
    EXPECT_TRUE(fs::is_empty(temp)) << output;
}

// On request the insertions go to the clipboard too.
TEST_F(MessagesExtension, InsertionsGoToTheClipboardOnRequest)
{
    run({ "--run", "msgnumber", "--expanded", "--copy" });
    EXPECT_TRUE(fs::exists(m_home.path() / "Pasteboard"));
}
