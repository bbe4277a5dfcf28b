/*
 * Checks the reminder-adding task from its alert and priority texts to the reminders it leaves in
 * the store. The tests that run tasks set variables first, run the task in the same call and then
 * read the store back, both through the reminder's getters and as text lines of a field name, a
 * tab and a value. Reminders are matched to their cases by title, never by position, except where
 * only one exists. Counts of reminders and lists are part of the checks, so each test relies on
 * starting with none.
 */
#include "PersonalTaskSupport.h"
#include "model/KPAction.h"
#include "privacy/PrivacyAccess.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "tasks/personal/KPTask_AddReminder.h"
#include "tasks/personal/KPTask_Alert_ChoiceModel.h"
#include "text/AttributedString.h"
#include "utilities/KPDate.h"
#include "utilities/KPReminderValueHolder.h"
#include <algorithm>

using namespace Orvex;
using namespace OrvexTest;
using namespace PersonalTest;

namespace {

class AddReminderTest : public PersonalTaskTest {
public:
    // Gives every task the same output variable, "added". When two such tasks share a run, one
    // needs another name or the later result replaces the earlier.
    static RefPtr<KPTask_AddReminder> task(const char* title)
    {
        auto reminder = KPTask::newTask<KPTask_AddReminder>(1);
        reminder->setReminder(title);
        reminder->setOut("added");
        return reminder;
    }
    // The reminders of every list.
    static std::vector<RefPtr<CalendarReminder>> reminders() { return store()->reminders(ReminderQuery {}); }
    // Matches a whole line, so a wrong second or an extra character counts as missing.
    static bool has(const std::vector<std::string>& fields, const std::string& line)
    {
        return std::find(fields.begin(), fields.end(), line) != fields.end();
    }
};

// A plain TEST without the fixture, because these functions need no store and no run.
TEST(AddReminderAlerts, OffsetsTheirTextsAndTheChoiceModel)
{
    std::vector<int32_t> listed;
    for (const auto& alert : *KPTask_AddReminder::listAlerts())
        listed.push_back(alert.intValue());
    // The order matters as well as the values: the choice model below answers with positions in
    // this same sequence, so a new offset in the middle shifts the indexes after it.
    EXPECT_EQ(listed, (std::vector<int32_t> { -1, 0, 1, 5, 10, 15, 30, 45, 60, 120, 1440, 2880 }));

    // Any negative offset reads as None. Larger offsets are cut down to whole units: 4000 minutes
    // is 2 full days of 1440 with 1120 left over, and the rest is dropped.
    const std::pair<int32_t, const char*> texts[] = { { -1, "None" }, { -30, "None" },
        { 0, "At time of event or reminder" }, { 1, "1 minute before" }, { 45, "45 minutes before" },
        { 60, "1 hour" }, { 90, "1 hours before" }, { 120, "2 hours before" }, { 1440, "1 day" },
        { 2880, "2 days before" }, { 4000, "2 days before" } };
    for (const auto& [minutes, text] : texts)
        EXPECT_EQ(KPTask_AddReminder::alertAsString(minutes), String(text)) << minutes;

    KPTask_Alert_ChoiceModel model;
    EXPECT_EQ(model.choiceCount(), 12u);
    EXPECT_EQ(model.choiceNameAtIndex(0), String("None"));
    EXPECT_EQ(model.choiceValueAtIndex(11), Value(2880));
    // 30 is the seventh offset, hence index 6. A number that is not listed gives -1, and so does
    // the text "30", since text is not converted to a number here.
    EXPECT_EQ(model.choiceIndexForValue(Value(30)), 6);
    EXPECT_EQ(model.choiceIndexForValue(Value(20)), -1);
    EXPECT_EQ(model.choiceIndexForValue(Value(String("30"))), -1);
    EXPECT_EQ(KPTask_AddReminder::priorityName(Value(9)), String("!"));
}

// A date at noon is a time like any other; only a date picked as a day makes a reminder without a time.
TEST_F(AddReminderTest, NoonKeepsItsTimeAndPickedDaysHaveNone)
{
    // Both reminders are due at this same instant, so any difference between them comes from the
    // kind of date and not from the hour.
    Date noon = utc(2026, 3, 10, 12, 0, 0);
    auto timed = task("Noon call");
    timed->setDate("due");
    auto day = task("All day");
    day->setDate("day");
    // Replaces the shared output name, so that "added" still holds the timed reminder when it is
    // checked at the end.
    day->setOut("dayReminder");
    auto result = runTasks({ setVariables({ { "due", Value(noon) },
                            { "day", Value(KPDate::dateWithDate(noon, KPDate::DateOnly)) } }),
        timed, day });
    ASSERT_EQ(result->outcome.result, KPTaskResult::Success);

    auto items = reminders();
    ASSERT_EQ(items.size(), 2u);
    for (const auto& item : items) {
        auto fields = readBack(*item);
        // The alarm of the default offset 0 rings at the date's moment either way.
        EXPECT_TRUE(has(fields, "alarm\tutc 2026-03-10T12:00:00")) << item->title().utf8();
        if (item->title() == String("Noon call")) {
            EXPECT_TRUE(has(fields, "due\tutc 2026-03-10T12:00:00"));
            EXPECT_FALSE(item->isAllDay());
        } else {
            EXPECT_TRUE(has(fields, "due\tdate 2026-03-10"));
            EXPECT_TRUE(item->isAllDay());
        }
    }
    // The output is a holder around the reminder and not the reminder itself, so both layers are
    // checked before they are used.
    auto* holder = result->variable("added").as<KPReminderValueHolder>();
    ASSERT_TRUE(holder);
    auto* held = holder->reminderValue().as<CalendarReminder>();
    ASSERT_TRUE(held);
    EXPECT_EQ(held->title(), String("Noon call"));
}

TEST_F(AddReminderTest, AlertOffsetsFromTheDefaultAndTheVariable)
{
    struct Case {
        const char* title;
        Value due;
        int32_t defaultAlert;
        Value alert;
        const char* expectedAlarm; // null: no alarm
    };
    Date due = utc(2026, 5, 1, 9, 30, 0);
    // The offset is taken from the due time: 9:30 less 30 minutes is 9:00, and a variable of 15
    // beats the default and gives 9:15. Text in the variable counts as 0, so the alarm is at 9:30
    // and the default of 30 is not used. The text "tomorrow" is no date, so there is nothing to
    // count an alarm from.
    const Case cases[] = {
        { "thirty", Value(due), 30, Value(), "alarm\tutc 2026-05-01T09:00:00" },
        { "none", Value(due), -1, Value(), nullptr },
        { "variable wins", Value(due), 30, Value(15), "alarm\tutc 2026-05-01T09:15:00" },
        { "text counts as zero", Value(due), 30, Value(String("abc")), "alarm\tutc 2026-05-01T09:30:00" },
        { "no date no alarm", Value(String("tomorrow")), 30, Value(), nullptr },
    };
    for (const auto& testCase : cases) {
        auto reminder = task(testCase.title);
        reminder->setDate("due");
        reminder->setDefaultAlert(testCase.defaultAlert);
        // The task is told of the variable only when the case has a value for it. Otherwise the
        // default alert is what the case tests.
        if (testCase.alert)
            reminder->setAlert("alert");
        auto result = runTasks({ setVariables({ { "due", testCase.due }, { "alert", testCase.alert } }), reminder });
        ASSERT_EQ(result->outcome.result, KPTaskResult::Success) << testCase.title;
    }
    auto items = reminders();
    // One reminder for each case, which also catches a run that stores its reminder twice.
    ASSERT_EQ(items.size(), std::size(cases));
    for (const auto& testCase : cases) {
        auto item = std::find_if(items.begin(), items.end(), [&](auto& item) { return item->title() == String(testCase.title); });
        ASSERT_NE(item, items.end()) << testCase.title;
        auto fields = readBack(**item);
        // A search from position 0 tests only the start of the line. Counting the alarms, and not
        // just finding one, shows that the variable's alarm replaces the default one and is not
        // added to it.
        auto alarms = std::count_if(fields.begin(), fields.end(), [](auto& line) { return line.rfind("alarm\t", 0) == 0; });
        if (testCase.expectedAlarm) {
            EXPECT_EQ(alarms, 1) << testCase.title;
            EXPECT_TRUE(has(fields, testCase.expectedAlarm)) << testCase.title;
        } else {
            EXPECT_EQ(alarms, 0) << testCase.title;
        }
        // Compares two truth values, so it checks both directions: this one case has no due date,
        // and every other case has one.
        EXPECT_EQ(String(testCase.title) == String("no date no alarm"), !(*item)->dueDate()) << testCase.title;
    }
}

TEST_F(AddReminderTest, PriorityAndCompletedOverrides)
{
    struct Case {
        const char* title;
        Value priority;
        Value completed;
        int32_t expectedPriority;
        bool expectedCompleted;
    };
    // A priority outside the range, such as 10 or -1, becomes 0 and not the default of 5, while
    // the text "1" is read as the number 1. For completion the number 1 counts as yes, but 2 and
    // the text "YES" do not.
    const Case cases[] = {
        { "ten", Value(10), Value(), 0, false },
        { "negative", Value(-1), Value(), 0, false },
        { "lowest", Value(9), Value(1), 9, true },
        { "text yes", Value(String("1")), Value(String("YES")), 1, false },
        { "two", Value(), Value(2), 5, false },
    };
    for (const auto& testCase : cases) {
        auto reminder = task(testCase.title);
        // The default differs from 0, so a missing priority, which gives 5, can be told from a
        // refused one.
        reminder->setPriorityDefault(5);
        if (testCase.priority)
            reminder->setPriority("priority");
        if (testCase.completed)
            reminder->setCompleted("completed");
        auto result = runTasks({ setVariables({ { "priority", testCase.priority }, { "completed", testCase.completed } }), reminder });
        ASSERT_EQ(result->outcome.result, KPTaskResult::Success) << testCase.title;
    }
    for (const auto& item : reminders()) {
        auto testCase = std::find_if(std::begin(cases), std::end(cases), [&](auto& c) { return item->title() == String(c.title); });
        ASSERT_NE(testCase, std::end(cases));
        EXPECT_EQ(item->priority(), testCase->expectedPriority) << testCase->title;
        EXPECT_EQ(item->isCompleted(), testCase->expectedCompleted) << testCase->title;
        auto fields = readBack(*item);
        // The stored status line has to agree with the getter, and it must be absent when the
        // reminder is still open.
        EXPECT_EQ(has(fields, "status\tCOMPLETED"), testCase->expectedCompleted) << testCase->title;
    }
    // A completed default with no variable completes it too.
    auto done = task("done by default");
    // No variable is named for completion here, so the default alone decides.
    done->setCompletedDefault(true);
    ASSERT_EQ(runTasks({ done })->outcome.result, KPTaskResult::Success);
    auto items = reminders();
    EXPECT_TRUE(std::any_of(items.begin(), items.end(), [](auto& item) { return item->title() == String("done by default") && item->isCompleted(); }));
}

// The list is found whatever the case of its letters; a missing one is made only when the person says so.
TEST_F(AddReminderTest, ListsAreMatchedAndMadeOnlyWhenAsked)
{
    auto work = store()->newCalendar(CalendarEntityType::Reminder);
    work->setTitle("work");
    ASSERT_TRUE(store()->saveCalendar(*work));

    auto matched = task("file taxes");
    matched->setList("Work");
    ASSERT_EQ(runTasks({ matched })->outcome.result, KPTaskResult::Success);
    // Still one list, so "Work" was resolved to the saved "work" and no second list was made
    // beside it.
    ASSERT_EQ(store()->calendars(CalendarEntityType::Reminder).size(), 1u);
    ASSERT_EQ(reminders().size(), 1u);
    // Compares identifiers, because a title alone would not tell the saved list from a new one
    // with a similar name.
    EXPECT_EQ(reminders()[0]->calendar()->calendarIdentifier(), work->calendarIdentifier());

    // Nothing can ask here: no list is made and the run says why.
    auto missing = task("buy milk");
    missing->setList("Groceries");
    auto refused = runTasks({ missing });
    EXPECT_EQ(refused->outcome.result, KPTaskResult::Failed);
    EXPECT_EQ(refused->context->failMessage(), String("There is no list named \"Groceries\""));
    EXPECT_EQ(store()->calendars(CalendarEntityType::Reminder).size(), 1u);
    EXPECT_EQ(reminders().size(), 1u);

    auto& presenter = scripted();
    // The answer is given to the presenter before the run, because the question comes up while the
    // run is under way. With "No" the run fails and the number of lists stays at one.
    presenter.tapActionWithTitle("No");
    EXPECT_EQ(runOnThread(grantedAction({ missing }))->outcome.result, KPTaskResult::Failed);
    EXPECT_EQ(store()->calendars(CalendarEntityType::Reminder).size(), 1u);
    presenter.tapActionWithTitle("Yes");
    // The same task object runs again, so an earlier refusal must not stick to it. This time the
    // list is made and the run succeeds.
    auto agreed = runOnThread(grantedAction({ missing }));
    EXPECT_EQ(agreed->outcome.result, KPTaskResult::Success);
    EXPECT_TRUE(presenter.failures().empty());
    auto lists = store()->calendars(CalendarEntityType::Reminder);
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_TRUE(std::any_of(lists.begin(), lists.end(), [](auto& list) { return list->title() == String("Groceries"); }));
}

TEST_F(AddReminderTest, NoTitleAndNoAccessFailWithoutWaiting)
{
    // This title is not empty as written, but its variable has no value, so nothing is left once
    // it is filled in. The input is unset too and cannot help.
    auto untitled = task("$(nothing)");
    untitled->setIn("empty");
    auto result = runTasks({ untitled });
    EXPECT_EQ(result->outcome.result, KPTaskResult::Failed);
    EXPECT_EQ(result->context->failMessage(), String("Unable to create reminder - no title"));
    EXPECT_TRUE(reminders().empty());

    // The input's text stands for a missing title.
    auto fromInput = task("");
    fromInput->setIn("text");
    ASSERT_EQ(runTasks({ setVariables({ { "text", Value(String("from input")) } }), fromInput })->outcome.result, KPTaskResult::Success);
    // Exactly one reminder, so the failed run before it left nothing behind.
    ASSERT_EQ(reminders().size(), 1u);
    EXPECT_EQ(reminders()[0]->title(), String("from input"));

    PrivacyAccess::setStatus(PrivacyAccess::Kind::Reminders, PrivacyAccess::Status::Denied);
    auto denied = runTasks({ task("refused") });
    // Put back before the checks, so that later runs do not meet the refused status.
    PrivacyAccess::setStatus(PrivacyAccess::Kind::Reminders, PrivacyAccess::Status::NotDetermined);
    EXPECT_EQ(denied->outcome.result, KPTaskResult::Failed);
    EXPECT_EQ(denied->context->failMessage(), String("No access to Reminders. You should allow it in Settings."));
    EXPECT_EQ(reminders().size(), 1u);
}

TEST_F(AddReminderTest, DescriptionsAndStoredForm)
{
    auto reminder = task("Call Ann");
    reminder->setDate("when");
    reminder->setDefaultAlert(60);
    reminder->setList("Home");
    // The offset of 60 appears as its alert text, "1 hour", and the date as the name of its
    // variable.
    EXPECT_EQ(reminder->attributedDescription()->string(), String("Add \"Call Ann\" reminder due at when with alert 1 hour to \"Home\" list"));
    // Without a date there is nothing to be alerted about, so the alert part goes too, although
    // the default alert is still 60.
    reminder->setDate("");
    EXPECT_EQ(reminder->attributedDescription()->string(), String("Add \"Call Ann\" reminder to \"Home\" list"));
    EXPECT_TRUE(reminder->accessRequired()->contains(Value(4)));

    // The stored form keeps the offset as a number under its own key, not as the text shown in the
    // description.
    auto record = reminder->store(Value());
    EXPECT_EQ(record->get("defaultAlert"), Value(60));
    EXPECT_EQ(record->get("list"), Value(String("Home")));
    auto copy = reminder->clone();
    // The cast is unchecked and relies on the clone being of the same task type as its source.
    EXPECT_EQ(static_cast<KPTask_AddReminder&>(*copy).list(), String("Home"));
}

} // namespace
