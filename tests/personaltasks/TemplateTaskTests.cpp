#include "PersonalTaskSupport.h"
#include "runtime/ClassBuilder.h"
#include "notify/NotificationCenter.h"
#include "privacy/PrivacyAccess.h"
#include "reminders/KPRemindersDataSource.h"
#include "tasks/personal/KPTask_CreateCalendarFromTemplate.h"
#include "text/AttributedString.h"
#include "utilities/NSStringExtended.h"
#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyEditor.h"
#include "image/Image.h"
#include "image/ImageCodec.h"
#include "loop/RunLoop.h"
#include "runtime/Data.h"
#include "services/KPBundleImage.h"
#include "ui/NavigationController.h"
#include "viewers/KPChooserView.h"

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
            { "T1", "Packing", CalendarType::Template, "EXT-PACKING", Color::create(0.9, 0.2, 0.1) },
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

TEST_F(TemplateTaskTest, TheTemplateButtonChoosesAmongTheTemplates)
{
    auto made = task(String());
    auto field = made->propertyDescriptorByName("defaultValue");
    ASSERT_TRUE(field);
    auto root = make<ViewController>();
    auto navigation = NavigationController::create(root);
    auto chooserOnTop = [&] { return RefPtr<KPChooserView>(dynamic_cast<KPChooserView*>(navigation->topViewController().get())); };

    // Without access to reminders nothing opens.
    PrivacyAccess::setStatus(PrivacyAccess::Kind::Reminders, PrivacyAccess::Status::Denied);
    made->propertyEditorButtonTapped(*field->propertyEditor(), nullptr, *field, root.get());
    while (RunLoop::main().runOnce()) { }
    EXPECT_FALSE(chooserOnTop());
    PrivacyAccess::setStatus(PrivacyAccess::Kind::Reminders, PrivacyAccess::Status::Authorized);

    made->propertyEditorButtonTapped(*field->propertyEditor(), nullptr, *field, root.get());
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return chooserOnTop() != nullptr; }, std::chrono::seconds(5)));
    auto chooser = chooserOnTop();
    EXPECT_EQ(chooser->title(), String("Templates"));
    // The templates only, by title, each with the list icon in its colour.
    std::vector<String> names;
    for (const Value& item : chooser->items()->items())
        names.push_back(made->itemName(item, *chooser));
    EXPECT_EQ(names, (std::vector<String> { "Packing", "Groceries (renamed)" }));
    auto png = [](const RefPtr<Image>& image) { return image ? std::string(ImageCodec::encodePNG(*image)->asStringView()) : std::string(); };
    std::string plainIcon = png(KPBundleImage::named("list"));
    ASSERT_FALSE(plainIcon.empty());
    std::string coloured = png(made->itemImage(chooser->items()->at(0), *chooser));
    EXPECT_FALSE(coloured.empty());
    EXPECT_NE(coloured, plainIcon);
    EXPECT_EQ(png(made->itemImage(chooser->items()->at(1), *chooser)), plainIcon);

    // A tap writes the template's token, which finds it again after a rename.
    struct FormRecorder final : KPPropertyEditorChangeDelegate {
        Value written;
        void changePropertyValue(KPPropertyDescriptor&, const Value& value) override { written = value; }
    } form;
    field->propertyEditor()->setChangeDelegate(&form);
    made->itemSelected(chooser->items()->at(1), *chooser);
    field->propertyEditor()->setChangeDelegate(nullptr);
    EXPECT_EQ(form.written, Value(NSStringExtended::stringWithTokenName("Groceries (renamed)", "EXT-GROCERIES")));
}
