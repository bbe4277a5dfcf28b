/*
 * Tests the task that makes a new list from a reminders template: how it finds the template, what
 * it outputs and announces, when it merges, how it fails, and how its form button picks a
 * template. The fixture installs a real data source filled with two templates and an ordinary
 * list, and a refusing one replaces it where saving must fail. Data source and privacy status are
 * shared by the whole process, so a test that changes them affects the runs that follow until they
 * are put back.
 */
#include "PersonalTaskSupport.h"
#include "notify/NotificationCenter.h"
#include "privacy/PrivacyAccess.h"
#include "reminders/KPRemindersConstants.h"
#include "reminders/KPRemindersDataSourceImpl.h"
#include "runtime/ClassBuilder.h"
#include "tasks/personal/KPTask_CreateCalendarFromTemplate.h"
#include "text/AttributedString.h"
#include "utilities/NSStringExtended.h"
#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyEditor.h"
#include "image/Image.h"
#include "image/ImageCodec.h"
#include "loop/RunLoop.h"
#include "runtime/Color.h"
#include "runtime/Data.h"
#include "services/KPBundleImage.h"
#include "ui/NavigationController.h"
#include "viewers/KPChooserView.h"

using namespace Orvex;
using namespace OrvexTest;
using namespace PersonalTest;

namespace {

// A data source whose lists can never be made: it knows one template and answers every copy with the
// store's refusal.
class RefusingReminders final : public KPRemindersDataSource {
    ORVEX_OBJECT(RefusingReminders, KPRemindersDataSource)
public:
    // The source is given the real template so that the search for it succeeds and the run gets as
    // far as the copy, which is the step meant to fail.
    explicit RefusingReminders(RefPtr<KPCalendar> packing)
        : m_packing(std::move(packing))
    {
    }
    RefPtr<KPReminder> reminderByCalendarItemIdentifier(const String&) override { return nullptr; }
    RefPtr<KPReminder> reminderByCalendarItemExternalIdentifier(const String&) override { return nullptr; }
    // The completion is called at once with an empty list, so a caller waiting for an answer is
    // not left hanging.
    void listReminders(ListCompletion completion, bool, bool) override { completion({}); }
    void listRemindersForCalendar(RefPtr<KPCalendar>, ListCompletion completion, bool, bool) override { completion({}); }
    KPReminders remindersForCalendar(RefPtr<KPCalendar>, bool, bool) override { return {}; }
    RefPtr<KPReminder> newReminder() override { return nullptr; }
    bool saveReminder(KPReminder&, ErrorHandler) override { return false; }
    bool deleteReminder(KPReminder&, ErrorHandler) override { return false; }
    RefPtr<KPCalendar> defaultCalendar() override { return nullptr; }
    std::optional<KPCalendars> calendarsForCalendarType(int64_t) override { return std::nullopt; }
    KPCalendars calendars() override { return { m_packing }; }
    KPCalendars customCalendars() override { return {}; }
    KPCalendars allCalendars() override { return calendars(); }
    bool saveCalendar(KPCalendar&, ErrorHandler) override { return false; }
    RefPtr<KPCalendar> newCalendar() override { return nullptr; }
    RefPtr<KPCalendar> newTemplate() override { return nullptr; }
    bool deleteCalendar(KPCalendar&, ErrorHandler) override { return false; }
    RefPtr<Dictionary> customDataForCalendar(const KPCalendar&) override { return Dictionary::create(); }
    void setCustomDataForCalendar(const KPCalendar&, RefPtr<Dictionary>, bool) override { }
    RefPtr<KPAction> actionForCalendar(const KPCalendar&, bool) override { return nullptr; }
    // Failure is reported by a null list together with a text. The task puts its own words before
    // that text, which is how "Failed to create list: The disk is full." comes about.
    void createCalendarFromTemplate(const KPCalendar&, CalendarCompletion completion, bool) override
    {
        completion(nullptr, "The disk is full.");
    }
    void copyCalendarAsTemplate(const KPCalendar&, CalendarCompletion completion, bool) override { completion(nullptr, {}); }
    std::vector<String> tags() override { return {}; }
    String calendarExternalIdentifier(const KPCalendar&) override { return {}; }
    void prepare(const std::function<void()>& completion) override { completion(); }
    bool shouldPerformAction(KPActionPerformerScheduler&, KPAction&) override { return true; }

private:
    RefPtr<KPCalendar> m_packing;
};

} // namespace

ORVEX_DEFINE_CLASS(RefusingReminders)

namespace {

// Two templates (one renamed since its token was made), a list named like a template that is none.
class TemplateTaskTest : public PersonalTaskTest {
public:
    // The order matters here. The token is made while the title is still "Groceries", and the
    // rename is saved afterwards, so the token holds an outdated name beside a valid identifier.
    // Finding this template by its token therefore proves that the identifier was used.
    TemplateTaskTest()
    {
        KPRemindersDataSource::install(m_reminders);
        m_packing = make("Packing", true);
        m_groceries = make("Groceries", true);
        m_groceriesToken = NSStringExtended::stringWithTokenName("Groceries", m_groceries->calendarExternalIdentifier());
        m_groceries->setTitle("Groceries (renamed)");
        m_reminders->saveCalendar(*m_groceries, nullptr);
        m_chores = make("Chores", false);
    }
    // The data source is uninstalled before its resources are released, so it is no longer the
    // shared one when that happens.
    ~TemplateTaskTest() override
    {
        KPRemindersDataSource::install(nullptr);
        m_reminders->releaseResources();
    }

    // This name hides the library's make inside the fixture and its tests, which is why they write
    // Orvex::make in full.
    RefPtr<KPCalendar> make(const char* title, bool isTemplate)
    {
        auto list = isTemplate ? m_reminders->newTemplate() : m_reminders->newCalendar();
        list->setTitle(title);
        EXPECT_TRUE(m_reminders->saveCalendar(*list, nullptr));
        return list;
    }
    static RefPtr<KPTask_CreateCalendarFromTemplate> task(const String& token)
    {
        auto task = KPTask::newTask<KPTask_CreateCalendarFromTemplate>(1);
        task->setTemplateIdentifier(token);
        task->setOut("list");
        return task;
    }
    // The lists made so far, by title.
    std::vector<String> madeLists() const
    {
        std::vector<String> titles;
        // Templates do not appear under this type. Leaving out Chores, which the fixture made
        // itself, leaves just the lists that runs have created.
        KPCalendars lists = *m_reminders->calendarsForCalendarType(KPCalendarTypeList);
        for (const auto& list : lists) {
            if (list->title() != "Chores")
                titles.push_back(list->title());
        }
        return titles;
    }

    RefPtr<KPRemindersDataSourceImpl> m_reminders { Orvex::make<KPRemindersDataSourceImpl>() };
    RefPtr<KPCalendar> m_packing;
    RefPtr<KPCalendar> m_groceries;
    String m_groceriesToken;
    RefPtr<KPCalendar> m_chores;
};

TEST_F(TemplateTaskTest, FindsTheTemplateByIdentifierThenTitle)
{
    struct Case {
        String token;
        const char* made; // null: not found
    };
    // The first three cases find a template by a token with an old title, by title alone and by
    // bare identifier. The last three fail: Chores is no template, whether named by title or by
    // token, and titles must match in case. New tasks merge, so the third case reuses the list of
    // the second; otherwise its title would be "Packing (1)".
    const Case cases[] = {
        { m_groceriesToken, "Groceries (renamed)" },
        { "Packing", "Packing" },
        { m_packing->calendarExternalIdentifier(), "Packing" },
        { "Chores", nullptr },
        { NSStringExtended::stringWithTokenName("Chores", m_chores->calendarExternalIdentifier()), nullptr },
        { "packing", nullptr },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.token.utf8());
        // Counted before the run so that a failed search can be shown to leave no list behind.
        size_t before = madeLists().size();
        auto result = runTasks({ task(testCase.token) });
        if (!testCase.made) {
            EXPECT_EQ(result->outcome.result, KPTaskResult::Failed);
            // The message shows only the name part of the token, so both Chores cases read the
            // same and no identifier reaches the person.
            EXPECT_EQ(result->context->failMessage(),
                String("Unable to find template: '") + NSStringExtended::tokenName(testCase.token) + "'");
            EXPECT_EQ(madeLists().size(), before);
            continue;
        }
        ASSERT_EQ(result->outcome.result, KPTaskResult::Success);
        auto made = m_reminders->calendarsForCalendarType(KPCalendarTypeList);
        // The output variable holds the new list's identifier, so the list is looked up by that
        // and its title is then compared.
        auto list = std::find_if(made->begin(), made->end(), [&](auto& list) { return list->calendarIdentifier() == result->variable("list").string(); });
        ASSERT_NE(list, made->end());
        EXPECT_EQ((*list)->title(), testCase.made);
        // The task also sets the title in a variable of its own, besides the output variable that
        // the caller named.
        EXPECT_EQ(result->variable("calendarTitle"), Value(testCase.made));
    }
}

TEST_F(TemplateTaskTest, OutputNotificationMergeAndInput)
{
    std::vector<Value> posted;
    // The notification carries the list's identifier, the same value as the output variable, so
    // the two can be compared directly below.
    auto observer = NotificationCenter::defaultCenter().addObserver(
        NOTIFICATION_CALENDAR_CREATED, [&](const Notification& notification) { posted.push_back(notification.object()); });
    auto made = task("Packing");
    EXPECT_TRUE(made->mergeIfExist()) << "a new task merges";
    EXPECT_EQ(made->attributedDescription()->string(), String("Create a new list from \"Packing\" template"));
    // Three runs of one task: the first makes "Packing", the second merges into it, and the third,
    // with merging off, makes a second list that is numbered "Packing (1)".
    auto first = runTasks({ made });
    auto merged = runTasks({ made });
    made->setMergeIfExist(false);
    auto second = runTasks({ made });
    EXPECT_EQ(madeLists(), (std::vector<String> { "Packing", "Packing (1)" }));
    // Merging is announced too, so there are three notifications for two lists, and the first two
    // carry the same identifier.
    EXPECT_EQ(posted, (std::vector<Value> { first->variable("list"), merged->variable("list"), second->variable("list") }));
    EXPECT_EQ(first->variable("list"), merged->variable("list")) << "merged into the list of its title";
    // A task built without newTask skips the defaults for new tasks. That is the state of a stored
    // task before its keys are read.
    EXPECT_FALSE(Orvex::make<KPTask_CreateCalendarFromTemplate>()->mergeIfExist()) << "a stored task without the key does not";

    // A blank template is what the form's prompt says: the input.
    auto blank = task(String());
    // With neither a template nor an input the task is not valid. The input set next supplies the
    // template's title when the task runs.
    EXPECT_FALSE(blank->isValid());
    blank->setIn("which");
    auto fromInput = runTasks({ setVariables({ { "which", Value("Groceries (renamed)") } }), blank });
    EXPECT_EQ(fromInput->outcome.result, KPTaskResult::Success);
    EXPECT_EQ(fromInput->variable("calendarTitle"), Value("Groceries (renamed)"));
}

// A list the data source could not save fully is a failure, not a success.
TEST_F(TemplateTaskTest, SaveErrorsFail)
{
    // The template itself comes from the real source, so only the copying differs from a run that
    // succeeds.
    KPRemindersDataSource::install(Orvex::make<RefusingReminders>(m_packing));
    auto result = runTasks({ task("Packing") });
    EXPECT_EQ(result->outcome.result, KPTaskResult::Failed);
    EXPECT_EQ(result->context->failMessage(), String("Failed to create list: The disk is full."));
    EXPECT_FALSE(result->variable("list"));

    // With no data source installed the task ends in failure too.
    KPRemindersDataSource::install(nullptr);
    EXPECT_EQ(runTasks({ task("Packing") })->outcome.result, KPTaskResult::Failed);

    // The real source is back, so the denied access is the only thing left that can make this run
    // fail.
    KPRemindersDataSource::install(m_reminders);
    PrivacyAccess::setStatus(PrivacyAccess::Kind::Reminders, PrivacyAccess::Status::Denied);
    auto denied = runTasks({ task("Packing") });
    // Put back before the checks, because the status is shared and would otherwise stay denied for
    // later tests.
    PrivacyAccess::setStatus(PrivacyAccess::Kind::Reminders, PrivacyAccess::Status::NotDetermined);
    EXPECT_EQ(denied->outcome.result, KPTaskResult::Failed);
    EXPECT_EQ(denied->context->failMessage(), String("No access to Reminders. You should allow it in Settings."));
}

TEST_F(TemplateTaskTest, TheTemplateButtonChoosesAmongTheTemplates)
{
    // Only Packing gets a colour. Groceries stays without one and serves as the comparison for the
    // icons below.
    m_packing->setColor(Color::create(0.9, 0.2, 0.1));
    ASSERT_TRUE(m_reminders->saveCalendar(*m_packing, nullptr));
    auto made = task(String());
    auto field = made->propertyDescriptorByName("defaultValue");
    ASSERT_TRUE(field);
    // The form's controller sits in a navigation controller because the chooser is expected on top
    // of that stack.
    auto root = Orvex::make<ViewController>();
    auto navigation = NavigationController::create(root);
    // Null when the top controller is something other than a chooser, so this serves both as a
    // test for its presence and as a way to reach it.
    auto chooserOnTop = [&] { return RefPtr<KPChooserView>(dynamic_cast<KPChooserView*>(navigation->topViewController().get())); };

    // Without access to reminders nothing opens.
    PrivacyAccess::setStatus(PrivacyAccess::Kind::Reminders, PrivacyAccess::Status::Denied);
    made->propertyEditorButtonTapped(*field->propertyEditor(), nullptr, *field, root.get());
    // Everything waiting in the run loop is worked off first. A chooser that was merely late would
    // otherwise pass as one that never opened.
    while (RunLoop::main().runOnce()) { }
    EXPECT_FALSE(chooserOnTop());
    PrivacyAccess::setStatus(PrivacyAccess::Kind::Reminders, PrivacyAccess::Status::Authorized);

    made->propertyEditorButtonTapped(*field->propertyEditor(), nullptr, *field, root.get());
    // The chooser does not have to be open when the tap returns, so the loop runs until it is on
    // top.
    ASSERT_TRUE(runLoopUntil(RunLoop::main(), [&]() -> bool { return chooserOnTop().get(); }));
    auto chooser = chooserOnTop();
    EXPECT_EQ(chooser->title(), String("Templates"));
    // The templates only, by title, each with the list icon in its colour.
    std::vector<String> names;
    for (const Value& item : chooser->items()->items())
        names.push_back(made->itemName(item, *chooser));
    // Sorted before comparing, so the check does not depend on the order in which the chooser
    // lists the templates.
    std::sort(names.begin(), names.end(), [](const String& a, const String& b) { return a.view() < b.view(); });
    EXPECT_EQ(names, (std::vector<String> { "Groceries (renamed)", "Packing" }));
    // Answers an empty value when no item has that title.
    auto itemTitled = [&](const char* title) {
        for (const Value& item : chooser->items()->items()) {
            if (made->itemName(item, *chooser) == title)
                return item;
        }
        return Value();
    };
    // Images are compared by their encoded bytes. A missing image becomes an empty string, which
    // is why emptiness is checked separately.
    auto png = [](const RefPtr<Image>& image) { return image ? std::string(ImageCodec::encodePNG(*image)->asStringView()) : std::string(); };
    std::string plainIcon = png(KPBundleImage::named("list"));
    // If the plain icon were missing, the comparison for Groceries below could pass with two empty
    // strings.
    ASSERT_FALSE(plainIcon.empty());
    std::string coloured = png(made->itemImage(itemTitled("Packing"), *chooser));
    EXPECT_FALSE(coloured.empty());
    // A list with a colour must get an icon that differs from the plain one, while the list
    // without a colour must get exactly the plain one.
    EXPECT_NE(coloured, plainIcon);
    EXPECT_EQ(png(made->itemImage(itemTitled("Groceries (renamed)"), *chooser)), plainIcon);

    // A tap writes the template's token, which finds it again after a rename.
    struct FormRecorder final : KPPropertyEditorChangeDelegate {
        Value written;
        void changePropertyValue(KPPropertyDescriptor&, const Value& value) override { written = value; }
    } form;
    field->propertyEditor()->setChangeDelegate(&form);
    made->itemSelected(itemTitled("Groceries (renamed)"), *chooser);
    field->propertyEditor()->setChangeDelegate(nullptr);
    // The token pairs the current title with the identifier. The identifier is the part that still
    // matches after a later rename, as the first test shows.
    EXPECT_EQ(form.written, Value(NSStringExtended::stringWithTokenName("Groceries (renamed)", m_groceries->calendarExternalIdentifier())));
}

} // namespace
