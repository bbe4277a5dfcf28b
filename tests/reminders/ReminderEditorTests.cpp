/*
 * Drives the reminder editor as a presented screen: open fills the form from a reminder, the tests
 * change controls and send the matching control events, and doSave or doCancel ends the session.
 * The form holds the changes until doSave writes them into the reminder object, and the outcome
 * reaches EditorReports, the delegate, where the tests read it after settle.
 */
#include "ScreenTestSupport.h"

#include "reminders/KPReminderEditor.h"
#include "reminders/KPRemindersConstants.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "ui/BarButtonItem.h"
#include "ui/DatePicker.h"
#include "ui/SegmentedControl.h"
#include "ui/Switch.h"
#include "ui/TableView.h"
#include "ui/TextField.h"
#include "ui/TextView.h"
#include "ui/TokenField.h"
#include "viewers/KPChooserView.h"

using namespace Orvex;
using namespace RemindersTest;

namespace {

// Keeps the editor's reports in order of arrival. Tests check that there is exactly one before
// they read it, so a second report from the same save or cancel would fail them.
class EditorReports final : public Object, public KPReminderEditorDelegate {
    ORVEX_OBJECT(EditorReports, Object)
public:
    EditorReports() = default;
    void reminderEditorFinished(KPReminderEditor&, bool saved, const RefPtr<KPReminder>& reminder, int64_t section, bool newReminder) override
    {
        reports.push_back({ saved, reminder, section, newReminder });
    }
    struct Report {
        bool saved;
        RefPtr<KPReminder> reminder;
        int64_t section;
        bool newReminder;
    };
    std::vector<Report> reports;
};

class ReminderEditorTest : public ScreenTest {
protected:
    RefPtr<KPReminderEditor> open(const RefPtr<KPReminder>& reminder, bool focusTags = false)
    {
        auto editor = KPReminderEditor::newInstance();
        editor->setTitle("Edit Reminder");
        editor->setReminder(reminder);
        // Not used by the form in these tests; the number only has to come back unchanged in the
        // report.
        editor->setSection(3);
        editor->setIsNewReminder(false);
        // Passed as a plain pointer while the fixture holds the reference, so the delegate lives
        // as long as the test.
        editor->setReminderEditorDelegate(m_reports.get());
        editor->setReminderDataSource(dataSource());
        // Set before the editor is presented: by the time open returns, the tags field has the
        // focus and the editor has cleared the flag again.
        editor->setFocusTagsEditor(focusTags);
        m_navigation = present(editor);
        return editor;
    }
    static std::vector<String> tokens(KPReminderEditor& editor) { return editor.edtTags().representedObjects(); }
    // Leaves the text typed but not yet turned into tokens. The caller decides what does that: the
    // return key, addNewTokens or doSave.
    static void typeTags(KPReminderEditor& editor, const char* text)
    {
        editor.edtTags().textField().becomeFirstResponder();
        editor.edtTags().textField().setText(text);
    }

    RefPtr<EditorReports> m_reports { make<EditorReports>() };
    RefPtr<NavigationController> m_navigation;
};

} // namespace

ORVEX_DEFINE_CLASS(EditorReports)

TEST_F(ReminderEditorTest, PrioritySegmentsMapBothWays)
{
    // saved is what the segment writes back, which is not always the priority it came from. Only
    // 0, 9, 5 and 1 have a segment of their own; 7 goes to segment 0 and comes back as 0.
    struct Case {
        uint64_t priority;
        int64_t segment;
        uint64_t saved;
    };
    for (const Case& test : { Case { 0, 0, 0 }, Case { 9, 1, 9 }, Case { 5, 2, 5 }, Case { 1, 3, 1 }, Case { 7, 0, 0 }, Case { 3, 0, 0 } }) {
        EXPECT_EQ(KPReminderEditor::segmentForPriority(test.priority), test.segment) << test.priority;
        EXPECT_EQ(KPReminderEditor::priorityForSegment(test.segment), test.saved) << test.priority;
    }
}

TEST_F(ReminderEditorTest, FillsTheFormAndWritesItBackOnlyOnSave)
{
    auto list = makeList("Home");
    auto reminder = addReminder(list, "Buy milk", [](KPReminder& r) {
        r.setNotes("two litres");
        r.setFlagged(true);
        // A value without a segment, so the form shows none and saving turns it into 0, even
        // though the priority control is never touched.
        r.setPriority(7);
        r.setTags({ "shop", "errand" });
        r.setDueDateComponents(ItemDateComponents::withTime(2026, 5, 3, 9, 30, 0, "UTC"));
    });
    // Taken before the editor opens and compared after the save, to show that only the reminder
    // object changes and not its file.
    std::string before = fileText(*reminder);
    auto editor = open(reminder);

    EXPECT_EQ(editor->edtTitle().text(), String("Buy milk"));
    EXPECT_EQ(editor->edtNotes().text(), String("two litres"));
    EXPECT_TRUE(editor->chkFlagged().isOn());
    // A priority outside the four values shows as none.
    EXPECT_EQ(editor->segPriority().selectedSegmentIndex(), 0);
    // The due date segments are 0 for no date, 1 for a day and 2 for a day with a time. This
    // reminder is due at 9:30, hence 2.
    EXPECT_EQ(editor->segDueDate().selectedSegmentIndex(), 2);
    EXPECT_EQ(editor->edtDueDate().datePickerMode(), DatePicker::Mode::DateAndTime);
    EXPECT_EQ(tokens(*editor), (std::vector<String> { "errand", "shop" }));
    // An untouched form has nothing to save and nothing to lose, so Save is off and the sheet may
    // be dismissed freely.
    EXPECT_FALSE(editor->btnSave().isEnabled());
    EXPECT_TRUE(editor->presentationControllerShouldDismiss());
    EXPECT_FALSE(m_navigation->isModalInPresentation());

    // Any change holds the sheet and enables Save; an empty title disables it again.
    editor->chkFlagged().setOn(false);
    // Sent by hand after setting the switch, so that the editor's handler runs as it would for a
    // tap.
    editor->chkFlagged().sendActionsForControlEvents(ControlEvent::ValueChanged);
    EXPECT_TRUE(editor->btnSave().isEnabled());
    EXPECT_FALSE(editor->presentationControllerShouldDismiss());
    EXPECT_TRUE(m_navigation->isModalInPresentation());
    editor->edtTitle().setText({});
    editor->edtTitle().sendActionsForControlEvents(ControlEvent::EditingChanged);
    EXPECT_FALSE(editor->btnSave().isEnabled());
    editor->edtTitle().setText("Buy oat milk");
    editor->edtTitle().sendActionsForControlEvents(ControlEvent::EditingChanged);
    ASSERT_TRUE(editor->btnSave().isEnabled());

    // Choosing a day hides no picker, a day's components carry no time; nothing is stored by the editor.
    editor->segDueDate().setSelectedSegmentIndex(1);
    // Going from segment 2 to 1 drops the time and keeps the day: 3 May 9:30 is saved as 3 May
    // with hasTime false.
    editor->segDueDate().sendActionsForControlEvents(ControlEvent::ValueChanged);
    EXPECT_EQ(editor->edtDueDate().datePickerMode(), DatePicker::Mode::Date);
    editor->doSave();
    settle();
    ASSERT_EQ(m_reports->reports.size(), 1u);
    EXPECT_TRUE(m_reports->reports[0].saved);
    EXPECT_EQ(m_reports->reports[0].section, 3);
    EXPECT_FALSE(m_reports->reports[0].newReminder);
    EXPECT_EQ(reminder->title(), String("Buy oat milk"));
    EXPECT_FALSE(reminder->flagged());
    EXPECT_EQ(reminder->priority(), 0u);
    ASSERT_TRUE(reminder->dueDateComponents());
    EXPECT_FALSE(reminder->dueDateComponents()->hasTime);
    EXPECT_EQ(reminder->dueDateComponents()->day, 3);
    EXPECT_EQ(fileText(*reminder), before);
}

TEST_F(ReminderEditorTest, NoDueDateHidesThePickerAndClearsTheDate)
{
    auto reminder = addReminder(makeList("Home"), "Call back", [](KPReminder& r) {
        r.setDueDateComponents(ItemDateComponents::dateOnly(2026, 5, 4));
    });
    auto editor = open(reminder);
    EXPECT_EQ(editor->segDueDate().selectedSegmentIndex(), 1);
    EXPECT_FALSE(editor->edtDueDate().isHidden());
    // The row at { 2, 0 } holds the date picker, so its height follows the segment: expanded while
    // there is a date, 44 once the picker is hidden.
    EXPECT_EQ(editor->heightForRowAtIndexPath(editor->tableView(), { 2, 0 }), KPReminderEditor::expandedDueDateRowHeight);
    editor->segDueDate().setSelectedSegmentIndex(0);
    editor->segDueDate().sendActionsForControlEvents(ControlEvent::ValueChanged);
    EXPECT_TRUE(editor->edtDueDate().isHidden());
    EXPECT_EQ(editor->heightForRowAtIndexPath(editor->tableView(), { 2, 0 }), 44.0);
    // Segment 0 has to clear the date the reminder came with, not just leave it alone.
    editor->doSave();
    settle();
    EXPECT_FALSE(reminder->dueDateComponents());
}

TEST_F(ReminderEditorTest, TypedTagsBecomeDistinctTokens)
{
    auto reminder = addReminder(makeList("Home"), "Plan trip");
    auto editor = open(reminder, true);
    // Opened with the tags field focused, not the title.
    EXPECT_TRUE(editor->edtTags().textField().isFirstResponder());
    EXPECT_FALSE(editor->edtTitle().isFirstResponder());
    EXPECT_FALSE(editor->focusTagsEditor());
    // A drag of the form puts the keyboard away.
    editor->tableView().dragBy({ 0, -30 });
    EXPECT_FALSE(editor->edtTags().textField().isFirstResponder());

    // Split at the commas, trimmed and without repeats: "home, work,home" gives home and work.
    typeTags(*editor, "home, work,home");
    editor->edtTags().textField().pressReturn();
    EXPECT_EQ(tokens(*editor), (std::vector<String> { "home", "work" }));
    EXPECT_TRUE(editor->edtTags().typedText().isEmpty());
    EXPECT_TRUE(editor->btnSave().isEnabled());

    // A tag that is already a token clears the typed text and adds nothing.
    typeTags(*editor, "home");
    // False means return was used up by the typed text, even though no token came of it.
    EXPECT_FALSE(editor->addNewTokens(true));
    EXPECT_TRUE(editor->edtTags().typedText().isEmpty());
    EXPECT_EQ(tokens(*editor), (std::vector<String> { "home", "work" }));
    // With nothing typed, return goes on.
    EXPECT_TRUE(editor->addNewTokens(true));

    // Text still typed when Save is tapped is saved as tags.
    typeTags(*editor, "later");
    // No return is pressed first, so doSave itself has to turn "later" into a tag before it writes
    // the reminder.
    editor->doSave();
    settle();
    EXPECT_EQ(reminder->tags(), (KPReminder::Tags { "home", "later", "work" }));
}

TEST_F(ReminderEditorTest, TagChooserReplacesTheTokensAndCancelTouchesNothing)
{
    auto list = makeList("Home");
    addReminder(list, "Other", [](KPReminder& r) { r.setTags({ "garden", "shop" }); });
    auto reminder = addReminder(list, "Plan trip", [](KPReminder& r) { r.setTags({ "travel" }); });
    auto editor = open(reminder);
    editor->chooseTags();
    settle();
    // The chooser goes onto the editor's own navigation stack, so it is found on top of it.
    auto* chooser = dynamic_cast<KPChooserView*>(m_navigation->topViewController().get());
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->title(), String("Tags"));
    auto picked = Array::create({ Value("garden"), Value("shop") });
    // Called as the chooser would on a choice. The picked items replace the tokens and are not
    // merged with them, so "travel" is gone from the form.
    editor->itemsChosen(*picked, *chooser);
    EXPECT_EQ(tokens(*editor), (std::vector<String> { "garden", "shop" }));
    EXPECT_TRUE(editor->dirty());
    // Takes the chooser off the stack, so the editor is on top again when it is cancelled.
    m_navigation->popViewController(false);
    settle();

    // Cancelling reports NO and leaves the reminder as it was.
    editor->doCancel();
    settle();
    ASSERT_EQ(m_reports->reports.size(), 1u);
    EXPECT_FALSE(m_reports->reports[0].saved);
    // The form showed garden and shop, but tokens reach the reminder only through doSave.
    EXPECT_EQ(reminder->tags(), (KPReminder::Tags { "travel" }));
}
