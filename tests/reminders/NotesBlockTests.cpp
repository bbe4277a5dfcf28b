/*
 * Checks how a reminder's extra properties live inside its notes: the person's text first, then
 * the marker ////, then one JSON object. The tests put notes into the store or save a reminder
 * through the data source, read it back with reread, and compare two views of it: the wrapper,
 * which gives the text and the properties apart, and the raw string of the item beneath. An action
 * found in the notes may come from another device, so it has to ask before it runs unless this
 * machine's signature fits.
 */
#include "RemindersTestSupport.h"

#include "calendar/CalendarReminder.h"
#include "engine/KPLocalActionContext.h"
#include "model/KPAction.h"
#include "model/KPActionIcon.h"
#include "reminders/KPReminderImpl.h"
#include "reminders/KPReminderNotesBlock.h"
#include "reminders/KPRemindersConstants.h"
#include "runtime/Array.h"
#include "runtime/Clock.h"
#include "runtime/Dictionary.h"
#include "utilities/KPLocation.h"
#include "utilities/KPReminderValueHolder.h"

using namespace Orvex;
using namespace OrvexTest;
using namespace RemindersTest;

namespace {

class NotesBlockTest : public RemindersTest::RemindersTest {
protected:
    void SetUp() override { m_list = makeList("Chores"); }

    // A saved reminder whose notes are exactly the text, read back by a fresh wrapper.
    RefPtr<KPReminder> withRawNotes(const String& notes)
    {
        auto reminder = addReminder(m_list, "Raw");
        // Set on the item beneath the wrapper, so the marker and whatever follows it reach the
        // store as given and are not taken for the person's text.
        static_cast<KPReminderImpl&>(*reminder).reminder().setNotes(notes);
        // EXPECT and not ASSERT, because a failing ASSERT returns without a value and so does not
        // compile in a function that returns one.
        EXPECT_TRUE(dataSource()->saveReminder(*reminder, nullptr));
        return reread(*reminder);
    }
    // The whole stored string, marker and block included, where the wrapper's notes() gives the
    // person's part alone. The cast holds only for reminders that are a KPReminderImpl.
    static String rawNotes(const KPReminder& reminder) { return static_cast<const KPReminderImpl&>(reminder).reminder().notes(); }

    static RefPtr<KPAction> action(const char* uid, const char* name)
    {
        auto action = make<KPAction>();
        action->initWithUid(uid, name, nullptr, -1);
        // One grant, so that a test can tell a trusted action from an imported one: the first
        // comes back with a count of 1, the second with no grants at all.
        action->setAccessGranted(Array::create({ Value(4) }));
        return action;
    }

    RefPtr<KPCalendar> m_list;
};

// The raw notes are compared right after the change, with no save between, so the setters
// themselves have to rewrite the block. Properties at their default are left out: clearing the
// flag in ////{"flagged":true} leaves neither text nor block, and the notes become null rather
// than empty. Tags are written in sorted order, so "b", "a" gives ["a","b"].
TEST_F(NotesBlockTest, TheBlockIsWrittenOnlyWhenNeeded)
{
    struct Case {
        const char* notes;
        std::function<void(KPReminder&)> change;
        const char* expected; // null: no notes at all
    };
    for (const auto& test : std::vector<Case> {
             { "Take the bins out", [](KPReminder& r) { r.setFlagged(true); }, "Take the bins out////{\"flagged\":true}" },
             { "////{\"flagged\":true}", [](KPReminder& r) { r.setFlagged(false); }, nullptr },
             { "", [](KPReminder& r) { r.setRelativeDueDate(-2); }, "////{\"relativeDueDate\":-2}" },
             { "", [](KPReminder& r) { r.setTags({ "b", "a" }); }, "////{\"tags\":[\"a\",\"b\"]}" },
             { "Keep", [](KPReminder& r) { r.setCustomData(Dictionary::create({ { "k", 1 } })); }, "Keep////{\"customData\":{\"k\":1}}" },
         }) {
        auto reminder = withRawNotes(test.notes);
        test.change(*reminder);
        String notes = rawNotes(*reminder);
        if (test.expected)
            EXPECT_EQ(notes, test.expected) << test.notes;
        else
            EXPECT_TRUE(notes.isNull()) << test.notes << " gave " << notes.utf8();
    }
    // Notes that hold a block alone count as no notes, though the stored string is not empty.
    auto onlyBlock = withRawNotes("////{\"flagged\":true}");
    EXPECT_TRUE(onlyBlock->flagged());
    EXPECT_TRUE(onlyBlock->notes().isEmpty());
    EXPECT_FALSE(onlyBlock->hasNotes());
}

// Text of the person's that holds the marker is theirs, whole, through every rewrite.
TEST_F(NotesBlockTest, TheMarkerInsideThePersonsTextIsNotABlock)
{
    // A block has to be a JSON object that runs to the very end of the notes. These texts break
    // that in turn: no JSON after the marker, an object that does not parse, more text after the
    // object, and an array in place of an object.
    for (const char* text : { "paths like a////b stay", "see ////{ not json", "////{\"flagged\":true} and more", "x////[1]" }) {
        auto reminder = withRawNotes(text);
        EXPECT_EQ(reminder->notes(), text);
        EXPECT_FALSE(reminder->flagged()) << text;
        // Now a real block follows a text that has a marker already: x////[1] becomes
        // x////[1]////{"flagged":true}, and the reader has to split at the second marker.
        reminder->setFlagged(true);
        ASSERT_TRUE(dataSource()->saveReminder(*reminder, nullptr));
        auto again = reread(*reminder);
        EXPECT_EQ(again->notes(), text);
        EXPECT_TRUE(again->flagged()) << text;
    }
}

TEST_F(NotesBlockTest, ActionsFromNotesAreImportedUnlessThisMachineSignedThem)
{
    auto mine = addReminder(m_list, "Mine", [](KPReminder& r) { r.setAction(action("reminder:2E8B8B4C-79F0-4E11-8C3B-5B8D4E2A9F01", "Mine")); });
    auto read = reread(*mine);
    ASSERT_TRUE(read->action());
    // The signature fits, so the action comes back as it was set: no question before launch, and
    // its grant kept.
    EXPECT_FALSE(read->action()->promptToLaunch());
    ASSERT_TRUE(read->action()->accessGranted());
    EXPECT_EQ(read->action()->accessGranted()->count(), 1u);

    // The same block with the action changed by someone else (under a uid of its own, as the cache
    // keeps one reminder a uid): the signature no longer fits.
    String notes = rawNotes(*read).replaceAll("2E8B8B4C-79F0-4E11-8C3B-5B8D4E2A9F01", "2E8B8B4C-79F0-4E11-8C3B-5B8D4E2A9F02");
    String tampered = notes.replaceAll("\"name\":\"Mine\"", "\"name\":\"Theirs\"");
    // Guards the replacement above: if the block spelled the name differently, nothing would be
    // replaced and the first case would not test a changed name.
    ASSERT_NE(tampered, notes);
    struct Case {
        const char* what;
        String notes;
        bool hasAction;
    };
    // The first two are proper KPAction records without a fitting signature, so the action is kept
    // but imported. The last two are no KPAction record, so the reminder has no action.
    for (const auto& test : std::vector<Case> {
             { "changed elsewhere", tampered, true },
             { "no signature", notes.replaceAll("2E8B8B4C-79F0-4E11-8C3B-5B8D4E2A9F02", "2E8B8B4C-79F0-4E11-8C3B-5B8D4E2A9F03").replaceAll("\"actionSignature\"", "\"otherKey\""), true },
             { "a record of another class", String("////{\"action\":{\"$class$\":\"KPActionFolder\",\"uid\":\"x\"}}"), false },
             { "not a record", String("////{\"action\":\"rm -rf\"}"), false },
         }) {
        auto reminder = withRawNotes(test.notes);
        RefPtr<KPAction> found = reminder->action();
        EXPECT_EQ(static_cast<bool>(found), test.hasAction) << test.what;
        if (!found)
            continue;
        EXPECT_TRUE(found->promptToLaunch()) << test.what << ": asks before it runs";
        EXPECT_FALSE(found->accessGranted()) << test.what;
        EXPECT_FALSE(found->initialized()) << test.what;
    }

    // A uid that could name files elsewhere becomes a reminder uid of its own.
    auto hostile = withRawNotes("////{\"action\":{\"$class$\":\"KPAction\",\"uid\":\"reminder:../../Actions\",\"name\":\"x\"},\"actionTimestamp\":1}");
    ASSERT_TRUE(hostile->action());
    // Only the uid is replaced, the action stays. The new uid keeps the "reminder:" prefix.
    EXPECT_NE(hostile->action()->uid(), "reminder:../../Actions");
    EXPECT_TRUE(hostile->action()->uid().startsWith("reminder:"));
}

// A version of the action written under a later clock (this machine's before it was set back, or
// another device's ahead) is newest only until the action changes here: what this process writes wins.
TEST_F(NotesBlockTest, AChangeOfTheActionHereWinsOverALaterClock)
{
    KPReminderNotesBlock::Written ahead;
    ahead.action = action("reminder:4A7D2C19-8E3B-4F6A-9D15-7C2E8B4F1A03", "Water");
    // An hour ahead, in seconds, so a plain "now" written by the edit below would lose to it.
    ahead.actionTimestamp = Clock::now().timeIntervalSince1970() + 3600;
    auto reminder = withRawNotes(KPReminderNotesBlock::compose(String(), ahead));
    ASSERT_TRUE(reminder->action());
    // Cloned under the same uid, so the edit is another version of this action and not a different
    // one.
    RefPtr<KPAction> edited = reminder->action()->cloneWithUID(reminder->action()->uid());
    edited->setName("Water twice");
    reminder->setAction(edited);
    ASSERT_TRUE(reminder->action());
    EXPECT_EQ(reminder->action()->name(), "Water twice");
    // Changes something other than the action, so the block is written again and has to carry the
    // edited action along.
    reminder->setFlagged(true);
    ASSERT_TRUE(dataSource()->saveReminder(*reminder, nullptr));
    auto written = KPReminderNotesBlock::read(rawNotes(*reminder));
    ASSERT_TRUE(written.action);
    EXPECT_EQ(written.action->name(), "Water twice") << "a later rewrite keeps the change";
    // The clock here is still an hour behind the stamp read, so the writer has to go past that
    // stamp: with now at T and the block at T + 3600, the new value must be above T + 3600.
    EXPECT_GT(written.actionTimestamp, ahead.actionTimestamp);
    auto read = reread(*reminder);
    ASSERT_TRUE(read->action());
    EXPECT_EQ(read->action()->name(), "Water twice");
    EXPECT_FALSE(read->action()->promptToLaunch()) << "still signed by this machine";
}

TEST_F(NotesBlockTest, TheActionsVariablesStayOnThisMachine)
{
    auto watering = action("reminder:0B6C3F36-2D55-4E46-A9E9-0E8E4E4B1A77", "Water");
    watering->actionContext()->setValueForVariable("a:token", Value("s3cr3t"));
    auto reminder = addReminder(m_list, "Plants", [&](KPReminder& r) { r.setAction(watering); });
    EXPECT_EQ(fileText(*reminder).find("s3cr3t"), std::string::npos);
    // Neither the value nor the key of the context may appear, as the notes travel with the
    // reminder to other devices.
    EXPECT_EQ(rawNotes(*reminder).utf8().find("actionContext"), std::string::npos);
    auto read = reread(*reminder);
    ASSERT_TRUE(read->action());
    // The variable is there after the reread all the same, so it comes from somewhere other than
    // the notes.
    EXPECT_EQ(read->action()->actionContext()->valueForVariable("a:token").string(), "s3cr3t");
}

TEST_F(NotesBlockTest, CustomDataStaysPlainData)
{
    auto reminder = withRawNotes("////{\"customData\":{\"holder\":{\"$class$\":\"KPImageValueHolder\",\"valueID\":\"../x\"}}}");
    ASSERT_TRUE(reminder->customData());
    EXPECT_TRUE(reminder->customData()->get("holder").isDictionary()) << "a record is read as the data it is, no object made";
    auto plain = withRawNotes("////{\"customData\":{\"a\":[1,\"b\",null]}}");
    ASSERT_TRUE(plain->customData());
    // The null counts as an element, so the array keeps its three places.
    EXPECT_EQ(plain->customData()->get("a").asArray()->count(), 3u);
}

// Readers outside the reminders manager see the person's text only; a writer keeps the block.
TEST_F(NotesBlockTest, OtherReadersSeeThePersonsText)
{
    auto reminder = addReminder(m_list, "Plants", [](KPReminder& r) {
        r.setNotes("Twice a week");
        r.setAction(action("reminder:5C2B3F36-2D55-4E46-A9E9-0E8E4E4B1A78", "Water"));
    });
    auto& item = static_cast<KPReminderImpl&>(*reminder).reminder();
    // Makes sure there is a block to hide, or the check below that no marker shows would pass for
    // nothing.
    ASSERT_NE(item.notes().utf8().find("////"), std::string::npos);
    String described = KPReminderValueHolder::detailedDescription(&item);
    EXPECT_NE(described.utf8().find("Twice a week"), std::string::npos);
    EXPECT_EQ(described.utf8().find("////"), std::string::npos) << described.utf8();
    Value itemValue(&item);
    EXPECT_EQ(itemValue.valueForKey("notes").string(), "Twice a week");
    // Replaces the person's part only. The item is the one inside the wrapper, so saving the
    // reminder stores this change too.
    itemValue.setValueForKey(Value("Three times a week"), "notes");
    ASSERT_TRUE(dataSource()->saveReminder(*reminder, nullptr));
    auto read = reread(*reminder);
    EXPECT_EQ(read->notes(), "Three times a week");
    EXPECT_TRUE(read->action()) << "the block stays when a task rewrites the notes";
}

TEST_F(NotesBlockTest, ALocationAlarmIsReadFromTheBlockOnlyForTemplates)
{
    auto home = KPLocation::locationWithLatitude(52.52, 13.405, Value(), 0);
    home->setName("Home");
    home->setNotifyWhenArrive(true);
    auto reminder = addReminder(m_list, "Water", [&](KPReminder& r) {
        r.addAlarm(KPReminderImpl::alarmForLocation(*home));
        r.setFlagged(true);
    });
    EXPECT_NE(rawNotes(*reminder).utf8().find("locationAlarm"), std::string::npos);
    auto read = reread(*reminder);
    read->setTitle("Water the plants");
    ASSERT_TRUE(dataSource()->saveReminder(*read, nullptr));
    // The item has its own alarm and the block a copy of the place. In an ordinary list only the
    // item's alarm counts, so the total stays 1 after a rewrite.
    EXPECT_EQ(reread(*reminder)->alarms().size(), 1u) << "not added twice";
    // Removed by another program, the place stays removed when the reminder moves into a template.
    auto item = store()->calendarItem(reminder->calendarItemIdentifier());
    // Removed through the store and not the wrapper, so nothing here rewrites the block that names
    // the place.
    item->setAlarms({});
    ASSERT_TRUE(store()->save(*item));
    auto moved = reread(*reminder);
    moved->setCalendar(makeList("Trips", true));
    EXPECT_TRUE(moved->alarms().empty());

    auto packing = makeList("Packing", true);
    auto kept = addReminder(packing, "Passport", [&](KPReminder& r) {
        // A clone, so that turning arrive into leave does not change the place the first reminder
        // was given.
        auto leave = home->clone();
        static_cast<KPLocation&>(*leave).setNotifyWhenArrive(false);
        static_cast<KPLocation&>(*leave).setNotifyWhenLeave(true);
        r.addAlarm(KPReminderImpl::alarmForLocation(static_cast<KPLocation&>(*leave)));
    });
    EXPECT_TRUE(static_cast<KPReminderImpl&>(*kept).reminder().alarms().empty()) << "a template keeps no active alarm";
    auto again = reread(*kept);
    // The item has no alarm, so this one is built from the block, with its direction and name
    // intact.
    ASSERT_EQ(again->alarms().size(), 1u);
    EXPECT_EQ(again->alarms()[0].proximity, CalendarAlarm::Proximity::Leave);
    EXPECT_EQ(again->locationAlarmsAsString(), "Leaving: Home");
}

} // namespace
