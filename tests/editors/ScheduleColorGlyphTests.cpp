/*
 * Drives the schedule editor, the icon colour page and the glyph chooser through their controls
 * and compares what they report with what was changed. Small delegates record the reports in
 * vectors, so both the content and the number of reports can be checked. The tests set a control's
 * state and then send ValueChanged themselves, which is how the screens learn of the change.
 * Leaving a screen with back() counts as finishing it, just as doSave() does. The tests that open
 * help pages have their own fixture, because they need a display for web content.
 */
#include "EditorsTestSupport.h"
#include "fs/FileSystem.h"
#include "services/KPWebViewController.h"
#include "support/WebPageDisplay.h"
#include "ui/Button.h"
#include "ui/DeviceProfile.h"
#include "ui/ScreenDriver.h"
#include "ui/ScrollView.h"
#include "ui/Window.h"
#include "model/KPCustomActionIcon.h"
#include "model/KPSchedule.h"
#include "model/KPScheduleHolder.h"
#include "model/KPScheduleMonthly.h"
#include "model/KPScheduleWeekly.h"
#include "model/KPSettings.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationItem.h"
#include "ui/CollectionView.h"
#include "ui/DatePicker.h"
#include "ui/Label.h"
#include "ui/PickerView.h"
#include "ui/SegmentedControl.h"
#include "ui/Switch.h"
#include "ui/TableView.h"
#include "utilities/NSDateExtended.h"
#include "viewers/KPActionIconEditor_Colors.h"
#include "viewers/KPActionIconEditor_GlyphChooser.h"
#include "viewers/KPColorChooserHost.h"
#include "viewers/KPScheduleEditor.h"
#include <gtest/gtest.h>

using namespace Orvex;
using namespace EditorsTest;

namespace {

// Plays both parts the editor needs, the place where the schedule is kept and the delegate that
// hears the end of the edit. Tests seed m_schedule directly, which leaves the writes counter
// alone, so the counter shows only calls to setSchedule().
class Holder final : public Object, public KPScheduleHolder, public KPScheduleEditorDelegate {
    ORVEX_OBJECT(Holder, Object)
public:
    Holder() = default;
    RefPtr<KPSchedule> schedule() const override { return m_schedule; }
    void setSchedule(RefPtr<KPSchedule> schedule) override
    {
        m_schedule = std::move(schedule);
        ++writes;
    }
    void scheduleEditorFinished(KPScheduleEditor&, bool success) override { reports.push_back(success); }

    RefPtr<KPSchedule> m_schedule;
    int writes { 0 };
    std::vector<bool> reports;
};

class ColorsOwner final : public Object, public KPActionIconEditor_ColorsDelegate {
    ORVEX_OBJECT(ColorsOwner, Object)
public:
    ColorsOwner() = default;
    void colorsEditorChanged(KPActionIconEditor_Colors&, RefPtr<Color> foreground, RefPtr<Color> background, bool flat) override
    {
        // A null colour is recorded as null, which is how a cleared background or an automatic
        // foreground is told from a chosen one.
        reports.push_back({ foreground, background, flat });
    }
    struct Report {
        RefPtr<Color> foreground;
        RefPtr<Color> background;
        bool flat;
    };
    std::vector<Report> reports;
};

class GlyphOwner final : public KPActionIconEditor_GlyphChooserDelegate {
public:
    // Keeps the file name rather than the icon, so that reports can be compared with plain
    // strings.
    void iconChanged(KPActionIcon& icon, KPActionIconEditor_GlyphChooser&) override { reported.push_back(icon.fileName()); }
    std::vector<String> reported;
};

class Schedules : public EditorTest {
protected:
    // Shows whatever the holder has at this moment, so a test must seed holder->m_schedule before
    // calling it. An empty holder opens the editor without a schedule.
    RefPtr<KPScheduleEditor> open()
    {
        auto editor = KPScheduleEditor::newInstance();
        editor->setScheduleHolder(holder.get());
        editor->setScheduleEditorDelegate(holder.get());
        push(editor);
        return editor;
    }
    static void pickFrequency(KPScheduleEditor& editor, int32_t frequency)
    {
        // The frequency constant doubles as the row number in the picker's first column, so the
        // rows must stay in the order of the constants.
        editor.pckFrequency().pickRow(static_cast<size_t>(frequency), 0);
    }

    RefPtr<Holder> holder { make<Holder>() };
};

using IconPages = EditorTest;

// Where pages can be shown (WebKitGTK on an X server in memory): the help buttons push their pages.
class HelpButtons : public EditorTest {
protected:
    static void SetUpTestSuite() { OrvexTest::useProcessVirtualDisplay(); }
    void SetUp() override
    {
        EditorTest::SetUp();
        ORVEX_REQUIRE_WEB_PAGES();
    }
    // Taps the screen's "help" control and gives the link of the page it pushed, empty when none came.
    std::string helpOpenedBy(ViewController& screen)
    {
        presenter->window()->update();
        ScreenDriver driver { presenter->window() };
        EXPECT_TRUE(driver.tapIdentifier("help"));
        settle();
        // The cast gives null when the top screen is not a web page. The comparison with the
        // starting screen covers the case where that screen is itself a web page and nothing was
        // pushed over it.
        auto* page = dynamic_cast<KPWebViewController*>(top().get());
        if (!page || page == &screen)
            return {};
        // Copied before back(), because page is a plain pointer that does not keep the popped
        // screen alive.
        std::string link = page->url().utf8();
        back();
        settle();
        return link;
    }
};

} // namespace

ORVEX_DEFINE_CLASS(Holder)
ORVEX_DEFINE_CLASS(ColorsOwner)

TEST_F(Schedules, FrequencySwitchingShapesTheTableAndCarriesTheEnd)
{
    auto weekly = KPSchedule::newSchedule(KPSchedule::Weekly);
    weekly->setEnabled(true);
    weekly->setEndAfterNTimes(4);
    weekly->setDate(OrvexTest::utc(2026, 5, 4, 9));
    Value(weekly).as<KPScheduleWeekly>()->addWeekDay(2);
    holder->m_schedule = weekly;
    auto editor = open();
    auto& table = editor->tableView();
    // What the editor should show after switching to a frequency. The cases share one editor and
    // run in order, each starting from the state the one before left, so they cannot be reordered
    // freely.
    struct Case {
        int32_t frequency;
        size_t sections;
        const char* dateLabel;
        int32_t endAfter;
        const char* endText;
    };
    EXPECT_EQ(editor->numberOfSections(table), 4u);
    for (const Case& c : {
             // The end count of 4 set on the weekly schedule passes through Monthly, Daily and
             // Yearly. Once has no repeat to end and drops it, so the Weekly that follows shows
             // "Never" instead of "after 4 times".
             Case { KPSchedule::Monthly, 4, "Time", 4, "after 4 times" },
             Case { KPSchedule::Daily, 3, "Time", 4, "after 4 times" },
             Case { KPSchedule::Yearly, 3, "Date", 4, "after 4 times" },
             Case { KPSchedule::Once, 3, "Date", -1, nullptr },
             Case { KPSchedule::Weekly, 4, "Time", -1, "Never" },
         }) {
        pickFrequency(*editor, c.frequency);
        EXPECT_EQ(editor->schedule()->frequency(), c.frequency);
        EXPECT_EQ(editor->numberOfSections(table), c.sections) << c.frequency;
        EXPECT_EQ(editor->lblDate().text(), String(c.dateLabel)) << c.frequency;
        // Folds a count of zero or less into -1, so that 0 and -1 both mean no end: 4 stays 4,
        // while 0 compares as -1.
        EXPECT_EQ(editor->schedule()->endAfterNTimes() > 0 ? editor->schedule()->endAfterNTimes() : -1, c.endAfter) << c.frequency;
        // Once gives no text here, so its end label is left unchecked.
        if (c.endText)
            EXPECT_EQ(editor->lblEndRepeatValue().text(), String(c.endText)) << c.frequency;
        EXPECT_EQ(editor->lblFrequency().text(), KPSchedule::frequencyName(c.frequency));
    }
    // The new weekly schedule starts without days; leaving stores today's weekday.
    auto* chosen = Value(editor->schedule()).as<KPScheduleWeekly>();
    ASSERT_TRUE(chosen);
    // Null and an empty array both count as no days. The day 2 added at the start is gone, since
    // switching away and back does not bring the old weekly schedule's days back.
    EXPECT_TRUE(!chosen->weekDays() || chosen->weekDays()->isEmpty());
    EXPECT_EQ(editor->heightForRowAtIndexPath(table, { 3, 1 }), 44);
    back();
    EXPECT_EQ(holder->reports, (std::vector<bool> { true }));
    auto* stored = Value(holder->m_schedule).as<KPScheduleWeekly>();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->weekDays()->count(), 1u);
    // The expected day comes from 1 May 2026, a Friday, which the test takes as today, and not
    // from the schedule's own date of 4 May, a Monday. Noon UTC keeps the calendar day the same in
    // time zones up to nearly twelve hours away.
    EXPECT_EQ(stored->weekDays()->at(0).intValue(), NSDateExtended::weekday(OrvexTest::utc(2026, 5, 1, 12)));
}

TEST_F(Schedules, NoScheduleTurnedOnBecomesAnEnabledOnceAndAnUnchangedOneReportsNo)
{
    auto editor = open();
    // Without a schedule the table has just the section with the switch. Turning it on adds the
    // other two.
    EXPECT_EQ(editor->numberOfSections(editor->tableView()), 1u);
    EXPECT_FALSE(editor->chkRepeats().isOn());
    editor->chkRepeats().setOn(true);
    editor->chkRepeats().sendActionsForControlEvents(ControlEvent::ValueChanged);
    EXPECT_EQ(editor->numberOfSections(editor->tableView()), 3u);
    // A false result refuses the selection, so the second row of the first section cannot be
    // selected.
    EXPECT_FALSE(editor->willSelectRowAtIndexPath(editor->tableView(), { 0, 1 }));
    back();
    ASSERT_TRUE(holder->m_schedule);
    EXPECT_EQ(holder->m_schedule->frequency(), KPSchedule::Once);
    EXPECT_TRUE(holder->m_schedule->enabled());
    EXPECT_EQ(holder->reports, (std::vector<bool> { true }));

    holder->reports.clear();
    // The first half of the test has already written a schedule, so the count is compared with
    // this snapshot and not with zero.
    int writes = holder->writes;
    open();
    back();
    EXPECT_EQ(holder->reports, (std::vector<bool> { false }));
    EXPECT_EQ(holder->writes, writes);
}

// The end-repeat editor pushed over a changed schedule is not the end of the edit.
TEST_F(Schedules, OpeningTheEndRepeatEditorReportsNothingUntilTheScheduleIsLeft)
{
    holder->m_schedule = KPSchedule::newSchedule(KPSchedule::Daily);
    auto editor = open();
    editor->chkRepeats().setOn(true);
    // From here the schedule differs from the stored one, so leaving the editor would report true.
    // That makes an early report visible when the next screen covers it.
    editor->chkRepeats().sendActionsForControlEvents(ControlEvent::ValueChanged);
    editor->openEndRepeat();
    drain();
    EXPECT_NE(top().get(), editor.get());
    EXPECT_TRUE(holder->reports.empty());
    // Returns from the end-repeat editor to the schedule editor, which is still open, so the edit
    // goes on and nothing is due yet.
    back();
    EXPECT_TRUE(holder->reports.empty());
    editor->doSave();
    settle();
    EXPECT_EQ(holder->reports, (std::vector<bool> { true }));
}

TEST_F(Schedules, TheYearlyDateHasNoYear)
{
    // find() gives -1 when the text is absent. The pattern must have no year field, yet still
    // spell the month, and "MMM" also matches the longer "MMMM".
    String pattern = KPScheduleEditor::yearlyDateFormat("en_US");
    EXPECT_EQ(pattern.find("y"), -1) << pattern.utf8();
    EXPECT_NE(pattern.find("MMM"), -1) << pattern.utf8();
    holder->m_schedule = KPSchedule::newSchedule(KPSchedule::Yearly);
    holder->m_schedule->setDate(OrvexTest::utc(2026, 3, 14, 15, 30));
    auto editor = open();
    EXPECT_EQ(editor->lblDateValue().text().find("2026"), -1) << editor->lblDateValue().text().utf8();
    // The same date shown as Once gets its year back. Looking for "26" accepts both a two-digit
    // and a four-digit year, and neither the middle of March nor half past the hour can supply
    // those digits.
    pickFrequency(*editor, KPSchedule::Once);
    EXPECT_NE(editor->lblDateValue().text().find("26"), -1) << editor->lblDateValue().text().utf8();
}

// The help button leads to a page of the bundle that explains the frequencies.
TEST_F(Schedules, TheHelpPageDescribesEveryFrequency)
{
    auto editor = open();
    ASSERT_EQ(editor->navigationItem().rightBarButtonItems().size(), 1u);
    EXPECT_EQ(editor->navigationItem().rightBarButtonItems()[0]->accessibilityIdentifier(), String("help"));
    String path = KPWebViewController::helpPagePath("action-schedule");
    ASSERT_FALSE(path.isNull());
    auto page = FileSystem::readFile(path);
    ASSERT_TRUE(page);
    String text = String::fromUTF8(std::string(page->asStringView()));
    // Looks for the name as a whole table cell, taken from the same frequencyName() that the
    // editor shows. Renaming or adding a frequency therefore requires the help page to change too.
    for (int32_t frequency = 0; frequency < KPSchedule::frequencyCount(); ++frequency)
        EXPECT_NE(text.find(format("<td>%@</td>", { KPSchedule::frequencyName(frequency) })), -1) << frequency;
    EXPECT_NE(text.find("End Repeat"), -1);
}

TEST_F(IconPages, ColourChooserSectionHeightFollowsTheDevice)
{
    // An empty height means that the rule sets no fixed height for the device.
    struct Case {
        const char* device;
        std::optional<double> height;
    };
    for (auto [device, height] : { Case { "phone-320", std::nullopt }, Case { "phone-375", 420 },
             Case { "phone-375-zoomed", std::nullopt }, Case { "phone-414", 420 }, Case { "phone-414-zoomed", std::nullopt },
             Case { "tablet-768", 420 }, Case { "tablet-1024", 420 } }) {
        const DeviceProfile* profile = DeviceProfile::named(device);
        ASSERT_TRUE(profile) << device;
        EXPECT_EQ(KPActionIconEditor_Colors::chooserSectionHeight(*profile), height) << device;
    }
    // The rule reads the screen's height and its native scale against its scale.
    DeviceProfile zoomedIn { "zoomed-in", UserInterfaceIdiom::Phone, { 320, 568 }, 2, 2.34, {} };
    // Here 2.34 against 2 is a ratio of 1.17, on a screen 568 high, and the section still gets its
    // fixed height.
    EXPECT_EQ(KPActionIconEditor_Colors::chooserSectionHeight(zoomedIn), 420);
    DeviceProfile landscape { "landscape", UserInterfaceIdiom::Phone, { 667, 375 }, 3, 2.6, {} };
    // On its side the screen is 375 high instead of 667, and 2.6 against 3 is about 0.87. The
    // answer stays 420.
    EXPECT_EQ(KPActionIconEditor_Colors::chooserSectionHeight(landscape), 420);

    // On this phone the section is taller than the room below the controls: the page scrolls to it,
    // and the help button sits in the preview section.
    auto page = KPActionIconEditor_Colors::newInstance();
    page->setActionIcon(*KPCustomActionIcon::iconWithFileName("888-checkmark-selected.png", nullptr, Color::create(0.2, 0.4, 0.8)));
    push(page);
    // Frames are computed by layout, so it has to run before the sizes and positions below are
    // read.
    page->view()->layoutIfNeeded();
    EXPECT_EQ(page->colorChooser().view()->frame().size.height, 420);
    EXPECT_GT(page->contentView().contentSize().height, page->contentView().bounds().size.height);
    EXPECT_LT(page->btnHelp().frame().origin.y + page->btnHelp().frame().size.height, page->segColorType().frame().origin.y);
    presenter->window()->update();
    ScreenDriver driver { presenter->window() };
    // Shows that the button can be reached on the laid-out page. The help text is then read from
    // its file, so this test needs no web display.
    EXPECT_TRUE(driver.tapIdentifier("help"));
    auto help = FileSystem::readFile(KPWebViewController::helpPagePath("action-icon"));
    ASSERT_TRUE(help);
    // The colour page links to the icon help with "#colors" at the end, so an element with this id
    // must exist for the link to land on.
    EXPECT_NE(std::string(help->asStringView()).find("id=\"colors\""), std::string::npos);
}

TEST_F(HelpButtons, OpenTheSchedulesPageAndTheIconPageAtItsColours)
{
    // This fixture has no holder of its own. The local one starts empty, which is enough because
    // only the help button is used.
    auto holder = make<Holder>();
    auto schedule = KPScheduleEditor::newInstance();
    schedule->setScheduleHolder(holder.get());
    schedule->setScheduleEditorDelegate(holder.get());
    push(schedule);
    std::string schedulePage = helpOpenedBy(*schedule);
    // Compares just the end of the link, since its beginning depends on where the bundle is
    // installed.
    EXPECT_TRUE(schedulePage.ends_with("/Help/action-schedule.html")) << schedulePage;

    auto colours = KPActionIconEditor_Colors::newInstance();
    colours->setActionIcon(*KPCustomActionIcon::iconWithFileName("888-checkmark-selected.png", nullptr, Color::create(0.2, 0.4, 0.8)));
    push(colours);
    colours->view()->layoutIfNeeded();
    std::string coloursPage = helpOpenedBy(*colours);
    EXPECT_TRUE(coloursPage.ends_with("/Help/action-icon.html#colors")) << coloursPage;
}

TEST_F(IconPages, ColourPageReportsOnlyWhatChangedAndRecordsNewColours)
{
    auto owner = make<ColorsOwner>();
    auto icon = KPCustomActionIcon::iconWithFileName("888-checkmark-selected.png", nullptr, Color::create(0.2, 0.4, 0.8));
    // Gives a new page on the same icon for every step. The edits must not reach that icon: its
    // background is still compared after a step that cleared it.
    auto open = [&] {
        auto page = KPActionIconEditor_Colors::newInstance();
        page->setActionIcon(*icon);
        page->setColorsDelegate(owner.get());
        push(page);
        return page;
    };
    // Reads the shared settings, so the count carries over from step to step. The expected 0, 0
    // and 1 depend on the order of the steps.
    auto recent = [] { return KPSettings::getInstance().recentColors()->count(); };

    // Switching types alone reports nothing.
    auto page = open();
    // Segment 1 edits the background and segment 0 the foreground. The clear switch and the colour
    // chooser act on whichever is selected, so the segment is set first.
    page->segColorType().setSelectedSegmentIndex(1);
    page->segColorType().sendActionsForControlEvents(ControlEvent::ValueChanged);
    page->segColorType().setSelectedSegmentIndex(0);
    page->segColorType().sendActionsForControlEvents(ControlEvent::ValueChanged);
    back();
    EXPECT_TRUE(owner->reports.empty());

    // Clearing the background reports none and records nothing.
    page = open();
    page->segColorType().setSelectedSegmentIndex(1);
    page->segColorType().sendActionsForControlEvents(ControlEvent::ValueChanged);
    page->chkClearColor().setOn(true);
    page->chkClearColor().sendActionsForControlEvents(ControlEvent::ValueChanged);
    back();
    ASSERT_EQ(owner->reports.size(), 1u);
    EXPECT_FALSE(owner->reports[0].background);
    // Null because the icon was made without a foreground, not because this step cleared it.
    EXPECT_FALSE(owner->reports[0].foreground);
    EXPECT_EQ(recent(), 0u);

    // Flat alone: both colours as they were, no recent colour.
    owner->reports.clear();
    page = open();
    page->segColorType().setSelectedSegmentIndex(1);
    page->segColorType().sendActionsForControlEvents(ControlEvent::ValueChanged);
    page->chkFlat().setOn(true);
    page->chkFlat().sendActionsForControlEvents(ControlEvent::ValueChanged);
    back();
    ASSERT_EQ(owner->reports.size(), 1u);
    EXPECT_TRUE(owner->reports[0].flat);
    ASSERT_TRUE(owner->reports[0].background);
    // Compared by value. A change of the flat switch still sends both colours, so the delegate can
    // take the report as the full state.
    EXPECT_TRUE(owner->reports[0].background->isEqual(*icon->backgroundColor()));
    EXPECT_EQ(recent(), 0u);

    // A new foreground colour is reported and joins the recent colours; Save reports once.
    owner->reports.clear();
    page = open();
    // Picked while "Auto" is on, a colour does nothing.
    page->colorChooserColorChanged(page->colorChooser(), Color::create(0, 1, 0));
    EXPECT_FALSE(page->actionIcon()->foregroundColor());
    // The new page starts on the foreground, which the icon lacks, so "Auto" is on and has to be
    // turned off before a pick counts.
    page->chkClearColor().setOn(false);
    page->chkClearColor().sendActionsForControlEvents(ControlEvent::ValueChanged);
    page->colorChooserColorChanged(page->colorChooser(), Color::create(1, 0, 0));
    page->doSave();
    settle();
    // A single report although the page first saves and then disappears, so the disappearance must
    // not report again.
    ASSERT_EQ(owner->reports.size(), 1u);
    ASSERT_TRUE(owner->reports[0].foreground);
    EXPECT_TRUE(owner->reports[0].foreground->isEqual(*Color::create(1, 0, 0)));
    // Just the red is recorded. The green picked while "Auto" was on would have made this 2.
    EXPECT_EQ(recent(), 1u);
}

TEST_F(IconPages, GlyphChooserReportsOfferedIconsAndTheAddTile)
{
    // Declared before the chooser and so destroyed after it, since the chooser is given a plain
    // pointer to it.
    GlyphOwner owner;
    auto chooser = make<KPActionIconEditor_GlyphChooser>();
    chooser->setDelegate(&owner);
    std::vector<RefPtr<KPActionIcon>> icons;
    for (const char* name : { "one.png", "two.png", "three.png" })
        icons.push_back(KPCustomActionIcon::iconWithFileName(name, nullptr, nullptr));
    chooser->setIcons(icons);
    chooser->setShowAddIcon(true);
    // Three icons and the add tile, which comes last: the icons are items 0 to 2 and the tile is
    // item 3.
    EXPECT_EQ(chooser->numberOfItemsInSection(chooser->collectionView(), 0), 4u);
    ASSERT_TRUE(chooser->addIcon());
    EXPECT_EQ(chooser->addIcon()->displayName(), String("Add"));

    // An icon that is not among those offered is ignored, without a report.
    chooser->setSelectedIcon(KPCustomActionIcon::iconWithFileName("other.png", nullptr, nullptr));
    EXPECT_TRUE(owner.reported.empty());
    chooser->setSelectedIcon(KPCustomActionIcon::iconWithFileName("two.png", nullptr, nullptr));
    // Reported at once, selected on the next turn.
    EXPECT_EQ(owner.reported, (std::vector<String> { "two.png" }));
    // A delegate that reads selectedIcon() while handling the report would still find the earlier
    // selection, here none. It should use the icon it is handed.
    EXPECT_FALSE(chooser->selectedIcon());
    drain();
    ASSERT_TRUE(chooser->selectedIcon());
    EXPECT_EQ(chooser->selectedIcon()->fileName(), String("two.png"));

    chooser->collectionView().tapItemAtIndexPath({ 0, 3 });
    // The add tile arrives through the same iconChanged() call as an ordinary icon, so its file
    // name is what tells it apart.
    EXPECT_EQ(owner.reported.back(), String("746-plus-circle.png"));

    chooser->updateIcon(KPCustomActionIcon::iconWithFileName("other.png", nullptr, nullptr));
    // Still the two reports from "two.png" and the add tile: updating an icon that is not offered
    // reports nothing.
    EXPECT_EQ(owner.reported.size(), 2u);

    EXPECT_EQ(chooser->itemSize().width, 80);
    chooser->setHideTitle(true);
    // Repeated on purpose. Hiding the title takes the width from 80 to 60, and a second call must
    // leave it there instead of taking off another 20.
    chooser->setHideTitle(true);
    EXPECT_EQ(chooser->itemSize().width, 60);
}
