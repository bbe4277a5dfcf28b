/*
 * Runs the find, load and update tasks for events and reminders against a store, with the clock
 * set to 10:00 UTC on 15 April 2026. The fixture's helpers save calendars and items, finder makes
 * a task that writes to one agreed variable, and titles turns that output into plain strings whose
 * order can be compared. Search windows follow from the clock, so the dates of the items decide
 * which of them a default search finds. The last case runs nothing and only compares the texts by
 * which tasks describe themselves.
 */
#include "PersonalTaskSupport.h"
#include "privacy/PrivacyAccess.h"
#include "runtime/Array.h"
#include "support/VirtualClock.h"
#include "tasks/personal/KPTask_FindEvents.h"
#include "tasks/personal/KPTask_FindReminders.h"
#include "tasks/personal/KPTask_LoadEvents.h"
#include "tasks/personal/KPTask_LoadReminders.h"
#include "tasks/personal/KPTask_UpdateEvent.h"
#include "tasks/personal/KPTask_UpdateReminder.h"
#include "text/AttributedString.h"
#include "utilities/KPEventValueHolder.h"
#include "utilities/KPReminderValueHolder.h"

using namespace Orvex;
using namespace OrvexTest;
using namespace PersonalTest;

namespace {

class FindItemsTest : public PersonalTaskTest {
public:
    FindItemsTest()
        : m_clock(utc(2026, 4, 15, 10, 0, 0))
    {
    }

    RefPtr<EventCalendar> calendar(CalendarEntityType type, const char* title)
    {
        auto calendar = store()->newCalendar(type);
        calendar->setTitle(title);
        // Saved before it is returned, because the items made later name it as their calendar. A
        // failed save marks the test as failed but still hands the object back.
        EXPECT_TRUE(store()->saveCalendar(*calendar));
        return calendar;
    }
    RefPtr<CalendarEvent> event(const RefPtr<EventCalendar>& calendar, const char* title, Date start)
    {
        auto event = store()->newEvent();
        event->setTitle(title);
        event->setStartDate(start);
        // Half an hour long: an event at 07:00 ends at 07:30, which keeps it inside the one-hour
        // window used further down.
        event->setEndDate(start.addingTimeInterval(1800));
        event->setCalendar(calendar);
        EXPECT_TRUE(store()->save(*event));
        return event;
    }
    RefPtr<CalendarReminder> reminder(const RefPtr<EventCalendar>& list, const char* title, std::optional<Date> due, bool completed = false)
    {
        auto reminder = store()->newReminder();
        reminder->setTitle(title);
        // Without a date the due components stay unset, and that is what makes a reminder undated
        // for the search.
        if (due)
            reminder->setDueDateComponents(ItemDateComponents::fromDate(*due, "UTC", true));
        reminder->setCompleted(completed);
        reminder->setCalendar(list);
        EXPECT_TRUE(store()->save(*reminder));
        return reminder;
    }
    // The titles of the items in the output, in order.
    static std::vector<String> titles(const RunResult& result, const char* variable = "found")
    {
        std::vector<String> list;
        // The pointer is null when the variable is missing or holds no array. The loop is then
        // skipped and the list stays empty, so a run without output compares equal to an empty
        // list of titles.
        auto* holders = result.variable(variable).as<Array>();
        for (size_t index = 0; holders && index < holders->count(); ++index) {
            auto* holder = holders->at(index).as<KPValueHolder>();
            // An element that is no holder, or holds no calendar item, ends up as "?". It keeps
            // its place in the list, so a wrong element breaks the comparison instead of vanishing
            // from it.
            auto item = holder ? holder->value() : Value();
            list.push_back(item.as<CalendarItem>() ? item.as<CalendarItem>()->title() : String("?"));
        }
        return list;
    }
    template<typename T> static RefPtr<T> finder()
    {
        auto task = KPTask::newTask<T>(1);
        // Must match the default variable name that titles reads.
        task->setOut("found");
        return task;
    }

private:
    VirtualClock m_clock;
};

using Titles = std::vector<String>;

TEST_F(FindItemsTest, EventsOfTodayTheRangeAndTheCalendars)
{
    auto home = calendar(CalendarEntityType::Event, "Home");
    auto work = calendar(CalendarEntityType::Event, "Work");
    event(home, "breakfast", utc(2026, 4, 15, 7, 0, 0));
    event(work, "standup", utc(2026, 4, 15, 9, 0, 0));
    event(home, "tomorrow", utc(2026, 4, 16, 8, 0, 0));
    event(work, "next week", utc(2026, 4, 22, 9, 0, 0));

    auto today = finder<KPTask_FindEvents>();
    // Both events are over by the clock's 10:00, and the one at 08:00 tomorrow is less than 24
    // hours ahead. The result therefore shows that the default window is the day itself, not a day
    // counted from now.
    EXPECT_EQ(titles(*runTasks({ today })), (Titles { "breakfast", "standup" }));

    auto hour = finder<KPTask_FindEvents>();
    hour->setStartDate("from");
    hour->setEndDate("length");
    // A number as the end is a length in seconds from the start: 06:30 plus 3600 gives 07:30.
    // Breakfast at 07:00 lies inside, the standup at 09:00 does not.
    EXPECT_EQ(titles(*runTasks({ setVariables({ { "from", Value(utc(2026, 4, 15, 6, 30, 0)) }, { "length", Value(3600) } }), hour })),
        (Titles { "breakfast" }));

    // The end no date or length stands for: the default day, not every event to come.
    auto unbounded = finder<KPTask_FindEvents>();
    unbounded->setStartDate("from");
    unbounded->setEndDate("to");
    // One day from noon on the 15th reaches noon on the 16th. That takes in the event at 08:00 and
    // leaves out the one on the 22nd, which an open end would have returned too.
    EXPECT_EQ(titles(*runTasks({ setVariables({ { "from", Value(utc(2026, 4, 15, 12, 0, 0)) }, { "to", Value(String("later")) } }), unbounded })),
        (Titles { "tomorrow" }));

    auto lists = finder<KPTask_FindEvents>();
    lists->setStartDate("from");
    lists->setEndDate("to");
    auto variables = setVariables({ { "from", Value(utc(2026, 4, 1)) }, { "to", Value(utc(2026, 5, 1)) } });
    lists->setList("Home,Work");
    // Both names match, and the window from 1 April to 1 May holds all four events.
    EXPECT_EQ(titles(*runTasks({ variables, lists })).size(), 4u);
    lists->setList("Home, Work");
    // The names are split at the comma alone. The blank stays with the second name, which then
    // matches no calendar, so only the two events of Home are left.
    EXPECT_EQ(titles(*runTasks({ variables, lists })), (Titles { "breakfast", "tomorrow" }));
    lists->setList("Travel");
    // A name that matches no calendar gives an empty result, not a search through every calendar.
    EXPECT_EQ(titles(*runTasks({ variables, lists })), Titles {});

    auto dash = finder<KPTask_FindEvents>();
    // A dash asks for items without a date. No event here matches that, while the reminder search
    // below uses it to pick the undated ones.
    dash->setStartDate("-");
    EXPECT_EQ(titles(*runTasks({ dash })), Titles {});
}

// The filter picks first and the limit counts what it kept.
TEST_F(FindItemsTest, FilterThenLimitAndFilterErrors)
{
    auto home = calendar(CalendarEntityType::Event, "Home");
    // Hours 1 to 8 give four odd and four even events, the even ones at 2, 4, 6 and 8.
    for (int hour = 1; hour <= 8; ++hour)
        event(home, hour % 2 ? "odd" : "even", utc(2026, 4, 15, hour, 0, 0));
    auto task = finder<KPTask_FindEvents>();
    task->setFilter("title == 'even'");
    task->setLimitMaxCount(true);
    task->setMaxCount(3);
    // With the limit applied first, the first three events would be odd, even, odd, and the filter
    // would leave a single one.
    EXPECT_EQ(titles(*runTasks({ task })), (Titles { "even", "even", "even" }));
    task->setMaxCount(5);
    // A limit above the number of matches has no effect: four events fit, so four come back.
    EXPECT_EQ(titles(*runTasks({ task })).size(), 4u);

    // The expression lacks its right side and cannot be parsed. Only the start of the message is
    // compared, since the rest describes the parse error.
    task->setFilter("title ==");
    auto broken = runTasks({ task });
    EXPECT_EQ(broken->outcome.result, KPTaskResult::Failed);
    EXPECT_TRUE(broken->context->failMessage().startsWith("Unable to filter events: "));

    // An undated reminder belongs to the default search, as the next case shows, so the filter has
    // an item to work on.
    reminder(calendar(CalendarEntityType::Reminder, "Errands"), "someday", std::nullopt);
    auto reminders = finder<KPTask_FindReminders>();
    reminders->setFilter("title ==");
    auto brokenReminders = runTasks({ reminders });
    EXPECT_TRUE(brokenReminders->context->failMessage().startsWith("Unable to filter reminders: "));

    auto none = finder<KPTask_FindEvents>();
    // This filter is valid and just matches nothing, so the failure comes from the mandatory flag
    // and carries the general message instead of a filter error.
    none->setFilter("title == 'nothing'");
    none->setMandatory(true);
    auto mandatory = runTasks({ none });
    EXPECT_EQ(mandatory->outcome.result, KPTaskResult::Failed);
    EXPECT_EQ(mandatory->context->failMessage(), String("Mandatory task produced no result"));
}

TEST_F(FindItemsTest, RemindersDueTodayThenUndatedNeverCompleted)
{
    auto list = calendar(CalendarEntityType::Reminder, "Errands");
    reminder(list, "due today", utc(2026, 4, 15, 17, 0, 0));
    reminder(list, "done today", utc(2026, 4, 15, 12, 0, 0), true);
    reminder(list, "due next month", utc(2026, 5, 15, 17, 0, 0));
    reminder(list, "someday", std::nullopt);
    reminder(list, "done someday", std::nullopt, true);

    // Dated reminders come before undated ones. The two completed ones are left out whether they
    // have a date or not, and 15 May lies beyond the default day.
    EXPECT_EQ(titles(*runTasks({ finder<KPTask_FindReminders>() })), (Titles { "due today", "someday" }));
    auto undated = finder<KPTask_FindReminders>();
    undated->setStartDate("-");
    // The dash drops the reminder due today as well, and the completed undated one stays out.
    EXPECT_EQ(titles(*runTasks({ undated })), (Titles { "someday" }));
    auto otherList = finder<KPTask_FindReminders>();
    otherList->setList("Groceries");
    // The list restricts undated reminders too; otherwise "someday" would turn up here.
    EXPECT_EQ(titles(*runTasks({ otherList })), Titles {});
}

TEST_F(FindItemsTest, LoadAndUpdate)
{
    auto home = calendar(CalendarEntityType::Event, "Home");
    auto first = event(home, "first", utc(2026, 4, 15, 7, 0, 0));
    auto second = event(home, "second", utc(2026, 4, 15, 8, 0, 0));
    auto load = finder<KPTask_LoadEvents>();
    load->setIn("ids");
    // The number in the middle is no identifier of an item. It is skipped without failing the run,
    // and the events around it keep their order.
    auto ids = Array::create({ Value(first->calendarItemIdentifier()), Value(12), Value(second->calendarItemIdentifier()) });
    auto loaded = runTasks({ setVariables({ { "ids", Value(ids) } }), load });
    EXPECT_EQ(titles(*loaded), (Titles { "first", "second" }));
    auto one = runTasks({ setVariables({ { "ids", Value(first->calendarItemIdentifier()) } }), load });
    // A single identifier needs no array around it, yet the output is still an array, since titles
    // can read nothing else.
    EXPECT_EQ(titles(*one), (Titles { "first" }));
    load->setMandatory(true);
    auto nothing = runTasks({ setVariables({ { "ids", Value(12) } }), load });
    EXPECT_EQ(nothing->outcome.result, KPTaskResult::Failed);
    EXPECT_EQ(nothing->context->failMessage(), String("Mandatory task produced no result"));

    // Update saves the first element of a list with the changes made to it.
    auto* holders = loaded->variable("found").as<Array>();
    ASSERT_TRUE(holders && holders->count() == 2);
    // Both loaded events are renamed in memory and neither is saved, so the store can show
    // afterwards which of them the task wrote.
    for (const auto& holder : *holders)
        holder.as<KPEventValueHolder>()->eventValue().as<CalendarEvent>()->setTitle("renamed");
    auto update = KPTask::newTask<KPTask_UpdateEvent>(1);
    update->setIn("items");
    ASSERT_EQ(runTasks({ setVariables({ { "items", Value(holders) } }), update })->outcome.result, KPTaskResult::Success);
    auto stored = store()->calendarItem(first->calendarItemIdentifier());
    EXPECT_EQ(stored->title(), String("renamed"));
    // The second event keeps its title in the store although its loaded object was renamed:
    // changes to a loaded item reach the store only by saving.
    EXPECT_EQ(store()->calendarItem(second->calendarItemIdentifier())->title(), String("second"));

    auto updateReminder = KPTask::newTask<KPTask_UpdateReminder>(1);
    // No variable of this name is set. Missing input is a success without effect until the task is
    // mandatory, and then it fails with a message of its own, not the general one of the find and
    // load tasks.
    updateReminder->setIn("nothing");
    EXPECT_EQ(runTasks({ updateReminder })->outcome.result, KPTaskResult::Success);
    updateReminder->setMandatory(true);
    auto missing = runTasks({ updateReminder });
    EXPECT_EQ(missing->outcome.result, KPTaskResult::Failed);
    EXPECT_EQ(missing->context->failMessage(), String("No reminder to update"));
}

TEST_F(FindItemsTest, Descriptions)
{
    auto find = finder<KPTask_FindReminders>();
    EXPECT_EQ(find->attributedDescription()->string(), String("Find reminders, starting now, ending in 1 day"));
    find->setLimitMaxCount(true);
    find->setMaxCount(5);
    find->setStartDate("from");
    find->setFilter("priority > 0");
    find->setList("Errands");
    // The two blanks after the filter are part of the expected text.
    EXPECT_EQ(find->attributedDescription()->string(),
        String("Find max 5 reminders, starting at from, ending in 1 day, matching priority > 0  from \"Errands\" list"));
    // The short form names the output variable, the start and the filter; the limit and the list
    // do not appear in it.
    EXPECT_EQ(find->description(), String("found=findReminders(from, priority > 0)"));
    EXPECT_TRUE(find->accessRequired()->contains(Value(4)));
    auto update = KPTask::newTask<KPTask_UpdateEvent>(1);
    update->setIn("item");
    EXPECT_EQ(update->attributedDescription()->string(), String("Commit changes in item event"));
}

} // namespace
