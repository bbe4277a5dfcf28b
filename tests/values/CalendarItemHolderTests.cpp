/*
 * Exercises value holders that stand for a reminder or an event by its identifier, and the
 * multi-line texts made from such items. The tests that need a store open a CalendarHome first,
 * save items through it and then build holders from the identifiers. A holder is given no store,
 * yet has to find what was saved, so the home must exist before any lookup. From there the tests
 * follow a holder through its first fetch, storing, loading, rebinding and cloning, and check what
 * it still holds after each step.
 */
#include "calendar/EventStore.h"
#include "engine/KPActionContext.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "services/KPEventStoreSupport.h"
#include "support/TestSupport.h"
#include "utilities/DateTestSupport.h"
#include "utilities/KPEventValueHolder.h"
#include "utilities/KPReminderValueHolder.h"
#include "values/ValueTestSupport.h"
#include <gtest/gtest.h>

using namespace Orvex;
using DateTestSupport::utc;

namespace {

// A calendar store of its own under a fresh data root, read in a fixed zone and locale.
struct CalendarHome {
    // Declaration order matters here: the environment reads the path of root, and the store may be
    // opened only once ORVEX_HOME points there. Destruction runs the other way round, so the store
    // reference goes first and the directory last.
    OrvexTest::TemporaryDirectory root;
    // Berlin is one hour ahead of UTC in early March, and the en_US locale gives the month-first
    // dates with AM and PM that the description tests compare against.
    DateTestSupport::ScopedEnvironment environment { { "ORVEX_HOME", root.path().c_str() }, { "TZ", "Europe/Berlin" },
        { "LANGUAGE", nullptr }, { "LC_ALL", "en_US.UTF-8" }, { "LC_MESSAGES", nullptr }, { "LC_TIME", nullptr },
        { "LANG", "en_US.UTF-8" } };
    RefPtr<EventStore> store { KPEventStoreSupport::eventStoreSupport()->eventStore() };

    // Uses EXPECT because the ASSERT macros need a function returning void. After a failed save
    // the test goes on with an unsaved reminder.
    RefPtr<CalendarReminder> saveReminder(const char* title)
    {
        auto reminder = store->newReminder();
        reminder->setTitle(title);
        EXPECT_TRUE(store->save(*reminder));
        return reminder;
    }
    // Start and end are instants, not local times; callers build them in UTC.
    RefPtr<CalendarEvent> saveEvent(const char* title, Date start, Date end)
    {
        auto event = store->newEvent();
        event->setTitle(title);
        event->setStartDate(start);
        event->setEndDate(end);
        EXPECT_TRUE(store->save(*event));
        return event;
    }
};

// Sends a value through its stored form and returns the holder that comes back. A different class
// is reported by name and gives null, so callers assert on the result. The returned RefPtr takes
// its reference while back still keeps the object alive.
template<typename Holder> RefPtr<Holder> loaded(const Value& stored)
{
    Value back = ValueTest::roundTrip(stored);
    auto* holder = back.as<Holder>();
    EXPECT_TRUE(holder) << back.className().utf8();
    return holder;
}

} // namespace

TEST(CalendarItemHolders, StoredAsTheirIdentifierAndFetchedAgainWhenRead)
{
    CalendarHome home;
    auto reminder = home.saveReminder("Call the plumber");
    auto event = home.saveEvent("Dentist", utc(2024, 3, 5, 8), utc(2024, 3, 5, 9));
    // Two calls give one and the same support object.
    EXPECT_EQ(KPEventStoreSupport::eventStoreSupport().get(), KPEventStoreSupport::eventStoreSupport().get());

    auto reminderHolder = KPValueHolder::holderWithId<KPReminderValueHolder>(reminder->calendarItemIdentifier());
    auto eventHolder = KPValueHolder::holderWithId<KPEventValueHolder>(event->calendarItemIdentifier());
    auto record = reminderHolder->store({});
    // Comparing the whole key list also shows that no title, date or other copy of the item is
    // stored beside the identifier.
    EXPECT_EQ(ValueTest::keysOf(*record), (std::vector<std::string> { "$class$", "valueID" }));
    EXPECT_EQ(record->get("$class$"), Value("KPReminderValueHolder"));
    EXPECT_EQ(record->get("valueID"), Value(reminder->calendarItemIdentifier()));
    EXPECT_EQ(ValueTest::keysOf(*eventHolder->store({})), (std::vector<std::string> { "$class$", "valueID" }));

    auto reminderBack = loaded<KPReminderValueHolder>(Value(reminderHolder));
    auto eventBack = loaded<KPEventValueHolder>(Value(eventHolder));
    ASSERT_TRUE(reminderBack && eventBack);
    EXPECT_TRUE(reminderBack->isEqual(*reminderHolder));
    // reminder() and event() report what is already held and do not fetch. These checks have to
    // come before reminderValue() and eventValue(), which fill the holder.
    EXPECT_FALSE(reminderBack->reminder());
    EXPECT_FALSE(eventBack->event());

    // Reading fetches the item once and keeps it.
    Value fetched = reminderBack->reminderValue();
    ASSERT_TRUE(fetched.as<CalendarReminder>());
    EXPECT_EQ(fetched.as<CalendarReminder>()->title(), "Call the plumber");
    // Compares object identity, not equality: a second fetch could return an equal reminder in
    // another object.
    EXPECT_EQ(reminderBack->reminder().object(), fetched.object());
    EXPECT_EQ(reminderBack->value().object(), fetched.object());
    EXPECT_EQ(reminderBack->description(), "Call the plumber");
    // Keys asked of the holder are answered by the reminder behind it, which was saved without
    // being completed.
    EXPECT_EQ(Value(reminderBack).valueForKey("title"), Value("Call the plumber"));
    EXPECT_EQ(Value(reminderBack).valueForKey("completed"), Value(false));

    ASSERT_TRUE(eventBack->eventValue().as<CalendarEvent>());
    EXPECT_EQ(eventBack->calendarItem().as<CalendarEvent>()->startDate(), utc(2024, 3, 5, 8));
    EXPECT_EQ(eventBack->description(), "Dentist");
    EXPECT_FALSE(eventBack->preferRawValue());

    // The kind of the answer is the store's, whichever holder asked.
    auto crossed = KPValueHolder::holderWithId<KPEventValueHolder>(reminder->calendarItemIdentifier());
    EXPECT_TRUE(crossed->value().as<CalendarReminder>());
    // A reminder holder and an event holder with one identifier are not equal.
    EXPECT_FALSE(crossed->isEqual(*reminderHolder));
}

// Follows one holder through a miss, a hit and later changes. A miss is not remembered, so the
// next read asks the store again; a hit is remembered and outlasts changes of context and a reset.
TEST(CalendarItemHolders, UnknownItemsAreAskedForAgainAndKeptItemsSurviveRebinding)
{
    CalendarHome home;
    // Not saved yet: the store does not know the identifier.
    auto later = home.store->newReminder();
    later->setTitle("Water the plants");
    auto holder = KPValueHolder::holderWithId<KPReminderValueHolder>(later->calendarItemIdentifier());
    EXPECT_FALSE(holder->value());
    EXPECT_EQ(holder->description(), String());
    // Having no item at all gives the same null text as an item that was not found.
    EXPECT_EQ(KPReminderValueHolder::detailedDescription(nullptr), String());
    ASSERT_TRUE(home.store->save(*later));
    ASSERT_TRUE(holder->value().as<CalendarReminder>());
    EXPECT_EQ(holder->description(), "Water the plants");

    // A nil identifier and an unknown one both end in an empty value.
    EXPECT_FALSE(KPValueHolder::holderWithId<KPEventValueHolder>(Value())->value());
    EXPECT_FALSE(KPValueHolder::holderWithId<KPEventValueHolder>("no-such-item")->value());

    // Bound by the context that stores it, rebound to another, reset: the fetched item stays, even
    // when the store's copy changes meanwhile.
    auto first = make<KPActionContext>();
    auto second = make<KPActionContext>();
    // Storing the holder in a context variable sets the holder's context as a side effect. The
    // context that stored it last wins, as the second binding shows.
    first->setValueForVariable("task", holder);
    EXPECT_EQ(holder->context().get(), first.get());
    Value kept = holder->value();
    // The holder's description keeps the old title further down, so the object it fetched must be
    // a different one from later.
    later->setTitle("Water the plants twice");
    ASSERT_TRUE(home.store->save(*later));
    second->setValueForVariable("task", holder);
    EXPECT_EQ(holder->context().get(), second.get());
    holder->setContext(nullptr);
    // The reset comes after the context is gone, so the item is kept by the holder itself.
    holder->reset();
    EXPECT_EQ(holder->value().object(), kept.object());
    EXPECT_EQ(holder->description(), "Water the plants");

    // A holder restored from storage fetches the store's present state.
    auto restored = loaded<KPReminderValueHolder>(Value(holder));
    ASSERT_TRUE(restored);
    // The stored form carried the identifier alone, so this description needs a new fetch and
    // shows the title saved last.
    EXPECT_EQ(restored->description(), "Water the plants twice");

    // A clone carries the fetched item and the identifier.
    auto copy = holder->clone();
    auto* cloned = dynamic_cast<KPReminderValueHolder*>(copy.get());
    ASSERT_TRUE(cloned);
    // The clone shares the fetched object instead of copying or fetching it again, hence the
    // comparison by identity.
    EXPECT_EQ(cloned->reminder().object(), kept.object());
    EXPECT_EQ(cloned->valueID(), holder->valueID());
    EXPECT_FALSE(cloned->context());
}

// The rows sit on the edges of the bands: 0 is None, 1 to 4 High, 5 alone Medium, 6 to 9 Low.
// Numbers outside 0 to 9, here -1 and 10, also end up as Low.
TEST(ReminderValueHolder, Priorities)
{
    const std::pair<int64_t, const char*> cases[] = { { 0, "None" }, { 1, "High" }, { 4, "High" }, { 5, "Medium" },
        { 6, "Low" }, { 9, "Low" }, { -1, "Low" }, { 10, "Low" } };
    for (const auto& [priority, name] : cases)
        EXPECT_EQ(KPReminderValueHolder::formatPriority(priority), name) << priority;
}

TEST(ReminderValueHolder, DetailedDescription)
{
    CalendarHome home;
    auto plain = home.saveReminder("Buy milk");
    auto full = home.store->newReminder();
    full->setTitle("Shopping");
    full->setCompleted(true);
    // Half past nine in New York is half past three in the current zone (Berlin).
    full->setDueDateComponents(ItemDateComponents::withTime(2024, 3, 5, 9, 30, 0, "America/New_York"));
    full->setTimeZone("America/New_York");
    full->setPriority(5);
    full->setLocation("Market");
    full->setURL("https://example.com/list");
    full->setNotes("Eggs\nFlour");
    ASSERT_TRUE(home.store->save(*full));

    auto plainHolder = KPValueHolder::holderWithId<KPReminderValueHolder>(plain->calendarItemIdentifier());
    auto fullHolder = KPValueHolder::holderWithId<KPReminderValueHolder>(full->calendarItemIdentifier());
    // Without due date, priority or notes their lines are left out, while the completed line is
    // written even for NO.
    EXPECT_EQ(
        KPReminderValueHolder::detailedDescription(plainHolder->value().as<CalendarItem>()), "Buy milk\nCompleted: NO");
    // The due time is written in the reminder's own zone: 9:30 in New York is 14:30 UTC and would
    // read 3:30 PM in Berlin. A narrow no-break space stands before AM, so a plain space in the
    // expected text would not match.
    EXPECT_EQ(KPReminderValueHolder::detailedDescription(fullHolder->value().as<CalendarItem>()),
        String(u"Shopping\nCompleted: YES\nDue: 3/5/24, 9:30\u202fAM\nPriority: Medium\nLocation: Market"
               u"URL: https://example.com/list\n-----------------\nEggs\nFlour"));

    // A due day without time, no zone of its own.
    auto day = home.store->newReminder();
    day->setTitle("Pay rent");
    day->setDueDateComponents(ItemDateComponents::dateOnly(2024, 4, 1));
    day->setPriority(1);
    // Passed directly without being saved, since the text is built from the item alone. A day
    // without a time is shown as its midnight.
    EXPECT_EQ(KPReminderValueHolder::detailedDescription(day.get()),
        String(u"Pay rent\nCompleted: NO\nDue: 4/1/24, 12:00\u202fAM\nPriority: High"));
}

TEST(EventValueHolder, DetailedDescription)
{
    CalendarHome home;
    auto standup = home.store->newEvent();
    standup->setTitle("Standup");
    standup->setTimeZone("America/New_York");
    // 14:30 UTC is 9:30 in New York and 15:30 in Berlin, so the expected text tells the two zones
    // apart.
    standup->setStartDate(utc(2024, 3, 5, 14, 30));
    standup->setEndDate(utc(2024, 3, 5, 15, 45));
    standup->setLocation("Room 4");
    standup->setNotes("Bring notes");
    ASSERT_TRUE(home.store->save(*standup));
    auto holder = KPValueHolder::holderWithId<KPEventValueHolder>(standup->calendarItemIdentifier());
    // In the event's zone, not the current one.
    EXPECT_EQ(KPEventValueHolder::detailedDescription(holder->value().as<CalendarItem>()),
        String(u"Standup\n3/5/24, 9:30\u202fAM - 3/5/24, 10:45\u202fAM\n\nLocation: Room 4\n-----------------\n"
               u"Bring notes"));

    auto trip = home.store->newEvent();
    trip->setTitle("Trip");
    trip->setAllDay(true);
    // These instants are 00:00 on 8 March and 23:59 on 9 March in Berlin. Read in UTC the first
    // day would come out as 3/7/24.
    trip->setStartDate(utc(2024, 3, 7, 23));
    trip->setEndDate(utc(2024, 3, 9, 22, 59));
    ASSERT_TRUE(home.store->save(*trip));
    auto tripHolder = KPValueHolder::holderWithId<KPEventValueHolder>(trip->calendarItemIdentifier());
    // The last day is included in the range, and the line break after it stays although neither
    // location nor notes follow.
    EXPECT_EQ(KPEventValueHolder::detailedDescription(tripHolder->value().as<CalendarItem>()),
        "Trip\nAll Day: 3/8/24 - 3/9/24\n");
    EXPECT_EQ(KPEventValueHolder::detailedDescription(nullptr), String());
}
