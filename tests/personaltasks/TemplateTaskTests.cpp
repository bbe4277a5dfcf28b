#include "PersonalTaskSupport.h"
#include "runtime/ClassBuilder.h"
#include "notify/NotificationCenter.h"
#include "privacy/PrivacyAccess.h"
#include "reminders/KPRemindersDataSource.h"
#include "tasks/personal/KPTask_CreateCalendarFromTemplate.h"
#include "text/AttributedString.h"
#include "utilities/NSStringExtended.h"

using namespace Orvex;
using namespace OrvexTest;
using namespace PersonalTest;

namespace {

// Two templates (one renamed since its token was made), a list named like a template that is none, and
// lists made on request.
class FakeReminders final : public KPRemindersDataSource {
    ORVEX_OBJECT(FakeReminders, KPRemindersDataSource)
public:
    FakeReminders()
    {
        m_calendars = {
            { "T1", "Packing", CalendarType::Template, "EXT-PACKING" },
            { "T2", "Groceries (renamed)", CalendarType::Template, "EXT-GROCERIES" },
            { "L1", "Chores", CalendarType::List, "EXT-CHORES" },
        };
    }
    std::vector<Calendar> calendars() override { return m_calendars; }
    std::optional<Calendar> calendarOfReminderByExternalIdentifier(const String& identifier) override
    {
        for (const auto& calendar : m_calendars) {
            if (calendar.calendarExternalIdentifier == identifier)
                return calendar;
        }
        return std::nullopt;
    }
    Created createCalendarFromTemplate(const Calendar& from, bool merge) override
    {
        merges.push_back(merge);
        made.push_back(from.title);
        if (!saveError.isEmpty())
            return { Calendar { "NEW", from.title, CalendarType::List, {} }, saveError };
        return { Calendar { String("NEW-") + String::number(int64_t(made.size())), from.title, CalendarType::List, {} }, {} };
    }
    std::vector<String> made;
    std::vector<bool> merges;
    String saveError;

private:
    std::vector<Calendar> m_calendars;
};

}

ORVEX_DEFINE_CLASS(FakeReminders)

namespace {

class TemplateTaskTest : public PersonalTaskTest {
public:
    TemplateTaskTest() { KPRemindersDataSource::install(m_reminders); }
    ~TemplateTaskTest() override { KPRemindersDataSource::install(nullptr); }

    static RefPtr<KPTask_CreateCalendarFromTemplate> task(const String& token)
    {
        auto task = KPTask::newTask<KPTask_CreateCalendarFromTemplate>(1);
        task->setTemplateIdentifier(token);
        task->setOut("list");
        return task;
    }

    RefPtr<FakeReminders> m_reminders { make<FakeReminders>() };
};

TEST_F(TemplateTaskTest, FindsTheTemplateByIdentifierThenTitle)
{
    struct Case {
        String token;
        const char* made; // null: not found
    };
    const Case cases[] = {
        { NSStringExtended::stringWithTokenName("Groceries", "EXT-GROCERIES"), "Groceries (renamed)" },
        { "Packing", "Packing" },
        { "EXT-PACKING", "Packing" },
        { "Chores", nullptr },
        { NSStringExtended::stringWithTokenName("Chores", "EXT-CHORES"), nullptr },
        { "packing", nullptr },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.token.utf8());
        m_reminders->made.clear();
        auto result = runTasks({ task(testCase.token) });
        if (!testCase.made) {
            EXPECT_EQ(result->outcome.result, KPTaskResult::Failed);
            EXPECT_EQ(result->context->failMessage(),
                String("Unable to find template: '") + NSStringExtended::tokenName(testCase.token) + "'");
            EXPECT_TRUE(m_reminders->made.empty());
            continue;
        }
        ASSERT_EQ(result->outcome.result, KPTaskResult::Success);
        EXPECT_EQ(m_reminders->made, (std::vector<String> { testCase.made }));
        EXPECT_EQ(result->variable("list"), Value("NEW-1"));
        EXPECT_EQ(result->variable("calendarTitle"), Value(testCase.made));
    }
}

TEST_F(TemplateTaskTest, OutputNotificationMergeAndInput)
{
    std::vector<Value> posted;
    auto observer = NotificationCenter::defaultCenter().addObserver(
        NOTIFICATION_CALENDAR_CREATED, [&](const Notification& notification) { posted.push_back(notification.object()); });
    auto made = task("Packing");
    EXPECT_TRUE(made->mergeIfExist()) << "a new task merges";
    EXPECT_EQ(made->attributedDescription()->string(), String("Create a new list from \"Packing\" template"));
    runTasks({ made });
    made->setMergeIfExist(false);
    runTasks({ made });
    EXPECT_EQ(m_reminders->merges, (std::vector<bool> { true, false }));
    EXPECT_EQ(posted, (std::vector<Value> { Value("NEW-1"), Value("NEW-2") }));
    EXPECT_FALSE(make<KPTask_CreateCalendarFromTemplate>()->mergeIfExist()) << "a stored task without the key does not";

    // A blank template is what the form's prompt says: the input.
    auto blank = task(String());
    EXPECT_FALSE(blank->isValid());
    blank->setIn("which");
    auto fromInput = runTasks({ setVariables({ { "which", Value("Packing") } }), blank });
    EXPECT_EQ(fromInput->outcome.result, KPTaskResult::Success);
    EXPECT_EQ(m_reminders->made.back(), String("Packing"));
}

// A list the data source could not save fully is a failure, not a success.
TEST_F(TemplateTaskTest, SaveErrorsFail)
{
    m_reminders->saveError = "The disk is full.";
    auto result = runTasks({ task("Packing") });
    EXPECT_EQ(result->outcome.result, KPTaskResult::Failed);
    EXPECT_EQ(result->context->failMessage(), String("Failed to create list: The disk is full."));
    EXPECT_FALSE(result->variable("list"));

    KPRemindersDataSource::install(nullptr);
    EXPECT_EQ(runTasks({ task("Packing") })->outcome.result, KPTaskResult::Failed);

    KPRemindersDataSource::install(m_reminders);
    PrivacyAccess::setStatus(PrivacyAccess::Kind::Reminders, PrivacyAccess::Status::Denied);
    auto denied = runTasks({ task("Packing") });
    PrivacyAccess::setStatus(PrivacyAccess::Kind::Reminders, PrivacyAccess::Status::NotDetermined);
    EXPECT_EQ(denied->outcome.result, KPTaskResult::Failed);
    EXPECT_EQ(denied->context->failMessage(), String("No access to Reminders. You should allow it in Settings."));
}

} // namespace
