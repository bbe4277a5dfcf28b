#include "ExtensionProcess.h"
#include "crypto/Base64.h"
#include "image/Bitmap.h"
#include "image/Image.h"
#include "image/ImageCodec.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "serialization/JSONReader.h"
#include "support/TestSupport.h"
#include <filesystem>
#include <gtest/gtest.h>

using namespace Orvex;
namespace fs = std::filesystem;

namespace {

class IntentsExtension : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::path actions = fs::path(ORVEX_TEST_FIXTURES) / "extensions" / "intents.actions";
        std::string output = OrvexTest::runProgram(m_home.path(), ORVEX_HOST_PROGRAM, { "import", actions.string() });
        ASSERT_NE(output.find("exit=0"), std::string::npos) << output;
    }

    // The answers to the intents, one a line, in order; fails the test when the count differs.
    std::vector<RefPtr<Dictionary>> answer(const std::vector<std::pair<std::string, std::string>>& intents)
    {
        std::string input;
        for (const auto& [link, name] : intents)
            input += "{\"actionURL\": \"" + link + "\", \"actionName\": \"" + name + "\"}\n";
        std::string output = OrvexTest::runProgram(m_home.path(), ORVEX_INTENTS_PROGRAM, {}, input);
        auto answers = OrvexTest::jsonLines(output);
        EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
        EXPECT_EQ(answers.size(), intents.size()) << output;
        return answers;
    }

    OrvexTest::TemporaryDirectory m_home;
};

String text(const Dictionary& dictionary, const char* key)
{
    return dictionary.get(key).string();
}

RefPtr<Dictionary> userInfo(const Dictionary& answer)
{
    auto* activity = answer.get("userActivity").as<Dictionary>();
    if (!activity)
        return nullptr;
    EXPECT_EQ(text(*activity, "activityType"), "com.61lanterns.Orvex.SiriShortcuts.Action");
    return RefPtr<Dictionary>(activity->get("userInfo").as<Dictionary>());
}

} // namespace

// Every intent gets exactly one answer, its own: those answered without a run stop the engine too, so
// that the next run's end is not answered twice, and intents that arrive while one runs wait their turn.
TEST_F(IntentsExtension, EachIntentIsAnsweredOnceWithItsRunsMessageAndContent)
{
    struct Case {
        std::string link;
        std::string name;
        int64_t code;
        const char* message;
        int64_t contentType;
        const char* content;
    };
    const std::vector<Case> cases = {
        { "orvex://siritext?who=World", "Greeting", 4, "Greeted World", 2, "Hello World" },
        { "orvex://nothing", "Nothing", 5, "Unable to find \"Nothing\" action", -1, nullptr },
        { "orvex://nobackground", "Plain", 5, "No Background or Siri Workflows for \"Plain\" action", -1, nullptr },
        { "orvex://siritext?who=Again", "Greeting", 4, "Greeted Again", 2, "Hello Again" },
        { "orvex://sirifail", "Failing", 5, nullptr, -1, nullptr },
        // By uid; no Siri Result: the output, a link with a scheme.
        { "orvex://E7E00000-0000-4000-8000-000000000003", "Mail Link", 4, nullptr, 4, "mailto:someone@example.com" },
        { "orvex://sirihtml", "Page", 4, nullptr, 3, "  <HTML><body>hi</body></HTML>" },
        { "orvex://siriword", "Word", 4, nullptr, 2, "hello" },
        { "orvex://siriflow", "Follow Up", 4, nullptr, -1, nullptr },
    };
    std::vector<std::pair<std::string, std::string>> intents;
    for (const auto& testCase : cases)
        intents.emplace_back(testCase.link, testCase.name);
    auto answers = answer(intents);
    ASSERT_EQ(answers.size(), cases.size());
    for (size_t index = 0; index < cases.size(); ++index) {
        const Case& expected = cases[index];
        SCOPED_TRACE(expected.link);
        ASSERT_TRUE(answers[index]);
        const Dictionary& answer = *answers[index];
        EXPECT_EQ(answer.get("code").longLongValue(), expected.code);
        if (expected.message)
            EXPECT_EQ(text(answer, "message"), expected.message);
        if (expected.code == 5) {
            EXPECT_EQ(text(answer, "actionName"), expected.name);
            EXPECT_TRUE(answer.get("userActivity").isNil());
            continue;
        }
        auto info = userInfo(answer);
        ASSERT_TRUE(info);
        if (expected.contentType < 0) {
            EXPECT_TRUE(info->get("content").isNil());
            EXPECT_TRUE(info->get("contentType").isNil());
        } else {
            EXPECT_EQ(info->get("contentType").longLongValue(), expected.contentType);
            EXPECT_EQ(text(*info, "content"), expected.content);
        }
        if (expected.link.find("siriflow") == std::string::npos)
            EXPECT_EQ(text(*info, "actionURL"), expected.link);
    }
}

// The link's query reaches the run as variables, but never the names the engine and its callers set, nor
// the keys of links: an intent answers no caller and picks no workflow.
TEST_F(IntentsExtension, QueryArgumentsCannotSetReservedRunVariables)
{
    auto answers
        = answer({ { "orvex://siriargs?who=Ann&noPerformEndedFeedback=NO&%24actionPerformType=1"
                     "&x-success=https%3A%2F%2Fevil.example%2F&orvex-workflow=E7E00000-0000-4000-8000-000000000510",
            "Arguments" } });
    ASSERT_EQ(answers.size(), 1u);
    auto info = userInfo(*answers[0]);
    ASSERT_TRUE(info);
    EXPECT_EQ(text(*info, "content"), "Ann|YES|4||");
}

// The follow-up link keeps the intent's query and names the workflow last; the Siri Result's arguments
// add only what a link from outside may set and does not replace a key of the link.
TEST_F(IntentsExtension, TheFollowUpLinkNamesTheWorkflowAndKeepsTheLinksOwnKeys)
{
    auto answers = answer({ { "orvex://siriflow?town=Rome&x-source=Caller", "Follow Up" } });
    ASSERT_EQ(answers.size(), 1u);
    auto info = userInfo(*answers[0]);
    ASSERT_TRUE(info);
    EXPECT_EQ(text(*info, "actionURL"), "orvex://siriflow?town=Rome&x-source=Caller&city=Rome&orvex-workflow=E7E00000-0000-4000-8000-000000000510");
}

// A glance answers as its tile at the size the Siri Result asked for, 100 points a cell at the main
// screen's scale; without a Siri Result the glance comes before the output.
TEST_F(IntentsExtension, GlancesAnswerAsTilesOfTheirSize)
{
    auto answers = answer({ { "orvex://siriglance", "Glance" }, { "orvex://siriwide", "Wide Glance" }, { "orvex://siriauto", "Glance or Output" } });
    ASSERT_EQ(answers.size(), 3u);
    const std::pair<int, int> sizes[] = { { 400, 400 }, { 600, 200 }, { 400, 400 } };
    for (size_t index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        auto info = userInfo(*answers[index]);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->get("contentType").longLongValue(), 0);
        auto bytes = Base64::decode(std::string_view(text(*info, "content").utf8()));
        ASSERT_TRUE(bytes);
        EXPECT_EQ(ImageCodec::formatOf(*bytes), ImageFormat::PNG);
        auto tile = ImageCodec::decode(*bytes);
        ASSERT_TRUE(tile);
        EXPECT_EQ(tile->pixelWidth(), sizes[index].first);
        EXPECT_EQ(tile->pixelHeight(), sizes[index].second);
        // The tile shows the glance: its green background, with the text's white ink at the top left.
        PixelRGBA middle = tile->bitmap().pixel(tile->pixelWidth() / 2, tile->pixelHeight() / 2);
        EXPECT_TRUE(middle.green > 150 && middle.red < 60 && middle.blue < 60)
            << int(middle.red) << "," << int(middle.green) << "," << int(middle.blue);
        int white = 0;
        for (int y = 8; y < 40; ++y) {
            for (int x = 8; x < 40; ++x) {
                PixelRGBA pixel = tile->bitmap().pixel(x, y);
                white += pixel.red > 200 && pixel.green > 200 && pixel.blue > 200;
            }
        }
        EXPECT_GT(white, 20) << "the glance's text";
    }
}
