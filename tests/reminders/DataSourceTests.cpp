/*
 * These tests run the reminders data source against a real event store, reached through the
 * fixture's helpers, and read back what it lists, caches, posts and refuses. Most follow one path:
 * make lists and reminders, call the data source, then compare titles, counts or object identity.
 * Answers to listings may come later, so they are waited for; notifications that are held back are
 * driven with a virtual clock and a drained main loop. The last test adds the action store, whose
 * clean-up must spare files that reminders still use.
 */
#include "RemindersTestSupport.h"

#include "calendar/CalendarReminder.h"
#include "calendar/EventCalendar.h"
#include "engine/KPLocalActionContext.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPActionIcon.h"
#include "notify/NotificationCenter.h"
#include "reminders/KPCalendarImpl.h"
#include "reminders/KPReminderImpl.h"
#include "reminders/KPRemindersConstants.h"
#include "runtime/Clock.h"
#include "support/VirtualClock.h"
#include "utilities/NSDateExtended.h"
#include <algorithm>
#include <atomic>
#include <fstream>

using namespace Orvex;
using namespace OrvexTest;
using namespace RemindersTest;

namespace {

class DataSourceTest : public RemindersTest::RemindersTest {
protected:
    // Counts the posts of a notification.
    struct Counter {
        // The callback holds this object's address, so a Counter must stay where it was built: a
        // copy would leave the posts counted in the first one.
        explicit Counter(const char* name)
            : observer(NotificationCenter::defaultCenter().addObserver(name, [this](const Notification&) { ++count; }))
        {
        }
        int count { 0 };
        NotificationObserver observer;
    };
};

TEST_F(DataSourceTest, ListingsGiveOpenRemindersFirstAndLeaveSettingsRemindersOut)
{
    // Open and visible are Sweep and Dust in Chores and Post office in Errands, which gives the 3
    // expected wherever every list is covered.
    auto chores = makeList("Chores");
    auto errands = makeList("Errands");
    addReminder(chores, "Sweep");
    addReminder(chores, "Done already", [](KPReminder& reminder) { reminder.setCompleted(true); });
    addReminder(chores, "Dust");
    // Typed by the person, open: still the settings title, so still hidden.
    addReminder(chores, CALENDAR_SETTINGS_REMINDER_TITLE);
    addReminder(errands, "Post office");

    // Completed reminders asked for, Chores gives Sweep, Dust and Done already. The completed one
    // was added between the other two, so finding it last shows that open reminders are put first.
    auto withCompleted = titles(list(chores, true));
    ASSERT_EQ(withCompleted.size(), 3u);
    EXPECT_EQ(withCompleted.back(), "Done already");
    EXPECT_EQ(std::count(withCompleted.begin(), withCompleted.end(), CALENDAR_SETTINGS_REMINDER_TITLE), 0);
    auto hidden = titles(list(chores, true, true));
    EXPECT_EQ(std::count(hidden.begin(), hidden.end(), CALENDAR_SETTINGS_REMINDER_TITLE), 2) << "the list's own and the typed one";

    struct Case {
        const char* what;
        RefPtr<KPCalendar> calendar;
        size_t expected;
    };
    // The next three wrappers are never saved. Only their identifier is changed, because that is
    // what the listing has to interpret: two joined, one unknown and one null.
    auto both = dataSource()->newCalendar();
    static_cast<KPCalendarImpl&>(*both).calendar()->setCalendarIdentifier(chores->calendarIdentifier() + "," + errands->calendarIdentifier());
    auto gone = dataSource()->newCalendar();
    static_cast<KPCalendarImpl&>(*gone).calendar()->setCalendarIdentifier("no-such-list");
    auto unnamed = dataSource()->newCalendar();
    static_cast<KPCalendarImpl&>(*unnamed).calendar()->setCalendarIdentifier(String());
    // A query of the store's own, answered as the store answers it.
    ReminderQuery completedOfChores;
    completedOfChores.completion = ReminderQuery::Completion::Completed;
    completedOfChores.calendars = { static_cast<KPCalendarImpl&>(*chores).calendar() };
    std::atomic<bool> answered { false };
    KPReminders completed;
    // The titles are moved in before the flag is set, so the waiting test reads them only once
    // they are complete.
    dataSource()->listRemindersForPredicate(completedOfChores, [&](KPReminders reminders) {
        completed = std::move(reminders);
        answered = true;
    });
    ASSERT_TRUE(waitUntil([&] { return answered.load(); }));
    auto completedTitles = titles(completed);
    // The store's order is not under test, so the titles are sorted. The settings title appears
    // once: the list's own settings reminder is completed, while the typed one is open and does
    // not match the query.
    std::sort(completedTitles.begin(), completedTitles.end());
    EXPECT_EQ(completedTitles, (std::vector<std::string> { CALENDAR_SETTINGS_REMINDER_TITLE, "Done already" }));

    for (const auto& test : std::vector<Case> {
             { "a smart list covers every list", dataSource()->customCalendars()[2], 3 },
             { "two identifiers joined by a comma", both, 3 },
             { "no list at all", nullptr, 3 },
             // A deleted list's wrapper must not reach every list's reminders (Select All and Delete).
             { "an identifier that names no list", gone, 0 },
             { "a list without an identifier", unnamed, 0 },
         }) {
        // Completed reminders are not asked for here, so Done already is in none of the expected
        // counts.
        EXPECT_EQ(list(test.calendar).size(), test.expected) << test.what;
    }
}

// Released, as a process's data source is when the process ends, the data source reads the store no
// more: a listing asked for later (a counter's refresh, a screen's) answers at once with nothing.
TEST_F(DataSourceTest, AReleasedDataSourceListsNothingMore)
{
    addReminder(makeList("Chores"), "Sweep");
    // A data source of the test's own, so that releasing it and dropping its last reference leaves
    // the fixture's one working.
    auto released = make<KPRemindersDataSourceImpl>();
    std::atomic<int> answers { 0 };
    std::atomic<size_t> listed { 0 };
    // The size is stored before the answer is counted: whoever sees the new count also sees the
    // size that belongs to it.
    auto count = [&](KPReminders reminders) {
        listed = reminders.size();
        ++answers;
    };
    released->listReminders(count, true, false);
    ASSERT_TRUE(waitUntil([&] { return answers.load() == 1; }));
    // Only Sweep is counted; the settings reminder that the list has of its own stays out.
    EXPECT_EQ(listed.load(), 1u);
    released->releaseResources();
    released->listReminders(count, true, false);
    // Nothing waits between the call and this check, so the second answer must have arrived before
    // listReminders returned.
    EXPECT_EQ(answers.load(), 2) << "at once";
    EXPECT_EQ(listed.load(), 0u);
    // The smart lists a later refresh asks for hold it only while they are used.
    EXPECT_EQ(released->allCalendars().size(), 5u);
    WeakPtr<KPRemindersDataSourceImpl> weak(released.get());
    released = nullptr;
    // The test gave up its own reference, so a strong one found here would mean that a list still
    // keeps the data source alive.
    EXPECT_FALSE(weak.strongRef()) << "no smart list kept it";
}

TEST_F(DataSourceTest, CalendarTypesAndSmartLists)
{
    makeList("Chores");
    makeList("Packing", true);
    // A type that has no lists to give answers null, not an empty vector.
    EXPECT_FALSE(dataSource()->calendarsForCalendarType(2));
    auto first = dataSource()->calendarsForCalendarType(1);
    auto second = dataSource()->calendarsForCalendarType(1);
    ASSERT_TRUE(first && second);
    ASSERT_EQ(first->size(), 4u);
    // Compared by address: asking twice must hand out the same smart list objects, unlike the
    // lookups of reminders, which make a new wrapper each time.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ((*first)[i].get(), (*second)[i].get());
    std::vector<std::string> identifiers;
    for (auto& smart : *first)
        identifiers.push_back(smart->calendarIdentifier().utf8());
    EXPECT_EQ(identifiers, (std::vector<std::string> { "today", "scheduled", "all", "flagged" }));
    // Packing was made as a template, so it is found under type 3 and must be missing from the
    // ordinary lists of type 0 below.
    auto templates = dataSource()->calendarsForCalendarType(3);
    ASSERT_TRUE(templates && templates->size() == 1);
    EXPECT_EQ((*templates)[0]->title(), "Packing");
    auto lists = dataSource()->calendarsForCalendarType(0);
    ASSERT_TRUE(lists);
    EXPECT_TRUE(std::none_of(lists->begin(), lists->end(), [](auto& list) { return list->isTemplate(); }));
}

TEST_F(DataSourceTest, LocalChangesCoalesceAndTheirEchoIsSwallowed)
{
    VirtualClock clock(utc(2026, 5, 4, 9));
    auto chores = makeList("Chores");
    // Making the list was a local change as well. Ten seconds and two drains let its notification
    // go out before the counters exist; otherwise it would be counted with those of the reminders.
    drainMainLoop();
    Clock::advance(std::chrono::seconds(10));
    drainMainLoop();
    Counter changed(NOTIFICATION_REMINDER_STORE_CHANGED);
    Counter external(NOTIFICATION_REMINDER_STORE_EXTERNALLY_CHANGED);
    addReminder(chores, "First");
    Clock::advance(std::chrono::seconds(1));
    drainMainLoop();
    addReminder(chores, "Second");
    // Now 3.9 seconds after First but only 2.9 after Second. A delay counted from the first save
    // would already have posted.
    Clock::advance(std::chrono::milliseconds(2900));
    drainMainLoop();
    EXPECT_EQ(changed.count, 0) << "3 seconds after the last save, not the first";
    // 3.1 seconds after Second, the delay has run out, and the two saves share a single post.
    Clock::advance(std::chrono::milliseconds(200));
    drainMainLoop();
    EXPECT_EQ(changed.count, 1);

    // The store's own notification of those saves, 4 seconds after the last: an echo.
    Clock::advance(std::chrono::milliseconds(900));
    NotificationCenter::defaultCenter().post(EventStore::changedNotification);
    EXPECT_EQ(external.count, 0);
    // Six seconds after the last save the same post is no longer taken for an echo and is passed
    // on as a change from outside.
    Clock::advance(std::chrono::seconds(2));
    NotificationCenter::defaultCenter().post(EventStore::changedNotification);
    EXPECT_EQ(external.count, 1);
}

TEST_F(DataSourceTest, AStoreChangeWithoutLocalChangesIsExternal)
{
    // No list is made in this test: that would be a local change, and the post after it could be
    // swallowed as its echo.
    Counter external(NOTIFICATION_REMINDER_STORE_EXTERNALLY_CHANGED);
    NotificationCenter::defaultCenter().post(EventStore::changedNotification);
    EXPECT_EQ(external.count, 1);
}

// A list wrapper over a folder that holds events: the store refuses to save it.
TEST_F(DataSourceTest, SavingAListPostsItsNotificationsOnlyWhenItIsReported)
{
    VirtualClock clock(utc(2026, 5, 4, 9));
    auto events = store()->newCalendar(CalendarEntityType::Event);
    events->setTitle("Meetings");
    ASSERT_TRUE(store()->saveCalendar(*events));
    // A reminder calendar that carries the identifier of the stored events calendar. Each call
    // builds a new one, so the two refused cases share no state.
    auto refused = [&] {
        auto calendar = EventCalendar::create(CalendarEntityType::Reminder);
        calendar->setCalendarIdentifier(events->calendarIdentifier());
        return KPCalendarImpl::calendarWithCalendar(calendar, dataSource(), KPCalendarTypeList);
    };
    struct Case {
        const char* what;
        bool good;
        bool handler;
        int listChanged;
        int storeChanged;
    };
    // Both notifications stay away only when a handler has received the error. Without a handler
    // the refused save still posts them, as the third case expects.
    for (const auto& test : std::vector<Case> {
             { "saved", true, true, 1, 1 },
             { "refused, with a handler", false, true, 0, 0 },
             { "refused, without a handler", false, false, 1, 1 },
         }) {
        // The store notification of a save is held back, so the one from the case before must go
        // out before this case's counters are made.
        drainMainLoop();
        Clock::advance(std::chrono::seconds(10));
        drainMainLoop();
        Counter listChanged(NOTIFICATION_CALENDAR_CHANGED);
        Counter storeChanged(NOTIFICATION_REMINDER_STORE_CHANGED);
        RefPtr<KPCalendar> list = test.good ? dataSource()->newCalendar() : RefPtr<KPCalendar>(refused());
        list->setTitle(test.what);
        String reported;
        bool saved = test.handler ? dataSource()->saveCalendar(*list, [&](const String& error) { reported = error; })
                                  : dataSource()->saveCalendar(*list, nullptr);
        EXPECT_EQ(saved, test.good) << test.what;
        // The text is filled in only when the save is refused and a handler was given; a
        // successful save must not call the handler with an error.
        EXPECT_EQ(!reported.isEmpty(), !test.good && test.handler) << test.what;
        // Checked before the clock moves: the list's notification is not held back, while the
        // store's needs the 4 seconds below to pass its 3 second delay.
        EXPECT_EQ(listChanged.count, test.listChanged) << test.what << ": at once";
        Clock::advance(std::chrono::seconds(4));
        drainMainLoop();
        EXPECT_EQ(storeChanged.count, test.storeChanged) << test.what;
    }
}

TEST_F(DataSourceTest, SavingWithoutAnActionDropsItFromTheCacheEvenWhenTheSaveFails)
{
    auto chores = makeList("Chores");
    auto action = make<KPAction>();
    action->initWithUid("reminder:7F0A4C2E-0D1E-4F51-9C4B-2B7AC9D2E001", "Water plants", nullptr, -1);
    auto reminder = addReminder(chores, "Plants", [&](KPReminder& reminder) { reminder.setAction(action); });
    // Saving the reminder with its action has put it in the cache under the action's uid. Without
    // this check the empty lookup at the end would prove nothing.
    EXPECT_EQ(dataSource()->cachedReminderForActionUID(action->uid()), reminder);
    reminder->setAction(nullptr);
    // Into a list the store has never saved: the save fails.
    reminder->setCalendar(dataSource()->newCalendar());
    String error;
    // The reminder no longer carries the action, so its cache entry must go even though the store
    // keeps nothing of this save. The local reference keeps the action alive, so its uid can still
    // be asked for afterwards.
    EXPECT_FALSE(dataSource()->saveReminder(*reminder, [&](const String& reason) { error = reason; }));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(dataSource()->cachedReminderForActionUID(action->uid()));
}

TEST_F(DataSourceTest, LookupsAndTags)
{
    auto chores = makeList("Chores");
    auto reminder = addReminder(chores, "Sweep", [](KPReminder& reminder) { reminder.setTags({ "garden", "home" }); });
    auto byIdentifier = dataSource()->reminderByCalendarItemIdentifier(reminder->calendarItemIdentifier());
    auto byExternal = dataSource()->reminderByCalendarItemExternalIdentifier(reminder->calendarItemExternalIdentifier());
    ASSERT_TRUE(byIdentifier && byExternal);
    // The wrappers are different objects for one stored item, so reminders have to be compared
    // with isEqual and not by address.
    EXPECT_TRUE(byIdentifier->isEqual(*reminder));
    EXPECT_NE(byIdentifier.get(), byExternal.get()) << "every lookup makes a wrapper";
    EXPECT_TRUE(byIdentifier->isEqual(*byExternal));
    EXPECT_FALSE(dataSource()->reminderByCalendarItemIdentifier("nothing-here"));
    // Tags become known as reminders are read.
    EXPECT_EQ(byIdentifier->tags().size(), 2u);
    // Garden and home stand in one alphabetical list with tags this test never set. The tags are
    // read from the reminder first, since reading is what makes them known.
    EXPECT_EQ(dataSource()->tags(), (std::vector<String> { "garden", "home", "office", "shopping", "travel", "work" }));
}

} // namespace

namespace {

// The files an action of a reminder holds in its variables are in use for the store's clean-up, also
// after a restart, until the reminder goes.
TEST_F(DataSourceTest, FilesOfRemindersActionsSurviveTheCleanUp)
{
    // This local is the action store and hides the fixture's store() for the rest of the test.
    auto store = KPActionDataSource::dataSource();
    std::filesystem::path downloads(KPActionDataSource::downloadsFolder().utf8());
    std::filesystem::create_directories(downloads);
    std::filesystem::path kept = downloads / "plan.pdf";
    std::filesystem::path unused = downloads / "unused.pdf";
    std::ofstream(kept) << "plan";
    std::ofstream(unused) << "old";

    auto home = makeList("Home");
    auto trip = addReminder(home, "Trip", [&](KPReminder& r) {
        auto action = KPAction::actionWithUid("reminder:9A8B7C6D-5E4F-4A3B-8C2D-1E0F9A8B7C6D", "Show the plan", nullptr, -1);
        // The path held as text in this variable is the only link between the action and plan.pdf;
        // unused.pdf has none, which is why the clean-up takes it.
        action->actionContext()->setValueForVariable("a:plan", Value(String(kept.string())));
        r.setAction(action);
    });
    // Plays the process after a restart: built after the reminder was saved, it has to find the
    // files in use from what is stored.
    auto restarted = make<KPRemindersDataSourceImpl>();
    // With the fixture's data source released, only the restarted one is left to speak for the
    // file.
    dataSource()->releaseResources();
    store->removeTemporaryFiles();
    EXPECT_TRUE(std::filesystem::exists(kept));
    EXPECT_FALSE(std::filesystem::exists(unused));

    // The reminder is looked up again through the restarted data source, so the deletion works on
    // a wrapper of its own and not on the one made before.
    ASSERT_TRUE(restarted->deleteReminder(*restarted->reminderByCalendarItemIdentifier(trip->calendarItemIdentifier()), nullptr));
    store->removeTemporaryFiles();
    EXPECT_FALSE(std::filesystem::exists(kept)) << "the reminder is gone";
    restarted->releaseResources();
}

} // namespace
