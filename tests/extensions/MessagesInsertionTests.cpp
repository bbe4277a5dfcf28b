#include "chat/KPChatConversation.h"
#include "chat/KPChatMessage.h"
#include "runtime/Color.h"
#include "messages/MessagesViewController.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include "utilities/KPGroup.h"
#include "utilities/KPImageValueHolder.h"
#include "utilities/KPLocation.h"
#include "utilities/UIImageExtended.h"
#include <filesystem>
#include <gtest/gtest.h>

using namespace Orvex;
namespace fs = std::filesystem;

namespace {

// What the conversation got, a line an insertion: "text <text>", "attachment <extension>" or "message <caption>".
std::vector<std::string> insertionsFor(const Value& value)
{
    std::vector<std::string> lines;
    auto controller = make<MessagesViewController>(
        [&](RefPtr<Dictionary> inserted) {
            String kind = inserted->get("insert").string();
            if (kind == "attachment")
                lines.push_back("attachment " + fs::path(inserted->get("name").string().utf8()).extension().string());
            else if (kind == "message")
                lines.push_back("message " + inserted->get("caption").string().utf8());
            else
                lines.push_back(kind.utf8() + " " + inserted->get("text").string().utf8());
        },
        [](int64_t) {});
    controller->insertMessageForValue(value, String());
    return lines;
}

RefPtr<KPImageValueHolder> picture()
{
    return KPImageValueHolder::holderWithImage(UIImageExtended::imageWithColor(*Color::create(0, 0, 1, 1), { 4, 4 }));
}

} // namespace

// Each kind of value becomes what a person would send: a list by its first element, a location as its
// description and a map link, pictures as attachments, a chat conversation by its best answer and a chat
// message as its picture, then its text. Attachments leave no file behind.
TEST(MessagesInsertion, EachKindOfValueIsInsertedAsThePersonWouldSendIt)
{
    OrvexTest::TemporaryDirectory home;
    OrvexTest::ScopedEnvironment root("ORVEX_HOME", home.path().string());
    String jpg = "attachment ." + picture()->imageFileExtension().utf8();

    auto conversation = make<KPChatConversation>();
    conversation->addMessage(KPChatMessage::messageWithMessage("the question"));
    conversation->addMessage(KPChatMessage::messageWithMessage("the answer", "assistant"));
    auto captioned = KPChatMessage::messageWithImage(picture());
    captioned->setMessage("the caption");

    struct Case {
        const char* name;
        Value value;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        { "a list", Value(Array::create({ Value("first"), Value("second"), Value("third") })), { "text first" } },
        { "a dictionary", Value(Dictionary::create({ { "b", Value("by its first value") }, { "a", Value("second") } })), { "text by its first value" } },
        { "a number", Value(int64_t(42)), { "text 42" } },
        { "a web link", Value(URL::create("https://example.com/page")), { "text https://example.com/page" } },
        { "a picture", Value(picture()), { jpg.utf8() } },
        { "an image", Value(UIImageExtended::imageWithColor(*Color::create(1, 0, 0, 1), { 2, 2 })), { "attachment .png" } },
        { "a chat conversation", Value(conversation), { "text the answer" } },
        { "a chat conversation without an answer", Value(make<KPChatConversation>()), {} },
        { "a chat message of a picture alone", Value(KPChatMessage::messageWithImage(picture())), { jpg.utf8() } },
        { "a chat message of a picture and text", Value(captioned), { jpg.utf8(), "text the caption" } },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(insertionsFor(testCase.value), testCase.lines);
    }

    auto place = KPLocation::locationWithLatitude(48.8566, 2.3522, Value(), 0);
    auto lines = insertionsFor(Value(place));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "text https://www.openstreetmap.org/maps/?q=48.856600,2.352200") << "six decimals";

    auto group = make<KPGroup>();
    group->setName("Errands");
    EXPECT_EQ(insertionsFor(Value(group)), std::vector<std::string> { "text " + group->longDescription().utf8() });

    fs::path temp(MessagesViewController::tempFolder().utf8());
    EXPECT_TRUE(fs::is_empty(temp)) << "no attachment file is left behind";
}
