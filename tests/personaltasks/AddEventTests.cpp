/*
 * Runs event-adding tasks against the calendar store and compares the stored event, or the reason
 * for a failed run, with what is expected. A task holds only the names of variables for its start
 * and end, so a setVariables step has to come before it in the same run to give them values.
 * Stored events are then looked up by title, which makes the title the key between a case and its
 * result. The last test runs nothing and checks only what a configured task says about itself.
 */
#include "PersonalTaskSupport.h"
#include "privacy/PrivacyAccess.h"
#include "support/VirtualClock.h"
#include "runtime/Set.h"
#include "tasks/personal/KPTask_AddEvent.h"
#include "text/AttributedString.h"
#include "utilities/KPDate.h"
#include <algorithm>

using namespace Orvex;
using namespace OrvexTest;
using namespace PersonalTest;

namespace {

class AddEventTest : public PersonalTaskTest {
public:
    static RefPtr<KPTask_AddEvent> task(const char* title)
    {
        auto event = KPTask::newTask<KPTask_AddEvent>(1);
        event->setEvent(title);
        return event;
    }
    // Compares titles exactly and returns the first match, so titles must differ within a test. An
    // event that starts and ends outside 2000 to 2100 counts as absent, and absent gives null.
    static RefPtr<CalendarEvent> eventTitled(const char* title)
    {
        for (const auto& event : store()->events(utc(2000, 1, 1), utc(2100, 1, 1))) {
            if (event->title() == String(title))
                return event;
        }
        return nullptr;
    }
};

// Start and end from dates, durations and values that are neither.
TEST_F(AddEventTest, StartsAndEnds)
{
    // Pins the current moment to 08:00, which the cases without a usable start fall back to. The
    // optional allows the clock to be ended before the test is over.
    std::optional<VirtualClock> clock(std::in_place, utc(2026, 7, 1, 8, 0, 0));
    Date start = utc(2026, 7, 2, 14, 0, 0);
    struct Case {
        const char* title;
        Value start;
        Value end;
        Date expectedStart;
        Date expectedEnd;
    };
    // A number as the end is a length in seconds: 14:00 plus 5400 gives 15:30, and 0 is kept as no
    // length. An empty or text end gives one hour instead, so "later" ends at 15:00. An empty or
    // text start becomes the pinned 08:00.
    const Case cases[] = {
        { "now for an hour", Value(), Value(), utc(2026, 7, 1, 8, 0, 0), utc(2026, 7, 1, 9, 0, 0) },
        { "ninety minutes", Value(start), Value(5400), start, utc(2026, 7, 2, 15, 30, 0) },
        { "no length", Value(start), Value(0), start, start },
        { "text end", Value(start), Value(String("later")), start, utc(2026, 7, 2, 15, 0, 0) },
        { "text start", Value(String("soon")), Value(utc(2026, 7, 1, 10, 0, 0)), utc(2026, 7, 1, 8, 0, 0), utc(2026, 7, 1, 10, 0, 0) },
        { "picked end", Value(start), Value(KPDate::dateWithDate(utc(2026, 7, 3), KPDate::DateOnly)), start, utc(2026, 7, 3) },
    };
    for (const auto& testCase : cases) {
        auto event = task(testCase.title);
        // These are variable names, not values. All cases share the two names, since each run
        // fills them anew.
        event->setStartDate("start");
        event->setEndDate("end");
        auto result = runTasks({ setVariables({ { "start", testCase.start }, { "end", testCase.end } }), event });
        ASSERT_EQ(result->outcome.result, KPTaskResult::Success) << testCase.title;
    }
    // All events are stored by now, and the lookups use fixed bounds, so the pinned time is no
    // longer needed.
    clock.reset();
    for (const auto& testCase : cases) {
        auto event = eventTitled(testCase.title);
        ASSERT_TRUE(event) << testCase.title;
        EXPECT_EQ(event->startDate(), testCase.expectedStart) << testCase.title;
        EXPECT_EQ(event->endDate(), testCase.expectedEnd) << testCase.title;
    }
    auto fields = readBack(*eventTitled("ninety minutes"));
    EXPECT_NE(std::find(fields.begin(), fields.end(), "dtstart\tutc 2026-07-02T14:00:00"), fields.end());
    EXPECT_NE(std::find(fields.begin(), fields.end(), "dtend\tutc 2026-07-02T15:30:00"), fields.end());
    // The default offset 0 rings at the start.
    EXPECT_NE(std::find(fields.begin(), fields.end(), "alarm\tutc 2026-07-02T14:00:00"), fields.end());
}

TEST_F(AddEventTest, AllDayAlarmCountsFromTheStartValue)
{
    // The alarm is counted from the full start value: 16:45 less 15 minutes is 16:30. The stored
    // start keeps only the day, and counting from its midnight would put the alarm on the day
    // before.
    Date start = utc(2026, 9, 10, 16, 45, 0);
    auto event = task("holiday");
    event->setStartDate("start");
    event->setAllDay(true);
    event->setDefaultAlert(15);
    // The placeholder is filled from the variable "what" during the run, so the stored note reads
    // "bring towels".
    event->setNote("bring $(what)");
    event->setUrl("https://example.org/trip");
    ASSERT_EQ(runTasks({ setVariables({ { "start", Value(start) }, { "what", Value(String("towels")) } }), event })->outcome.result,
        KPTaskResult::Success);
    auto stored = eventTitled("holiday");
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->isAllDay());
    auto fields = readBack(*stored);
    EXPECT_NE(std::find(fields.begin(), fields.end(), "alarm\tutc 2026-09-10T16:30:00"), fields.end());
    EXPECT_NE(std::find(fields.begin(), fields.end(), "dtstart\tdate 2026-09-10"), fields.end());
    EXPECT_NE(std::find(fields.begin(), fields.end(), "description\tbring towels"), fields.end());
    EXPECT_NE(std::find(fields.begin(), fields.end(), "url\thttps://example.org/trip"), fields.end());
}

TEST_F(AddEventTest, CalendarsNoTitleAndNoAccess)
{
    auto family = store()->newCalendar(CalendarEntityType::Event);
    family->setTitle("Family");
    ASSERT_TRUE(store()->saveCalendar(*family));
    auto matched = task("dinner");
    // The leading space and the small f both differ from the saved title, so the match has to
    // ignore outer blanks and case.
    matched->setCalendar(" family");
    ASSERT_EQ(runTasks({ matched })->outcome.result, KPTaskResult::Success);
    EXPECT_EQ(eventTitled("dinner")->calendar()->calendarIdentifier(), family->calendarIdentifier());

    auto missing = task("meeting");
    missing->setCalendar("Office");
    auto refused = runTasks({ missing });
    EXPECT_EQ(refused->outcome.result, KPTaskResult::Failed);
    EXPECT_EQ(refused->context->failMessage(), String("There is no calendar named \"Office\""));
    // Still one calendar: an unknown name fails the run and does not create the calendar.
    EXPECT_EQ(store()->calendars(CalendarEntityType::Event).size(), 1u);

    auto untitled = task("");
    // No step sets this variable, so the input cannot stand in for the empty title either.
    untitled->setIn("nothing");
    auto result = runTasks({ untitled });
    EXPECT_EQ(result->outcome.result, KPTaskResult::Failed);
    EXPECT_EQ(result->context->failMessage(), String("Unable to create event - no title"));

    PrivacyAccess::setStatus(PrivacyAccess::Kind::Events, PrivacyAccess::Status::Denied);
    auto denied = runTasks({ task("refused") });
    // The status is set on the class and not on the task, so it is put back right after the run to
    // keep later runs from being refused.
    PrivacyAccess::setStatus(PrivacyAccess::Kind::Events, PrivacyAccess::Status::NotDetermined);
    EXPECT_EQ(denied->outcome.result, KPTaskResult::Failed);
    EXPECT_EQ(denied->context->failMessage(), String("No access to Calendar. You should allow it in Settings."));
    EXPECT_FALSE(eventTitled("refused"));
}

TEST_F(AddEventTest, DescriptionAndInput)
{
    // An empty title takes its text from the input, and so does one that mentions $(input). A
    // fixed title needs neither.
    auto event = task("");
    EXPECT_TRUE(event->takesInput());
    event->setEvent("Lunch with $(input)");
    EXPECT_TRUE(event->takesInput());
    event->setEvent("Lunch");
    EXPECT_FALSE(event->takesInput());
    EXPECT_EQ(event->attributedDescription()->string(), String("Add \"Lunch\" event starting now"));
    event->setAllDay(true);
    event->setStartDate("from");
    event->setEndDate("to");
    // The description shows the variable names "from" and "to", because their values are known
    // only during a run.
    EXPECT_EQ(event->attributedDescription()->string(), String("Add all day \"Lunch\" event, starting at from, ending at to"));
    EXPECT_TRUE(event->accessRequired()->contains(Value(3)));
}

} // namespace
