#include "ScreenTestSupport.h"

#include "fs/PathText.h"
#include "model/KPActionIcon.h"
#include "image/Bitmap.h"
#include "model/KPSchedule.h"
#include "reminders/KPCalendarEditor.h"
#include "reminders/KPCalendarEditor_Location.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "services/KPNavigationController.h"
#include "ui/Appearance.h"
#include "ui/BarButtonItem.h"
#include "ui/CollectionView.h"
#include "ui/DeviceProfile.h"
#include "ui/Label.h"
#include "ui/ScreenDriver.h"
#include "ui/SegmentedControl.h"
#include "ui/TableView.h"
#include "ui/SystemColors.h"
#include "ui/TextField.h"
#include "ui/Window.h"
#include "utilities/KPLocation.h"
#include "utilities/UIColorExtended.h"
#include "viewers/KPChooserView.h"

using namespace Orvex;
using namespace RemindersTest;

namespace {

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
        auto editor = KPCalendarEditor::newInstance();
        editor->setCalendar(calendar);
        editor->setCalendarEditorDelegate(m_reports.get());
        m_navigation = present(editor);
        return editor;
    }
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
    for (size_t row : { 1, 2 })
        EXPECT_EQ(editor->heightForRowAtIndexPath(editor->tableView(), { 0, row }), 0.0) << row;
    EXPECT_FALSE(editor->btnSave().isEnabled());

    // The grid offers the filled glyphs, the list's own icon among them and chosen.
    ASSERT_FALSE(editor->icons().empty());
    std::vector<std::string> plain;
    for (const auto& icon : editor->icons()) {
        if (!PathText::deletingPathExtension(icon->fileName()).endsWith("selected"))
            plain.push_back(icon->fileName().utf8());
    }
    EXPECT_TRUE(plain.empty()) << plain.size() << " plain glyphs, the first " << plain.front();
    EXPECT_EQ(editor->iconsView().indexPathsForSelectedItems().size(), 1u);
    EXPECT_EQ(editor->calendarIconName(), String("832-stack-1-selected.png"));

    // The title, which has the focus, stands on a background while it is edited, and on none after.
    ASSERT_TRUE(editor->edtTitle().isEditing());
    RefPtr<Color> editing = editor->edtTitle().backgroundColor();
    ASSERT_TRUE(editing);
    EXPECT_EQ(hex(editing), hex(SystemColors::secondarySystemBackground(Appearance::currentInterfaceStyle())));
    editor->edtTitle().resignFirstResponder();
    EXPECT_FALSE(editor->edtTitle().backgroundColor());
}

TEST_F(CalendarEditorTest, AColourChangeHoldsTheSheetAndCancelDiscardsIt)
{
    auto list = makeList("Errands");
    list->setColor(KPCalendarEditor::colors()[4]);
    auto editor = open(list);
    EXPECT_EQ(editor->colorsView().indexPathsForSelectedItems().front().row, 4u);
    editor->colorsView().tapItemAtIndexPath({ 0, 7 });
    EXPECT_EQ(hex(editor->calendarColor()), hex(KPCalendarEditor::colors()[7]));
    EXPECT_FALSE(editor->presentationControllerShouldDismiss());
    EXPECT_TRUE(m_navigation->isModalInPresentation());
    editor->doCancel();
    settle();
    EXPECT_EQ(m_reports->reports, (std::vector<bool> { false }));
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
    editor->edtTitle().sendActionsForControlEvents(ControlEvent::EditingChanged);
    ASSERT_TRUE(editor->btnSave().isEnabled());
    editor->doSave();
    settle();
    EXPECT_EQ(m_reports->reports, (std::vector<bool> { true }));
    EXPECT_EQ(list->title(), String("Shopping"));
    EXPECT_EQ(hex(list->color()), hex(KPCalendarEditor::colors()[2]));
    EXPECT_EQ(list->iconName(), editor->icons()[3]->fileName());
    EXPECT_FALSE(list->location());
    EXPECT_FALSE(list->schedule());
}

TEST_F(CalendarEditorTest, ATemplateShowsItsScheduleAndPlaceRows)
{
    auto templateList = makeList("Weekly shop", true);
    auto editor = open(templateList);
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
    saved->setNotifyWhenLeave(true);
    KPChooserView chooser;
    place->itemSelected(Value(saved), chooser);
    EXPECT_EQ(place->segGeoFenceType().selectedSegmentIndex(), 0);
    ASSERT_TRUE(place->location());
    EXPECT_TRUE(place->location()->notifyWhenArrive());
    EXPECT_TRUE(saved->notifyWhenLeave());

    // Leaving on departure shows "Leave".
    place->segGeoFenceType().setSelectedSegmentIndex(1);
    place->segGeoFenceType().sendActionsForControlEvents(ControlEvent::ValueChanged);
    m_navigation->popViewController(false);
    settle();
    EXPECT_EQ(editor->locationTitleText(), String("Leave"));
    EXPECT_EQ(editor->locationDetailText(), place->location()->description());
    EXPECT_TRUE(editor->dirty());
    EXPECT_FALSE(editor->presentationControllerShouldDismiss());

    // The location editor's Delete Location button takes the place away and goes back to the list editor.
    editor->editLocation();
    settle();
    RefPtr<KPCalendarEditor_Location> again(dynamic_cast<KPCalendarEditor_Location*>(m_navigation->topViewController().get()));
    ASSERT_TRUE(again && again->location());
    m_presenter->window()->update();
    ScreenDriver driver(m_presenter->window());
    RefPtr<View> remove = driver.findByIdentifier("btnDeleteLocation");
    ASSERT_TRUE(remove) << "the button is in a row of the screen";
    ASSERT_TRUE(driver.tap(*remove));
    settle();
    EXPECT_EQ(m_navigation->topViewController(), RefPtr<ViewController>(editor));
    EXPECT_EQ(editor->locationTitleText(), String("Location"));
    EXPECT_EQ(editor->locationDetailText(), String("None"));
}

// On a tablet the editor is a sheet over the screen: the icons that run on sideways past its edges
// are not drawn beside it.
TEST_F(CalendarEditorTest, OnATabletTheIconsStayWithinTheSheet)
{
    String device = DeviceProfile::current().name;
    DeviceProfile::setCurrent("tablet-1024");
    m_presenter->window()->setFrame(DeviceProfile::current().screenBounds());
    auto editor = KPCalendarEditor::newInstance();
    editor->setCalendar(makeList("Weekly shop", true));
    ASSERT_TRUE(KPNavigationController::presentViewController(editor, RefPtr<ViewController>(&root()), false));
    showPresented();
    RefPtr<NavigationController> sheet = editor->navigationController();
    ASSERT_TRUE(sheet);
    Window& window = *m_presenter->window();
    Rect frame = sheet->view()->convertRectToView(sheet->view()->bounds(), &window);
    Rect icons = editor->iconsView().convertRectToView(editor->iconsView().bounds(), &window);
    ASSERT_GT(frame.origin.x, 40) << "a sheet narrower than the screen";
    RefPtr<Image> shot = window.snapshot(1);
    ASSERT_TRUE(shot);
    // The strip beside the sheet, at the icons' height, is one colour.
    const Bitmap& pixels = shot->bitmap();
    PixelRGBA first = pixels.pixel(int(frame.origin.x) - 30, int(icons.origin.y) + 5);
    int differing = 0;
    for (int y = int(icons.origin.y); y < int(icons.origin.y + icons.size.height); ++y) {
        for (int x = int(frame.origin.x) - 40; x < int(frame.origin.x) - 2; ++x) {
            PixelRGBA pixel = pixels.pixel(x, y);
            differing += !(pixel == first);
        }
    }
    EXPECT_EQ(differing, 0) << "icons drawn beside the sheet";
    DeviceProfile::setCurrent(device);
}

// The place editor changes the editor's working copy: a changed place that is cancelled leaves the
// template's trigger as it was, and a saved one becomes it.
TEST_F(CalendarEditorTest, APlaceChangedAndCancelledLeavesTheTrigger)
{
    auto templateList = makeList("Weekly shop", true);
    auto place = KPLocation::locationWithLatitude(52.52, 13.405, Value(), 0);
    place->setNotifyWhenArrive(true);
    place->setNotifyWhenLeave(false);
    templateList->setLocation(place);
    ASSERT_TRUE(templateList->location());
    auto change = [&](KPCalendarEditor& editor) {
        editor.editLocation();
        settle();
        RefPtr<KPCalendarEditor_Location> placeEditor(dynamic_cast<KPCalendarEditor_Location*>(m_navigation->topViewController().get()));
        ASSERT_TRUE(placeEditor && placeEditor->location());
        placeEditor->segGeoFenceType().setSelectedSegmentIndex(1);
        placeEditor->segGeoFenceType().sendActionsForControlEvents(ControlEvent::ValueChanged);
        m_navigation->popViewController(false);
        settle();
        EXPECT_EQ(editor.locationTitleText(), String("Leave"));
    };

    auto editor = open(templateList);
    change(*editor);
    editor->doCancel();
    settle();
    ASSERT_TRUE(templateList->location());
    EXPECT_TRUE(templateList->location()->notifyWhenArrive()) << "Cancel keeps the trigger";
    EXPECT_FALSE(templateList->location()->notifyWhenLeave());

    editor = open(templateList);
    change(*editor);
    editor->doSave();
    settle();
    ASSERT_TRUE(templateList->location());
    EXPECT_FALSE(templateList->location()->notifyWhenArrive());
    EXPECT_TRUE(templateList->location()->notifyWhenLeave()) << "Save writes the change";
}
