/*
 * Drives the list editor as a user would, by tapping colours and icons, typing a title and
 * choosing a place, and checks what it shows, what it writes to the list and what it reports. Each
 * test opens the editor on a list through the fixture, acts on its controls and lets the screen
 * settle before reading results that follow a dismissal or a change of screen. Edits stay in the
 * editor until they are saved, so cancelling must leave the list as it was.
 */
#include "ScreenTestSupport.h"

#include "model/KPActionIcon.h"
#include "model/KPSchedule.h"
#include "reminders/KPCalendarEditor.h"
#include "reminders/KPCalendarEditor_Location.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "ui/BarButtonItem.h"
#include "ui/CollectionView.h"
#include "ui/Label.h"
#include "ui/SegmentedControl.h"
#include "ui/TableView.h"
#include "ui/TextField.h"
#include "utilities/KPLocation.h"
#include "utilities/UIColorExtended.h"
#include "viewers/KPChooserView.h"

using namespace Orvex;
using namespace RemindersTest;

namespace {

// Keeps the saved flag of each finished call in order, so comparing the whole vector also shows
// that the editor reported exactly once.
class CalendarEditorReports final : public Object, public KPCalendarEditorDelegate {
    ORVEX_OBJECT(CalendarEditorReports, Object)
public:
    CalendarEditorReports() = default;
    void calendarEditorFinished(KPCalendarEditor&, bool saved) override { reports.push_back(saved); }
    std::vector<bool> reports;
};

class CalendarEditorTest : public ScreenTest {
protected:
    RefPtr<KPCalendarEditor> open(const RefPtr<KPCalendar>& calendar)
    {
        // The list and the delegate are set before the editor is presented, so that its views are
        // built from the right list.
        auto editor = KPCalendarEditor::newInstance();
        editor->setCalendar(calendar);
        editor->setCalendarEditorDelegate(m_reports.get());
        m_navigation = present(editor);
        return editor;
    }
    // Turns colours into text, so they compare by value and a missing colour gives "none" instead
    // of a null access.
    static String hex(const RefPtr<Color>& color) { return color ? UIColorExtended::hexString(*color) : String("none"); }

    RefPtr<CalendarEditorReports> m_reports { make<CalendarEditorReports>() };
    RefPtr<NavigationController> m_navigation;
};

} // namespace

ORVEX_DEFINE_CLASS(CalendarEditorReports)

TEST_F(CalendarEditorTest, ANewListStartsOnTheFirstColourWithoutTemplateRows)
{
    auto editor = open(dataSource()->newCalendar());
    ASSERT_EQ(KPCalendarEditor::colors().size(), 12u);
    EXPECT_EQ(hex(KPCalendarEditor::colors().front()), String("FB2025"));
    EXPECT_EQ(hex(editor->calendarColor()), String("FB2025"));
    ASSERT_EQ(editor->colorsView().indexPathsForSelectedItems().size(), 1u);
    EXPECT_EQ(editor->colorsView().indexPathsForSelectedItems().front().row, 0u);
    // Rows 1 and 2 hold schedule and place. They remain in the table for an ordinary list too, and
    // are hidden by a height of 0.
    for (size_t row : { 1, 2 })
        EXPECT_EQ(editor->heightForRowAtIndexPath(editor->tableView(), { 0, row }), 0.0) << row;
    EXPECT_FALSE(editor->btnSave().isEnabled());
    EXPECT_FALSE(editor->icons().empty());
}

TEST_F(CalendarEditorTest, AColourChangeHoldsTheSheetAndCancelDiscardsIt)
{
    auto list = makeList("Errands");
    // The list starts on colour 4 and not the first, so the selection proves that the list's own
    // colour was read; tapping 7 then makes a real change.
    list->setColor(KPCalendarEditor::colors()[4]);
    auto editor = open(list);
    EXPECT_EQ(editor->colorsView().indexPathsForSelectedItems().front().row, 4u);
    editor->colorsView().tapItemAtIndexPath({ 0, 7 });
    EXPECT_EQ(hex(editor->calendarColor()), hex(KPCalendarEditor::colors()[7]));
    // An unsaved change blocks dismissal in two ways: the editor refuses when asked, and the
    // navigation controller around it is marked modal.
    EXPECT_FALSE(editor->presentationControllerShouldDismiss());
    EXPECT_TRUE(m_navigation->isModalInPresentation());
    editor->doCancel();
    settle();
    EXPECT_EQ(m_reports->reports, (std::vector<bool> { false }));
    // The list still has colour 4, because the tap on 7 changed only the editor's own colour.
    EXPECT_EQ(hex(list->color()), hex(KPCalendarEditor::colors()[4]));
}

TEST_F(CalendarEditorTest, SaveWritesTitleColourAndIconAndKeepsAListsPlaceAndSchedule)
{
    auto list = makeList("Errands");
    auto editor = open(list);
    ASSERT_GT(editor->icons().size(), 3u);
    editor->iconsView().tapItemAtIndexPath({ 0, 3 });
    editor->colorsView().tapItemAtIndexPath({ 0, 2 });
    editor->edtTitle().setText("Shopping");
    // The text was set by code, so the event that typing would raise is sent by hand for the
    // editor to take up the new title.
    editor->edtTitle().sendActionsForControlEvents(ControlEvent::EditingChanged);
    ASSERT_TRUE(editor->btnSave().isEnabled());
    editor->doSave();
    settle();
    EXPECT_EQ(m_reports->reports, (std::vector<bool> { true }));
    EXPECT_EQ(list->title(), String("Shopping"));
    EXPECT_EQ(hex(list->color()), hex(KPCalendarEditor::colors()[2]));
    EXPECT_EQ(list->iconName(), editor->icons()[3]->fileName());
    // An ordinary list has neither place nor schedule, and saving it must not create empty ones.
    EXPECT_FALSE(list->location());
    EXPECT_FALSE(list->schedule());
}

TEST_F(CalendarEditorTest, ATemplateShowsItsScheduleAndPlaceRows)
{
    auto templateList = makeList("Weekly shop", true);
    auto editor = open(templateList);
    // The same rows that are 0 high for an ordinary list are 44 high for a template.
    for (size_t row : { 1, 2 })
        EXPECT_EQ(editor->heightForRowAtIndexPath(editor->tableView(), { 0, row }), 44.0) << row;
    EXPECT_EQ(editor->scheduleDetailText(), String("None"));
    EXPECT_EQ(editor->locationTitleText(), String("Location"));
    EXPECT_EQ(editor->locationDetailText(), String("None"));

    // A place picked from the saved locations starts on arrival and comes back to the editor.
    editor->editLocation();
    settle();
    // Held: the location editor goes when it is popped below.
    RefPtr<KPCalendarEditor_Location> place(dynamic_cast<KPCalendarEditor_Location*>(m_navigation->topViewController().get()));
    ASSERT_TRUE(place);
    EXPECT_EQ(place->lblLocationName().text(), String("<NONE>"));
    EXPECT_EQ(place->lblLocationDescription().text(), String("Choose"));
    auto saved = KPLocation::locationWithLatitude(52.52, 13.405, Value(), 0);
    // The saved place is set to departure on purpose: picking it must still start the editor on
    // arrival, segment 0, and leave the saved place's own flag untouched.
    saved->setNotifyWhenLeave(true);
    KPChooserView chooser;
    place->itemSelected(Value(saved), chooser);
    EXPECT_EQ(place->segGeoFenceType().selectedSegmentIndex(), 0);
    ASSERT_TRUE(place->location());
    EXPECT_TRUE(place->location()->notifyWhenArrive());
    EXPECT_TRUE(saved->notifyWhenLeave());

    // Leaving on departure shows "Leave".
    place->segGeoFenceType().setSelectedSegmentIndex(1);
    // Selecting a segment by code is followed by the event a tap would send, through which the
    // place is switched to departure.
    place->segGeoFenceType().sendActionsForControlEvents(ControlEvent::ValueChanged);
    // Going back is what hands the place to the list editor; its rows and its unsaved state are
    // therefore read only after the pop has settled.
    m_navigation->popViewController(false);
    settle();
    EXPECT_EQ(editor->locationTitleText(), String("Leave"));
    EXPECT_EQ(editor->locationDetailText(), place->location()->description());
    EXPECT_TRUE(editor->dirty());
    EXPECT_FALSE(editor->presentationControllerShouldDismiss());
}
