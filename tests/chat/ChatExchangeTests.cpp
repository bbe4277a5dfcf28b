/*
 * Follows a conversation through the forms in which it leaves the program and returns: the text
 * form, JSON, stored records and the pasteboard. One sample conversation feeds most tests, with
 * dates given in UTC while the fixture sets the zone to Berlin, so expected texts show local time,
 * one hour later in these winter dates. The text form carries contact, minute and text only;
 * identifiers, likes, variants and pictures need the record. The last test feeds hand-written
 * records to the reader and checks what it refuses, drops or corrects.
 */
#include "chat/KPChatConversation.h"
#include "image/Image.h"
#include "model/KPJSONSerializer.h"
#include "model/KPSerializer.h"
#include "runtime/Clock.h"
#include "runtime/Data.h"
#include "serialization/JSONReader.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include "ui/Pasteboard.h"
#include "utilities/KPImageValueHolder.h"
#include "utilities/UIImageExtended.h"
#include <gtest/gtest.h>

using namespace Orvex;
using namespace OrvexTest;

namespace {

// A fixed date replaces the one the message got when it was made, so the written forms can be
// compared letter for letter.
RefPtr<KPChatMessage> datedMessage(const char* text, const char* contact, Date date)
{
    auto message = KPChatMessage::messageWithMessage(String(text), String(contact));
    message->setDate(date);
    return message;
}

// The third of February, so that a day and a month read the wrong way round show.
RefPtr<KPChatConversation> sample()
{
    auto liked = datedMessage("Two lines\nof answer", "Bot", utc(2026, 2, 3, 14, 6));
    liked->setLiked(true);
    // An empty contact stands for the person and is written as "Me". The last message holds text
    // that resembles markers, once at the start of a line and once in the middle, and neither may
    // end the message. Its date, 12 November, would be just as valid with day and month swapped.
    return KPChatConversation::conversationWithMessages({ datedMessage("Hello?", "", utc(2026, 2, 3, 14, 5)), liked,
        datedMessage("----------------x is no marker\nnor  ---------------- this", "Ann", utc(2026, 11, 12, 9, 0)) });
}

// Only what the text form can carry; comparing whole messages would fail on identifiers and likes,
// which it doesn't hold.
struct Parsed {
    std::string contact;
    std::string text;
    // Seconds since the reference date, which don't depend on zone or locale.
    double date;
};

std::vector<Parsed> parsed(const std::vector<RefPtr<KPChatMessage>>& messages)
{
    std::vector<Parsed> list;
    for (const auto& message : messages)
        list.push_back({ message->contact().utf8(), message->message().utf8(), message->date().timeIntervalSinceReferenceDate() });
    return list;
}

void expectSame(const std::vector<Parsed>& actual, const std::vector<Parsed>& expected)
{
    // Stops this helper before it indexes past the shorter list, but not the test that called it.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t at = 0; at < actual.size(); ++at) {
        EXPECT_EQ(actual[at].contact, expected[at].contact) << at;
        EXPECT_EQ(actual[at].text, expected[at].text) << at;
        EXPECT_DOUBLE_EQ(actual[at].date, expected[at].date) << at;
    }
}

class ChatExchange : public ::testing::Test {
protected:
    // Must stay above the environment, which reads this path while it is being built. Members go
    // away in reverse order, so the environment ends before the folder does.
    TemporaryDirectory m_root;
    // A fixed zone makes the local times in the expected texts the same on each machine: 14:05 UTC
    // in February is 15:05 here.
    ScopedEnvironment m_environment { { { "ORVEX_HOME", m_root.path().c_str() }, { "TZ", "Europe/Berlin" }, { "LC_ALL", "en_US.UTF-8" } } };
};

} // namespace

TEST_F(ChatExchange, TheTextFormWrittenInOneLocaleReadsBackTheSameInAnother)
{
    auto conversation = sample();
    std::vector<Parsed> expected = parsed(conversation->messageList());
    const char* locales[] = { "en_US.UTF-8", "de_DE.UTF-8", "en_GB.UTF-8", "ja_JP.UTF-8", "ar_EG.UTF-8" };
    String first;
    for (const char* writer : locales) {
        m_environment.set("LC_ALL", writer);
        String text = conversation->asString();
        // The first writer sets the text that the other four must reproduce exactly.
        if (first.isNull())
            first = text;
        EXPECT_EQ(text, first) << "the form does not depend on the locale: " << writer;
        // Five writers and five readers give 25 pairs, including those where both use the same
        // locale.
        for (const char* reader : locales) {
            SCOPED_TRACE(std::string(writer) + " -> " + reader);
            m_environment.set("LC_ALL", reader);
            expectSame(parsed(KPChatConversation::parseMessages(text)), expected);
        }
    }
    // Dates are written to the minute, and the sample's fall on whole minutes, so nothing is lost
    // on the way back. 9:00 UTC in November becomes 10:00. A line break joins the messages, and
    // none follows the last marker.
    EXPECT_EQ(first, String("---------------- Me, 2026-02-03 15:05\nHello?\n----------------\n"
                            "---------------- Bot, 2026-02-03 15:06\nTwo lines\nof answer\n----------------\n"
                            "---------------- Ann, 2026-11-12 10:00\n----------------x is no marker\nnor  ---------------- this\n----------------"));
}

TEST_F(ChatExchange, TheTextFormReaderTakesWhatPeopleAndOtherProgramsWrite)
{
    // Read before any parsing, so it is a lower bound for messages that are dated at the moment
    // they are read.
    Date today = Clock::now();
    struct Case {
        const char* name;
        const char* text;
        // Contact and text of each message expected. "me" in a header counts as the person
        // whatever its case, and so gives an empty contact.
        std::vector<std::pair<std::string, std::string>> messages;
    } cases[] = {
        { "empty", "", {} },
        { "no marker", "just words\nmore words", {} },
        // Only a line that is the marker alone closes a message; a header inside one is text of it.
        { "a message left open is dropped", "---------------- Me, 2026-02-03 15:05\nhi\n---------------- Bot, 2026-02-03 15:06\nunfinished", {} },
        { "the closed ones stay", "---------------- Me, 2026-02-03 15:05\nhi\n----------------\n---------------- Bot, 2026-02-03 15:06\nunfinished", { { "", "hi" } } },
        { "text around the messages", "intro\n---------------- Bot, 2026-02-03 15:06\nA\n----------------\nbetween\n---------------- me, 2026-02-03 15:07\nB\n----------------\noutro", { { "Bot", "A" }, { "", "B" } } },
        { "CR LF and CR line ends", "---------------- Bot, 2026-02-03 15:06\r\nA\r\nB\r----------------", { { "Bot", "A\nB" } } },
        { "a header without a comma keeps no author", "---------------- whoever\nA\n----------------", { { "", "A" } } },
        { "an author with blanks", "----------------   Dr. Who  ,  2026-02-03 15:06 \nA\n----------------", { { "Dr. Who", "A" } } },
        { "an empty body", "---------------- Bot, 2026-02-03 15:06\n----------------", { { "Bot", "" } } },
    };
    // In the case left open, the second header comes before any closing marker, so it belongs to
    // the first message's text; that message never closes and nothing is returned. With a marker
    // after "hi" the first one is complete and stays, and only the second is lost.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto messages = KPChatConversation::parseMessages(String(c.text));
        ASSERT_EQ(messages.size(), c.messages.size());
        for (size_t at = 0; at < messages.size(); ++at) {
            EXPECT_EQ(messages[at]->contact().utf8(), c.messages[at].first);
            EXPECT_EQ(messages[at]->message().utf8(), c.messages[at].second);
        }
    }

    struct DateCase {
        const char* header;
        // No date means that the reader has to refuse the header and not guess one.
        std::optional<Date> date;
    } dates[] = {
        { "2026-02-03 15:05", utc(2026, 2, 3, 14, 5) },
        { " 2026-02-03 15:05:30 ", utc(2026, 2, 3, 14, 5, 30) },
        { "2/3/26, 3:05 PM", utc(2026, 2, 3, 14, 5) },
        { "nonsense", std::nullopt },
    };
    // "2/3/26" is read month first under the fixture's en_US locale, giving 3 February, the same
    // instant as the year-first form. The seconds and the surrounding blanks of the second case
    // are accepted although the writer produces neither.
    for (const auto& d : dates) {
        auto read = KPChatConversation::dateForTextFormHeader(d.header);
        ASSERT_EQ(read.has_value(), d.date.has_value()) << d.header;
        if (read)
            EXPECT_DOUBLE_EQ(read->timeIntervalSinceReferenceDate(), d.date->timeIntervalSinceReferenceDate()) << d.header;
    }
    // A time of day alone means today.
    auto timeOnly = KPChatConversation::dateForTextFormHeader("3:05 PM");
    ASSERT_TRUE(timeOnly);
    // The first 11 characters of the text form are the date and the blank after it, as in
    // "2026-02-03 ", so adding "15:05" gives today at that time in local terms.
    EXPECT_EQ(KPChatConversation::textFormDate(*timeOnly), KPChatConversation::textFormDate(today).substring(0, 11) + "15:05");
    // A header whose date cannot be read keeps the message, dated when it was read.
    auto undated = KPChatConversation::parseMessages("---------------- Bot, someday\nA\n----------------");
    ASSERT_EQ(undated.size(), 1u);
    EXPECT_GE(undated[0]->date().timeIntervalSinceReferenceDate(), today.timeIntervalSinceReferenceDate());

    // Reading adds to the conversation and answers what it added.
    auto conversation = KPChatConversation::conversationWithMessages({ KPChatMessage::messageWithMessage("first") });
    // Only the three new messages are returned, while the conversation holds them after the one it
    // had: 1 + 3 = 4.
    auto added = conversation->addMessagesFromString(sample()->asString());
    EXPECT_EQ(added.size(), 3u);
    EXPECT_EQ(conversation->count(), 4u);
}

TEST_F(ChatExchange, TheJSONFormListsEachMessageWithWhatItHas)
{
    String json = sample()->asJSON();
    EXPECT_TRUE(json.contains("\n")) << "pretty-printed";
    SerializationError error;
    Value graph = JSONReader::readText(json, &error);
    auto* root = graph.asDictionary();
    ASSERT_TRUE(root) << json.utf8();
    EXPECT_EQ(keysOf(*root), std::vector<String> { "messages" });
    auto* messages = root->get(Value("messages")).asArray();
    ASSERT_TRUE(messages);
    ASSERT_EQ(messages->count(), 3u);
    auto* mine = messages->at(0).asDictionary();
    auto* liked = messages->at(1).asDictionary();
    // The keys are expected in alphabetical order, and the comparison covers that order too.
    EXPECT_EQ(keysOf(*mine), (std::vector<String> { "date", "message" })) << "no contact for the person, no liked when not liked";
    // Day first and with seconds, unlike the year-first text form: 3 February, 14:05 UTC, in
    // Berlin time.
    EXPECT_EQ(mine->get(Value("date")), Value("03-02-2026 15:05:00"));
    EXPECT_EQ(keysOf(*liked), (std::vector<String> { "contact", "date", "liked", "message" }));
    EXPECT_EQ(liked->get(Value("liked")), Value(true));
    EXPECT_EQ(liked->get(Value("message")), Value("Two lines\nof answer"));
    // The error object is reused here; what counts is that a conversation with no messages still
    // gives a dictionary with the key in it.
    Value empty = JSONReader::readText(make<KPChatConversation>()->asJSON(), &error);
    ASSERT_TRUE(empty.asDictionary());
    auto* none = empty.asDictionary()->get(Value("messages")).asArray();
    ASSERT_TRUE(none) << "an empty list is still a list";
    EXPECT_TRUE(none->isEmpty());
}

TEST_F(ChatExchange, StoredRecordsKeepTheirKeysAndComeBackEqual)
{
    auto conversation = sample();
    // This is the conversation's own message and not a copy, so the changes below end up in the
    // record.
    auto variants = conversation->messageAtIndex(1);
    // Adds a second variant and makes it the current one, which is why the restored message reads
    // "Another answer".
    variants->addMessage("Another answer");
    variants->customData()->set(Value("model"), Value("small"));
    // The draft here and the unread mark on the next line are set only so that their absence after
    // restoring shows that they aren't stored.
    conversation->setDraftMessage("not stored");
    conversation->messageAtIndex(0)->setUnread(true);
    RefPtr<Image> picture = UIImageExtended::imageWithColor(*Color::create(0, 1, 0, 1), { 3, 3 });
    // Becomes message 3, the one whose record is examined for its picture.
    conversation->addMessage(KPChatMessage::messageWithImage(KPImageValueHolder::holderWithImage(picture)));

    Value record = KPSerializer().serialize(Value(conversation), Value());
    auto* stored = record.asDictionary();
    ASSERT_TRUE(stored);
    // The order of the keys is compared as well, so moving a field in the serializer fails here
    // even if the content is the same.
    EXPECT_EQ(keysOf(*stored), (std::vector<String> { "$class$", "uid", "customData", "messages" }));
    auto* messageRecords = stored->get(Value("messages")).asArray();
    ASSERT_TRUE(messageRecords);
    EXPECT_EQ(keysOf(*messageRecords->at(0).asDictionary()),
        (std::vector<String> { "$class$", "contact", "uid", "date", "liked", "draft", "typing", "temporary", "type", "customData", "message" }));
    // A message with variants stores the list and the current index in place of the single
    // `message` key that the plain one above has.
    EXPECT_EQ(keysOf(*messageRecords->at(1).asDictionary()),
        (std::vector<String> { "$class$", "contact", "uid", "date", "liked", "draft", "typing", "temporary", "type", "customData", "messageIndex", "messages" }));
    EXPECT_TRUE(messageRecords->at(3).asDictionary()->contains(Value("image")));
    // The same conversation with an option in the serializer's context: the picture moves into the
    // record itself as text, under another key, and the usual `image` key is left out.
    auto base64 = Dictionary::create({ { Value("storeTipBase64Images"), Value(true) } });
    Value compact = KPSerializer().serialize(Value(conversation), Value(base64));
    auto* pictureRecord = compact.asDictionary()->get(Value("messages")).asArray()->at(3).asDictionary();
    EXPECT_TRUE(pictureRecord->contains(Value("imageAsBase64EncodedString")));
    EXPECT_FALSE(pictureRecord->contains(Value("image")));

    Value restored = KPSerializer().deSerialize(record);
    auto* back = restored.as<KPChatConversation>();
    ASSERT_TRUE(back);
    // Holds although the draft and the unread mark differ by now, so equality doesn't look at
    // either of them.
    EXPECT_TRUE(back->isEqual(*conversation));
    EXPECT_TRUE(back->draftMessage().isEmpty());
    EXPECT_FALSE(back->messageAtIndex(0)->unread());
    EXPECT_EQ(back->messageAtIndex(1)->message(), String("Another answer"));
    EXPECT_EQ(back->messageAtIndex(1)->variantCount(), 2u);
    EXPECT_EQ(back->messageAtIndex(1)->customData()->get(Value("model")), Value("small"));
    EXPECT_TRUE(back->messageAtIndex(1)->liked());
    EXPECT_DOUBLE_EQ(back->messageAtIndex(2)->date().timeIntervalSinceReferenceDate(), utc(2026, 11, 12, 9, 0).timeIntervalSinceReferenceDate());
}

TEST_F(ChatExchange, CopyAndPasteCarryTheConversationWithPicturesAndTheTextForOtherPrograms)
{
    auto conversation = sample();
    // Wider than high, so the width of 5 checked after pasting can't come from a picture turned on
    // its side.
    RefPtr<Image> picture = UIImageExtended::imageWithColor(*Color::create(1, 0, 0, 1), { 5, 4 });
    conversation->addMessage(KPChatMessage::messageWithImage(KPImageValueHolder::holderWithImage(picture)));
    conversation->customData()->set(Value("limitProgress"), Value(0.5));
    KPChatConversation::copy(*conversation);

    auto pasteboard = Pasteboard::generalPasteboard();
    auto items = pasteboard->items();
    // The first item carries the record under the conversation's own type. Programs that don't
    // know that type can still read the plain text form.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_TRUE(items[0]->contains(Value(KPChatConversation::pasteboardType)));
    EXPECT_EQ(pasteboard->string(), conversation->asString());

    auto pasted = KPChatConversation::paste();
    ASSERT_TRUE(pasted);
    // The text form has no identifier, so an equal one proves that the record was read and not the
    // text. The like, the custom data and the picture below depend on the record in the same way.
    EXPECT_EQ(pasted->uid(), conversation->uid());
    ASSERT_EQ(pasted->count(), 4u);
    EXPECT_EQ(pasted->messageAtIndex(1)->message(), String("Two lines\nof answer"));
    EXPECT_TRUE(pasted->messageAtIndex(1)->liked());
    EXPECT_EQ(pasted->customData()->get(Value("limitProgress")), Value(0.5));
    ASSERT_TRUE(pasted->messageAtIndex(3)->image());
    EXPECT_EQ(pasted->messageAtIndex(3)->image()->image()->size().width, 5);

    // Text alone (another program's copy) gives its messages in a new conversation; other text nothing.
    pasteboard->setString(sample()->asString());
    auto fromText = KPChatConversation::paste();
    ASSERT_TRUE(fromText);
    EXPECT_EQ(fromText->count(), 3u);
    // Text brings no identity with it, so the conversation gets a new one and can't be confused
    // with the copied one.
    EXPECT_NE(fromText->uid(), conversation->uid());
    pasteboard->setString("no conversation here");
    // Text without a single complete message gives null and not an empty conversation.
    EXPECT_FALSE(KPChatConversation::paste());
}

TEST_F(ChatExchange, APastedRecordIsReadAsPlainDataOfConversationsAndMessagesOnly)
{
    // Calls the reader of copied records directly, so records can be tried that `copy` would not
    // write.
    auto read = [](const char* json) { return KPChatConversation::conversationFromCopiedRecord(*Data::create(std::string_view(json))); };
    struct Case {
        const char* name;
        const char* json;
        int messages; // -1: no conversation
    } cases[] = {
        { "another class", R"({"$class$": "KPAction", "uid": "x"})", -1 },
        { "no class", R"({"messages": []})", -1 },
        { "not JSON", "{", -1 },
        { "a list", "[]", -1 },
        { "messages of other classes are left out",
            R"({"$class$": "KPChatConversation", "messages": [{"$class$": "KPAction"}, {"$class$": "KPChatMessage", "message": "kept"}, 7]})", 1 },
        { "a picture named by a file identifier is not opened",
            R"({"$class$": "KPChatConversation", "messages": [{"$class$": "KPChatMessage", "message": "m", "image": {"$class$": "KPImageValueHolder", "valueIdentifier": "../../etc/passwd"}}]})", 1 },
    };
    // Refusal is for the outer value: not JSON, not a dictionary, or no conversation class. Faults
    // further in cost only the part concerned, so the list with a foreign class, a message and the
    // number 7 keeps its one message.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto conversation = read(c.json);
        if (c.messages < 0) {
            EXPECT_FALSE(conversation);
            continue;
        }
        ASSERT_TRUE(conversation);
        ASSERT_EQ(conversation->count(), size_t(c.messages));
        // In the case with the file identifier the message itself stays and only its picture is
        // missing; in the other it never had one.
        EXPECT_FALSE(conversation->messageAtIndex(0)->image());
    }

    // Identities must look like ours, an index stays in range, custom data with a class is dropped.
    auto odd = read(R"({"$class$": "KPChatConversation", "uid": "../x", "customData": {"$class$": "KPAction"},
        "messages": [{"$class$": "KPChatMessage", "uid": "1", "messages": ["a", 5, "b"], "messageIndex": 9, "type": 77,
                      "customData": {"k": [1, 2]}, "liked": true}]})");
    ASSERT_TRUE(odd);
    // The identifier given doesn't have the expected form, so the conversation gets another one
    // instead of being refused. The same goes for the message's "1" below.
    EXPECT_NE(odd->uid(), String("../x"));
    EXPECT_FALSE(odd->customData()->contains(Value("$class$")));
    auto message = odd->messageAtIndex(0);
    EXPECT_NE(message->uid(), String("1"));
    EXPECT_EQ(message->variantCount(), 2u) << "only texts are variants";
    // Dropping the number 5 leaves "a" and "b", so the index 9 is brought back to the last valid
    // one, 1, which is "b".
    EXPECT_EQ(message->message(), String("b"));
    // 77 is no known type, and the message comes out with this one instead of keeping the number.
    EXPECT_EQ(message->type(), int64_t(KPChatMessage::FunctionResult));
    EXPECT_TRUE(message->liked());
    // Custom data without a class entry is plain data and is kept, nested lists included.
    EXPECT_TRUE(message->customData()->get(Value("k")).asArray());
}
