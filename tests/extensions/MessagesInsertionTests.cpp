/*
 * Checks what MessagesViewController hands to a conversation for each kind of value, and what
 * becomes of the attachment files it makes on the way. The first three tests pass values through
 * insertionsFor, which builds a controller with a recording callback and turns each insertion into
 * a line of text to compare. The last test drives a controller through activation, clean-up and
 * resignation instead. Each test points ORVEX_HOME at its own temporary directory before it
 * touches a store or a controller, because the folders and stores used here are reached through
 * static calls.
 */
#include "chat/KPChatConversation.h"
#include "chat/KPChatMessage.h"
#include "runtime/Color.h"
#include "messages/MessagesViewController.h"
#include "model/KPActionDataSource.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "net/URLProtocol.h"
#include "services/KPLocalStorageDataSource.h"
#include "services/KPLocalStorageDataSourceURLProtocol.h"
#include "crypto/Base64.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include "utilities/KPContact.h"
#include "utilities/KPDataValueHolder.h"
#include "utilities/KPEventValueHolder.h"
#include "utilities/KPReminderValueHolder.h"
#include "calendar/CalendarEvent.h"
#include "calendar/CalendarReminder.h"
#include "calendar/EventStore.h"
#include "utilities/KPFeedItem.h"
#include "utilities/KPGroup.h"
#include "utilities/KPImageValueHolder.h"
#include "utilities/KPLocation.h"
#include "utilities/UIImageExtended.h"
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace Orvex;
namespace fs = std::filesystem;

namespace {

// What the conversation got, a line an insertion: "text <text>", "attachment <extension>" (with its
// bytes when asked for) or "message <caption>".
std::vector<std::string> insertionsFor(const Value& value, bool withBytes = false)
{
    std::vector<std::string> lines;
    // The callback writes into the local vector, which is returned as soon as
    // insertMessageForValue comes back, so the tests rely on insertions being made during that
    // call; a later one would not be counted. Requests to change the presentation style go to the
    // second callback and are ignored.
    auto controller = make<MessagesViewController>(
        [&](RefPtr<Dictionary> inserted) {
            String kind = inserted->get("insert").string();
            if (kind == "attachment") {
                // Only the extension goes into the line, with its leading dot, so a name such as
                // "x.png" gives "attachment .png" and the expectations do not depend on the rest
                // of the file name.
                std::string line = "attachment " + fs::path(inserted->get("name").string().utf8()).extension().string();
                if (withBytes) {
                    auto bytes = Base64::decode(std::string_view(inserted->get("base64").string().utf8()));
                    // A failed decode becomes visible text instead of an empty result being
                    // dereferenced, so the comparison fails with a readable line.
                    line += " " + (bytes ? std::string(bytes->begin(), bytes->end()) : std::string("(undecodable)"));
                }
                lines.push_back(line);
            } else if (kind == "message")
                lines.push_back("message " + inserted->get("caption").string().utf8());
            else
                lines.push_back(kind.utf8() + " " + inserted->get("text").string().utf8());
        },
        [](int64_t) {});
    controller->insertMessageForValue(value);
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
    // Declared after the directory, so it is destroyed first and the variable's scope ends before
    // the directory it names goes away.
    OrvexTest::ScopedEnvironment root("ORVEX_HOME", home.path().string());
    // The extension is asked of the holder, so the expectation follows the format the holder
    // picks; the bare image below is expected as .png outright.
    String jpg = "attachment ." + picture()->imageFileExtension().utf8();

    auto conversation = make<KPChatConversation>();
    conversation->addMessage(KPChatMessage::messageWithMessage("the question"));
    conversation->addMessage(KPChatMessage::messageWithMessage("the answer", "assistant"));
    // One message carries both picture and text, so it must give two insertions, the picture
    // first.
    auto captioned = KPChatMessage::messageWithImage(picture());
    captioned->setMessage("the caption");

    struct Case {
        const char* name;
        Value value;
        std::vector<std::string> lines;
    };
    // The dictionary is written with "b" before "a" to tell its own order from a sorted one: by
    // sorted keys the result would be "text second". An empty list of lines means that nothing at
    // all may be inserted.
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
        // Whole vectors are compared, so an extra, missing or reordered insertion fails too.
        // EXPECT lets the remaining cases run, and the trace names the one that failed.
        EXPECT_EQ(insertionsFor(testCase.value), testCase.lines);
    }

    auto place = KPLocation::locationWithLatitude(48.8566, 2.3522, Value(), 0);
    auto lines = insertionsFor(Value(place));
    // Stops the test before lines[1] is read from a shorter vector.
    ASSERT_EQ(lines.size(), 2u);
    // 48.8566 has to be written as 48.856600 and 2.3522 as 2.352200.
    EXPECT_EQ(lines[1], "text https://www.openstreetmap.org/maps/?q=48.856600,2.352200") << "six decimals";

    auto group = make<KPGroup>();
    group->setName("Errands");
    // Compared with the group's own description, so its wording can change without touching this
    // test.
    EXPECT_EQ(insertionsFor(Value(group)), std::vector<std::string> { "text " + group->longDescription().utf8() });

    auto organisation = make<KPContact>();
    organisation->setOrganization("Acme Works");
    // A contact arrives as a "message" with a caption, not as "text", so the kind is checked along
    // with the name.
    EXPECT_EQ(insertionsFor(Value(organisation)), std::vector<std::string> { "message Acme Works" }) << "a contact without a name by its organisation";
    auto feed = make<KPFeedItem>();
    feed->setSummary("<p>Fresh <b>news</b></p>");
    feed->setLink("https://example.com/post");
    EXPECT_EQ(insertionsFor(Value(feed)), (std::vector<std::string> { "text Fresh news", "text https://example.com/post" }));
    // The holder gets a type identifier and no file name, yet a .pdf attachment is expected.
    // Asking for the bytes also shows that the content survives the Base64 step unchanged.
    auto document = KPDataValueHolder::holderWithData(Value(Data::create(std::string_view("%PDF-1.4"))), "com.adobe.pdf");
    EXPECT_EQ(insertionsFor(Value(document), true), std::vector<std::string> { "attachment .pdf %PDF-1.4" });

    fs::path temp(MessagesViewController::tempFolder().utf8());
    // is_empty throws for a path that does not exist, so the folder itself must still be there,
    // with nothing in it.
    EXPECT_TRUE(fs::is_empty(temp)) << "no attachment file is left behind";
}

// Events and reminders, and holders that name them by identifier, are inserted as their detailed
// description; a holder whose item the store no longer knows inserts nothing.
TEST(MessagesInsertion, EventsAndRemindersAreInsertedAsTheirDescription)
{
    OrvexTest::TemporaryDirectory home;
    OrvexTest::ScopedEnvironment root("ORVEX_HOME", home.path().string());
    auto store = EventStore::shared();
    RefPtr<CalendarEvent> meeting = store->newEvent();
    meeting->setTitle("Planning");
    meeting->setLocation("Room 4");
    meeting->setNotes("Bring the figures");
    // Both items have to be saved before the cases run, since the holders below carry only an
    // identifier and their items are looked up by it.
    ASSERT_TRUE(store->save(*meeting));
    RefPtr<CalendarReminder> errand = store->newReminder();
    errand->setTitle("Buy stamps");
    ASSERT_TRUE(store->save(*errand));
    String eventText = KPEventValueHolder::detailedDescription(meeting.get());
    String reminderText = KPReminderValueHolder::detailedDescription(errand.get());
    // The expected texts come from the value holders themselves, so a description lacking its
    // details would still match itself; these two checks pin down some real content first.
    ASSERT_NE(eventText.utf8().find("Location: Room 4"), std::string::npos) << eventText.utf8();
    ASSERT_NE(reminderText.utf8().find("Buy stamps"), std::string::npos) << reminderText.utf8();

    struct Case {
        const char* name;
        Value value;
        std::vector<std::string> lines;
    };
    // An item and a holder naming it must give the same line. The last identifier belongs to
    // neither saved item.
    const std::vector<Case> cases = {
        { "an event", Value(meeting), { "text " + eventText.utf8() } },
        { "an event holder", Value(KPValueHolder::holderWithId<KPEventValueHolder>(Value(meeting->calendarItemIdentifier()))), { "text " + eventText.utf8() } },
        { "a reminder", Value(errand), { "text " + reminderText.utf8() } },
        { "a reminder holder", Value(KPValueHolder::holderWithId<KPReminderValueHolder>(Value(errand->calendarItemIdentifier()))), { "text " + reminderText.utf8() } },
        { "a holder of no event", Value(KPValueHolder::holderWithId<KPEventValueHolder>(Value("E7E00000-0000-4000-8000-00000000DEAD"))), {} },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(insertionsFor(testCase.value), testCase.lines);
    }
}

// A link into local storage attaches the stored file it names, read through the link; a name that would
// leave the folder attaches nothing.
TEST(MessagesInsertion, LocalStorageLinksAttachTheFilesTheyName)
{
    OrvexTest::TemporaryDirectory home;
    OrvexTest::ScopedEnvironment root("ORVEX_HOME", home.path().string());
    // Registered before the first link is read, so that loading an lfile: URL finds its handler.
    URLProtocol::registerClass<KPLocalStorageDataSourceURLProtocol>();
    ASSERT_FALSE(KPLocalStorageDataSource::localStorageDataSource()->addFile("Notes Today.txt", *Data::create(std::string_view("stored notes"))).isNull());
    fs::path folder(KPLocalStorageDataSource::localStorageFolder().utf8());
    // This file really exists next to the storage folder, so the links that climb out find nothing
    // because they are refused, not because the target is missing. The temporary stream closes at
    // the end of the statement, which puts the text on disk before the links are tried.
    std::ofstream(folder.parent_path() / "beside.txt") << "not stored";

    struct Case {
        const char* link;
        std::vector<std::string> lines;
    };
    // The scheme may be in either case and the slash after it may be left out. %20 stands for the
    // space in the stored name, and %2F for a slash, so "..%2Fbeside.txt" decodes to
    // "../beside.txt" and must fail like the plain form.
    const Case cases[] = {
        { "lfile:/Notes%20Today.txt", { "attachment .txt stored notes" } },
        { "LFILE:Notes%20Today.txt", { "attachment .txt stored notes" } },
        { "lfile:/Missing.txt", {} },
        { "lfile:/..%2Fbeside.txt", {} },
        { "lfile:/../beside.txt", {} },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.link);
        RefPtr<URL> link = URL::create(testCase.link);
        // Without this, a link that did not parse could pass the cases that expect no insertion.
        ASSERT_TRUE(link);
        EXPECT_EQ(insertionsFor(Value(link), true), testCase.lines);
    }
    EXPECT_TRUE(fs::is_empty(fs::path(MessagesViewController::tempFolder().utf8()))) << "no attachment file is left behind";
}

// While the extension is active its attachments' folder is in use: the store's clean-up of the temporary
// files removes the rest of "Temp" and keeps that folder with what it holds.
TEST(MessagesInsertion, TheStoresCleanUpKeepsTheAttachmentsFolder)
{
    OrvexTest::TemporaryDirectory home;
    OrvexTest::ScopedEnvironment root("ORVEX_HOME", home.path().string());
    auto controller = make<MessagesViewController>([](RefPtr<Dictionary>) {}, [](int64_t) {});
    // Must come before the clean-up and be matched by willResignActive after it, as the folder
    // counts as in use only between the two.
    controller->didBecomeActive();
    fs::path attachment = fs::path(MessagesViewController::tempFolder().utf8()) / "being-inserted.png";
    std::ofstream(attachment) << "bytes";
    // A second file outside the attachments' folder proves that the clean-up ran; if it did
    // nothing, the attachment's survival would mean nothing.
    fs::path leftover = fs::path(KPActionDataSource::temporaryFolder(true).utf8()) / "leftover.txt";
    std::ofstream(leftover) << "old";
    ASSERT_TRUE(fs::exists(attachment));
    ASSERT_TRUE(fs::exists(leftover));

    KPActionDataSource::dataSource()->removeTemporaryFiles();
    // Resigning comes before the checks, so the attachment has to outlast both the clean-up and
    // the end of the active period.
    controller->willResignActive();
    EXPECT_FALSE(fs::exists(leftover)) << "the clean-up did not run";
    EXPECT_TRUE(fs::exists(attachment));
}
