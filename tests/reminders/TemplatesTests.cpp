/*
 * Checks what happens to lists and reminders on their way into templates and back: due dates turn
 * into relative ones, alarms are held back, titles carry a marker in the store, and settings live
 * in a hidden completed reminder. The tests work through the data source and then look at the
 * calendar store beneath it, or write to that store directly to play another device or program.
 * Fresh data sources stand for a restarted process that has to repair what it finds. A virtual
 * clock fixes the current day, on which the relative dates depend.
 */
#include "RemindersTestSupport.h"

#include "calendar/CalendarReminder.h"
#include "calendar/EventCalendar.h"
#include "engine/KPTasks.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPActionIcon.h"
#include "model/KPSchedule.h"
#include "notify/NotificationCenter.h"
#include "reminders/KPCalendarImpl.h"
#include "reminders/KPReminderDates.h"
#include "reminders/KPReminderImpl.h"
#include "reminders/KPRemindersConstants.h"
#include "runtime/Clock.h"
#include "runtime/Dictionary.h"
#include "support/VirtualClock.h"
#include "tasks/personal/KPTask_CreateCalendarFromTemplate.h"
#include "utilities/KPLocation.h"
#include "utilities/NSDateExtended.h"
#include "utilities/NSStringExtended.h"
#include <atomic>

using namespace Orvex;
using namespace OrvexTest;
using namespace RemindersTest;

namespace {

// The day of the week matters as well as the date: the weekend case counts from a Wednesday, so a
// different start would need other offsets in the table that uses it.
class TemplatesTest : public RemindersTest::RemindersTest {
protected:
    // Wednesday 6 May 2026, 10:00 UTC.
    TemplatesTest()
        : m_clock(utc(2026, 5, 6, 10))
    {
    }
    // Counts from the virtual now, so day(3) is Saturday 9 May 2026. The result has no time of
    // day, which is the form in which the tests expect due dates to come out of a template.
    static ItemDateComponents day(int fromToday)
    {
        return KPReminderDates::allDayDateComponents(NSDateExtended::incDay(Clock::now(), fromToday));
    }
    // The result is read as soon as the call returns, so this relies on the callback having run by
    // then. A null list means that none was made, and the reason is then in the error if the
    // caller asked for it.
    RefPtr<KPCalendar> createFromTemplate(const RefPtr<KPCalendar>& from, bool merge, String* error = nullptr)
    {
        RefPtr<KPCalendar> made;
        dataSource()->createCalendarFromTemplate(*from, [&](RefPtr<KPCalendar> list, const String& reason) {
            made = list;
            if (error)
                *error = reason;
        }, merge);
        return made;
    }
    // Unlike the way from template to list, this one is waited for. The list is stored before the
    // flag is raised, so whoever sees the flag also sees the list.
    RefPtr<KPCalendar> copyAsTemplate(const RefPtr<KPCalendar>& from, bool includeCompleted)
    {
        std::atomic<bool> done { false };
        RefPtr<KPCalendar> made;
        dataSource()->copyCalendarAsTemplate(*from, [&](RefPtr<KPCalendar> list, const String&) {
            made = list;
            done = true;
        }, includeCompleted);
        EXPECT_TRUE(waitUntil([&] { return done.load(); }));
        return made;
    }
    // Completed reminders are included, which the merge test needs to count a finished reminder
    // beside its new copy. The function is called by its qualified name because the parameter
    // called list hides it.
    KPReminders byTitle(const RefPtr<KPCalendar>& list, const char* title)
    {
        KPReminders found;
        for (auto& reminder : RemindersTest::list(list, true)) {
            if (reminder->title() == title)
                found.push_back(reminder);
        }
        return found;
    }

    // Set up after the base fixture and before a test body runs, so day() and the code under test
    // read the same time.
    VirtualClock m_clock;
};

// Moving a reminder to another list is what converts its date, in both directions: into the
// template the date becomes a relative one, and out of it the relative one becomes a date again.
TEST_F(TemplatesTest, RemindersEnterTemplatesWithRelativeDatesAndLeaveThemWithRealOnes)
{
    auto packing = makeList("Packing", true);
    auto trip = makeList("Trip");
    struct Case {
        const char* title;
        std::optional<ItemDateComponents> due;
        int32_t relative;
        std::optional<ItemDateComponents> dueAfterCopy;
    };
    // Only days with a relative name survive the round trip. Ten days ahead has none, so the date
    // is lost on the way in and nothing can bring it back on the way out.
    for (const auto& test : std::vector<Case> {
             { "today", day(0), RELATIVE_DUE_DATE_TODAY, day(0) },
             { "tomorrow", day(1), RELATIVE_DUE_DATE_TOMORROW, day(1) },
             // Wednesday: the coming Saturday is three days on.
             { "the weekend", day(3), RELATIVE_DUE_DATE_WEEKEND, day(3) },
             { "another day", day(10), RELATIVE_DUE_DATE_NONE, std::nullopt },
         }) {
        auto reminder = addReminder(trip, test.title, [&](KPReminder& r) { r.setDueDateComponents(test.due); });
        reminder->setCalendar(packing);
        // Saved and read again, so the checks below see what the store holds and not just what the
        // object in memory remembers.
        ASSERT_TRUE(dataSource()->saveReminder(*reminder, nullptr));
        auto stored = reread(*reminder);
        EXPECT_FALSE(stored->dueDateComponents()) << test.title;
        EXPECT_EQ(stored->relativeDueDate(), test.relative) << test.title;
        // A copy is moved back, which leaves the stored reminder in the template. Once the copy
        // has a real date its relative one must be gone, as it would otherwise be dated twice.
        auto copy = stored->copy();
        copy->setCalendar(trip);
        EXPECT_EQ(copy->dueDateComponents(), test.dueAfterCopy) << test.title;
        EXPECT_EQ(copy->relativeDueDate(), 0) << test.title;
    }
    // A small positive number is taken as a count of days: 3 set on 6 May gives 9 May, as an
    // all-day date.
    auto inThree = addReminder(packing, "in three days", [](KPReminder& r) { r.setRelativeDueDate(3); });
    auto copied = inThree->copy();
    copied->setCalendar(trip);
    EXPECT_EQ(copied->dueDateComponents(), day(3));
    EXPECT_TRUE(copied->allDay());
}

// An alarm at a fixed time makes no sense in a template that is used again and again, whereas one
// tied to a place still does.
TEST_F(TemplatesTest, ATemplateKeepsOnlyTheLocatedAlarmAndGivesItBack)
{
    auto packing = makeList("Packing", true);
    auto trip = makeList("Trip");
    auto station = KPLocation::locationWithLatitude(52.525, 13.369, Value(), 0);
    station->setName("Station");
    station->setNotifyWhenArrive(true);
    auto reminder = addReminder(trip, "Tickets", [&](KPReminder& r) {
        r.addAlarm(KPReminderImpl::alarmForLocation(*station));
        r.addAlarm(CalendarAlarm { utc(2026, 5, 6, 9), 0 });
    });
    reminder->setCalendar(packing);
    // The store's own item beneath the reminder. In a template the two differ: the item has no
    // alarm that could go off, while the reminder still reports the located one.
    auto& item = static_cast<KPReminderImpl&>(*reminder).reminder();
    EXPECT_TRUE(item.alarms().empty());
    ASSERT_EQ(reminder->alarms().size(), 1u);
    EXPECT_TRUE(reminder->alarms()[0].structuredLocation);
    // Leaving the template puts the located alarm back on the store's item, with the arrival
    // setting of the location turned into the matching proximity.
    reminder->setCalendar(trip);
    ASSERT_EQ(item.alarms().size(), 1u);
    EXPECT_EQ(item.alarms()[0].proximity, CalendarAlarm::Proximity::Enter);
    EXPECT_FALSE(item.alarms()[0].absoluteDate) << "the 9:00 alarm stays behind";
}

TEST_F(TemplatesTest, TitlesAndSettingsOfLists)
{
    auto packing = makeList("Packing", true);
    // The calendar in the store, whose title shows the marker that the wrapper hides.
    auto& calendar = *static_cast<KPCalendarImpl&>(*packing).calendar();
    EXPECT_EQ(calendar.title(), "Packing //template");
    packing->setTitle("Luggage");
    EXPECT_EQ(calendar.title(), "Luggage //template");
    // Such a title could come from another program. Blanks in front are trimmed and the marker
    // cuts off itself and all that follows, so "Hiking" is left. The wrapper is asked for as a
    // plain list and still reports a template, so the title decides the type.
    calendar.setTitle("  Hiking //template and more");
    EXPECT_EQ(KPCalendarImpl::calendarWithCalendar(&calendar, dataSource(), KPCalendarTypeList)->title(), "Hiking");
    EXPECT_EQ(KPCalendarImpl::calendarWithCalendar(&calendar, dataSource(), KPCalendarTypeList)->calendarType(), KPCalendarTypeTemplate);

    // A list that has not been saved has no custom data, so the order and the icon seen here are
    // defaults. The order of 1000000 puts it behind lists that were given a place.
    auto plain = dataSource()->newCalendar();
    EXPECT_EQ(plain->displayOrder(), 1000000);
    EXPECT_EQ(dataSource()->customDataForCalendar(*plain)->count(), 0u);
    EXPECT_EQ(plain->iconName(), "832-stack-1-selected.png");
    EXPECT_EQ(packing->iconName(), "831-stack-2-selected.png");
}

TEST_F(TemplatesTest, EveryListGetsOneSettingsReminderTheOldestWins)
{
    auto home = makeList("Home");
    // A second settings reminder of the list, as another device might write one, older than ours.
    auto settings = dataSource()->settingsReminderForCalendar(*home);
    ASSERT_TRUE(settings);
    // The entry is written as a file, past the data source, with a creation date in 2020. Its
    // custom data holds a display order of 7, by which the end of the test can tell that its
    // settings were used.
    writeForeignFile(*home, "OLDER-SETTINGS",
        "SUMMARY:$$$ com.61lanterns.orvex.calendarSettings $$$\r\nSTATUS:COMPLETED\r\nCOMPLETED:20200101T000000Z\r\n"
        "CREATED:20200101T000000Z\r\nDESCRIPTION:PLEASE DO NOT REMOVE OR ALTER THIS!!!////{\"customData\":{\"displayOrder\":7}}\r\n");
    auto found = dataSource()->findCalendarSettingsReminders(home.get());
    ASSERT_EQ(found.count(home->calendarIdentifier()), 1u);
    EXPECT_EQ(found[home->calendarIdentifier()]->calendarItemIdentifier(), "OLDER-SETTINGS");

    // A list nobody prepared gets its settings reminder from prepare.
    auto bare = store()->newCalendar(CalendarEntityType::Reminder);
    bare->setTitle("Made elsewhere");
    ASSERT_TRUE(store()->saveCalendar(*bare));
    // A second data source has none of the first one's knowledge and must find the lists and their
    // settings in the store.
    auto fresh = make<KPRemindersDataSourceImpl>();
    bool prepared = false;
    // The flag is checked right after the call, so prepare has to run its callback before it
    // returns.
    fresh->prepare([&] { prepared = true; });
    EXPECT_TRUE(prepared);
    ReminderQuery query;
    // The settings reminder is kept as a completed one, so a query for open reminders would miss
    // it. The list has no other reminders, hence exactly one result.
    query.completion = ReminderQuery::Completion::Completed;
    query.calendars = { bare };
    auto kept = store()->reminders(query);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0]->title(), CALENDAR_SETTINGS_REMINDER_TITLE);
    EXPECT_TRUE(kept[0]->notes().startsWith("PLEASE DO NOT REMOVE OR ALTER THIS!!!"));
    EXPECT_EQ(fresh->calendars().front()->title(), "Home") << "display order 7 against 1000000";
    fresh->releaseResources();
}

// A list's identity is its settings reminder's: one reopened elsewhere still gives it, one deleted
// elsewhere is replaced and an older one arriving from another device wins, and each time the list's
// hidden action follows with its schedule.
TEST_F(TemplatesTest, AListsHiddenActionFollowsItsIdentity)
{
    auto packing = makeList("Packing", true);
    packing->setSchedule(KPSchedule::newSchedule(KPSchedule::Daily));
    auto actions = KPActionDataSource::dataSource();
    // The action's uid is a fixed prefix followed by the list's identity, so a changed identity
    // means a changed uid. Gives null when no action has that uid.
    auto hiddenAction = [&](const String& identity) {
        return RefPtr<KPAction>(dynamic_cast<KPAction*>(actions->actionByUID(String(CALENDAR_ACTION_UID_PREFIX) + identity).get()));
    };
    auto settingsItem = [&](const String& identity) { return RefPtr<CalendarItem>(store()->calendarItem(identity)); };
    // What a process started afresh makes of the store.
    auto restart = [&] {
        auto fresh = make<KPRemindersDataSourceImpl>();
        fresh->prepare({});
        auto templates = fresh->calendarsForCalendarType(KPCalendarTypeTemplate);
        String identity = templates && templates->size() == 1 ? templates->front()->calendarExternalIdentifier() : String();
        fresh->releaseResources();
        return identity;
    };
    // The identity before any interference; each step below compares with it or with the one that
    // replaced it.
    String first = packing->calendarExternalIdentifier();
    ASSERT_TRUE(hiddenAction(first));

    // Another device ticks the settings reminder open again. The restart must still recognise it,
    // keep the identity and complete it once more, rather than write a second one.
    auto reopened = settingsItem(first);
    static_cast<CalendarReminder&>(*reopened).setCompleted(false);
    ASSERT_TRUE(store()->save(*reopened));
    EXPECT_EQ(restart(), first);
    EXPECT_TRUE(static_cast<CalendarReminder&>(*settingsItem(first)).isCompleted()) << "completed again";

    // Removed in the store behind the data source's back. The restart has to write a new settings
    // reminder, and with it the list gets a new identity.
    ASSERT_TRUE(store()->remove(*settingsItem(first)));
    String second = restart();
    ASSERT_FALSE(second.isEmpty());
    EXPECT_NE(second, first);
    EXPECT_FALSE(hiddenAction(first));
    // The action must be found under the new identity only, and keep its schedule, or the daily
    // creation of the list would quietly stop.
    RefPtr<KPAction> moved = hiddenAction(second);
    ASSERT_TRUE(moved);
    EXPECT_TRUE(moved->schedule());
    // The first task of the first workflow creates the list and carries the template's identity
    // itself. Moving the action's uid alone would leave the task pointing at an identity that is
    // gone.
    auto* create = moved->workflows()->at(0).as<KPTasks>()->tasks()->at(0).as<KPTask_CreateCalendarFromTemplate>();
    ASSERT_TRUE(create);
    EXPECT_EQ(NSStringExtended::tokenValue(create->templateIdentifier()), second) << "the create task names the template anew";

    // An older settings reminder wins even without custom data, so the identity goes by age and
    // not by content. The action has to move a second time.
    writeForeignFile(*packing, "OLDER-SETTINGS",
        "SUMMARY:$$$ com.61lanterns.orvex.calendarSettings $$$\r\nSTATUS:COMPLETED\r\nCOMPLETED:20200101T000000Z\r\n"
        "CREATED:20200101T000000Z\r\nDESCRIPTION:PLEASE DO NOT REMOVE OR ALTER THIS!!!\r\n");
    EXPECT_EQ(restart(), "OLDER-SETTINGS");
    EXPECT_FALSE(hiddenAction(second));
    ASSERT_TRUE(hiddenAction("OLDER-SETTINGS"));
    EXPECT_TRUE(hiddenAction("OLDER-SETTINGS")->schedule());
}

// A new list is in the store before its reminders; when they cannot be saved, no list is reported
// made, and the store's reason is given.
TEST_F(TemplatesTest, AListFromATemplateIsSavedFirstAndFailsOnTheStoresErrors)
{
    auto packing = makeList("Packing", true);
    addReminder(packing, "Passport");
    // Empty until the new list is seen, which tells a notification that never came from one that
    // found no reminders.
    std::optional<size_t> remindersWhenSaved;
    // Steps in between the saving of the list and the saving of its reminders, the moment at which
    // the list can be removed to make the second step fail.
    NotificationObserver observer = NotificationCenter::defaultCenter().addObserver(NOTIFICATION_CALENDAR_CHANGED, [&](const Notification& notification) {
        auto list = notification.object().asRef<KPCalendar>();
        // Ignores templates and everything after the first match. The count is set before the list
        // is removed, so a notification raised by that removal would return here and not remove
        // the list twice.
        if (!list || list->isTemplate() || remindersWhenSaved)
            return;
        remindersWhenSaved = dataSource()->remindersForCalendar(list, false, false).size();
        // Another program removes the list at once.
        ASSERT_TRUE(store()->removeCalendar(*static_cast<KPCalendarImpl&>(*list).calendar()));
    });
    String error;
    EXPECT_FALSE(createFromTemplate(packing, false, &error));
    ASSERT_TRUE(remindersWhenSaved);
    EXPECT_EQ(*remindersWhenSaved, 0u) << "the list was saved before its reminders";
    EXPECT_NE(error.utf8().find("has not been saved"), std::string::npos) << error.utf8();
}

// The new list may be called "Packing" like its template, as the two are of different kinds. Later
// ones meet the list made before and get a number, counted up from 1.
TEST_F(TemplatesTest, AListFromATemplateComesAfterTheListsWithItsReminders)
{
    auto packing = makeList("Packing", true);
    makeList("Home");
    auto& packingCalendar = *packing;
    packingCalendar.setIconName("716-camera-selected.png");
    // The icon has to be saved with the template, since the new list takes its settings from
    // there.
    dataSource()->saveCalendar(packingCalendar, nullptr);
    addReminder(packing, "Passport", [](KPReminder& r) { r.setRelativeDueDate(RELATIVE_DUE_DATE_TOMORROW); });
    addReminder(packing, "Charger");

    String error;
    auto made = createFromTemplate(packing, false, &error);
    ASSERT_TRUE(made) << error.utf8();
    EXPECT_EQ(made->title(), "Packing");
    EXPECT_EQ(made->calendarType(), KPCalendarTypeList);
    EXPECT_EQ(made->displayOrder(), 1) << "after the one list there was";
    EXPECT_EQ(made->iconName(), "716-camera-selected.png");
    auto reminders = list(made);
    ASSERT_EQ(reminders.size(), 2u);
    auto passport = byTitle(made, "Passport");
    ASSERT_EQ(passport.size(), 1u);
    EXPECT_EQ(passport[0]->dueDateComponents(), day(1));

    // Named like the list made before: a copy of its own, then another.
    EXPECT_EQ(createFromTemplate(packing, false)->title(), "Packing (1)");
    EXPECT_EQ(createFromTemplate(packing, false)->title(), "Packing (2)");
}

// The list to merge into is found by its title. Of the three reminders in the template, "Passport"
// is already open there and is left out, "Socks" is missing and gets added, and "Charger" is there
// but done, so it is added again.
TEST_F(TemplatesTest, MergingAddsOnlyWhatTheListLacks)
{
    auto packing = makeList("Packing", true);
    auto existing = makeList("Packing");
    addReminder(packing, "Passport");
    addReminder(packing, "Charger");
    addReminder(packing, "Socks");
    addReminder(existing, "Passport");
    addReminder(existing, "Charger", [](KPReminder& r) { r.setCompleted(true); });

    auto merged = createFromTemplate(packing, true);
    ASSERT_TRUE(merged);
    // Merging returns the list that was there and makes none called "Packing (1)".
    EXPECT_TRUE(merged->isEqual(*existing));
    EXPECT_EQ(byTitle(existing, "Passport").size(), 1u);
    EXPECT_EQ(byTitle(existing, "Charger").size(), 2u) << "a completed one of the same title does not block the copy";
    EXPECT_EQ(byTitle(existing, "Socks").size(), 1u);
}

// The first template keeps the title "Trip" although a list has it too; the second meets that
// template and becomes "Trip (1)".
TEST_F(TemplatesTest, ATemplateFromAList)
{
    auto trip = makeList("Trip");
    addReminder(trip, "Tickets", [](KPReminder& r) { r.setDueDateComponents(day(1)); });
    addReminder(trip, "Booked hotel", [](KPReminder& r) { r.setCompleted(true); });
    // Without the completed reminders only "Tickets" goes over, and its date of tomorrow turns
    // into the relative one.
    auto without = copyAsTemplate(trip, false);
    ASSERT_TRUE(without);
    EXPECT_EQ(without->title(), "Trip");
    EXPECT_TRUE(without->isTemplate());
    EXPECT_EQ(titles(list(without, true)), (std::vector<std::string> { "Tickets" }));
    EXPECT_EQ(byTitle(without, "Tickets")[0]->relativeDueDate(), RELATIVE_DUE_DATE_TOMORROW);

    auto with = copyAsTemplate(trip, true);
    ASSERT_TRUE(with);
    EXPECT_EQ(with->title(), "Trip (1)");
    auto booked = byTitle(with, "Booked hotel");
    ASSERT_EQ(booked.size(), 1u);
    EXPECT_FALSE(booked[0]->isCompleted()) << "completed reminders arrive open";
}

// A copy takes over the title and priority but starts without tags and without the mark of a title
// changed by hand.
TEST_F(TemplatesTest, CopiesLeaveTagsBehindAndTakeTheActionsName)
{
    auto home = makeList("Home");
    auto plain = addReminder(home, "My own title", [](KPReminder& r) {
        r.setTags({ "garden" });
        r.setTitleChanged(true);
        r.setPriority(REMINDER_PRIORITY_HIGH);
    });
    auto copy = plain->copy();
    EXPECT_TRUE(copy->tags().empty());
    EXPECT_FALSE(copy->titleChanged());
    EXPECT_EQ(copy->title(), "My own title");
    EXPECT_EQ(copy->priority(), REMINDER_PRIORITY_HIGH);

    auto action = make<KPAction>();
    action->initWithUid("reminder:9D2B3F36-2D55-4E46-A9E9-0E8E4E4B1A00", "Water", nullptr, -1);
    action->setLongName("Water the plants");
    // The title was typed by hand, yet the copy is called by the action's long name. With the mark
    // gone the action names the reminder; the plain reminder above has no action and keeps its own
    // title.
    auto withAction = addReminder(home, "Typed", [&](KPReminder& r) {
        r.setTitleChanged(true);
        r.setAction(action);
    });
    auto actionCopy = withAction->copy();
    ASSERT_TRUE(actionCopy->action());
    // The copied reminder gets an action of its own under a new uid, so changing or removing one
    // reminder's action does not touch the other's. The prefix stays, as it marks the action as a
    // reminder's.
    EXPECT_NE(actionCopy->action()->uid(), action->uid());
    EXPECT_TRUE(actionCopy->action()->uid().startsWith("reminder:"));
    EXPECT_EQ(actionCopy->title(), "Water the plants");
}

} // namespace
