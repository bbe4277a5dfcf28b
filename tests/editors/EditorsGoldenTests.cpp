/*
 * Draws each editor screen with fixed content and compares the window with a stored picture. Every
 * test runs once per look, a device profile paired with a light or dark style, and the look's name
 * becomes part of the picture's name. A test builds its editor, shows it on the fixture's
 * navigation stack or as a presented screen, and ends in expectGolden(). The content must stay
 * constant, since a change to it changes the pictures too.
 */
#include "EditorsTestSupport.h"
#include "engine/KPRuntimeActionContext.h"
#include "model/KPCustomActionIcon.h"
#include "model/KPSchedule.h"
#include "model/KPScheduleHolder.h"
#include "model/KPScheduleWeekly.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Data.h"
#include "support/GoldenImage.h"
#include "ui/Appearance.h"
#include "ui/DeviceProfile.h"
#include "ui/Window.h"
#include "utilities/KPChoice.h"
#include "utilities/KPDataValueHolder.h"
#include "utilities/KPGroup.h"
#include "utilities/KPNamedValue.h"
#include "viewers/KPActionIconEditor_Colors.h"
#include "viewers/KPActionIconEditor_GlyphChooser.h"
#include "viewers/KPChoiceEditor.h"
#include "viewers/KPChooserView.h"
#include "viewers/KPDataViewController.h"
#include "viewers/KPGroupEditor.h"
#include "viewers/KPInspectEntry.h"
#include "viewers/KPInspectScreen.h"
#include "viewers/KPListEditor.h"
#include "viewers/KPNamedValueEditor.h"
#include "viewers/KPScheduleEditor.h"
#include <algorithm>
#include <gtest/gtest.h>

using namespace Orvex;
using namespace EditorsTest;

namespace {

struct EditorsLook {
    const char* device;
    InterfaceStyle style;
};

std::string editorsLookName(const EditorsLook& look)
{
    // Gives for example "phone-375-dark", used for the picture and, with other separators, for the
    // test.
    return std::string(look.device) + (look.style == InterfaceStyle::Dark ? "-dark" : "-light");
}

// Gives the schedule editor something to read its schedule from; the test fills the field
// directly.
class GoldenHolder final : public Object, public KPScheduleHolder {
    ORVEX_OBJECT(GoldenHolder, Object)
public:
    GoldenHolder() = default;
    RefPtr<KPSchedule> schedule() const override { return m_schedule; }
    void setSchedule(RefPtr<KPSchedule> schedule) override { m_schedule = std::move(schedule); }
    RefPtr<KPSchedule> m_schedule;
};

class NamedItems final : public Object, public KPChooserViewDelegate {
    ORVEX_OBJECT(NamedItems, Object)
public:
    NamedItems() = default;
    String itemName(const Value& item, KPChooserView&) override { return item.description(); }
    String itemDescription(const Value&, KPChooserView&) override { return {}; }
    // Only the look of the list is compared, so a choice is ignored.
    void itemsChosen(Array&, KPChooserView&) override { }
};

// Each editor on a phone and a tablet, in the light and the dark appearance.
class EditorsGolden : public EditorTest, public testing::WithParamInterface<EditorsLook> {
protected:
    void SetUp() override
    {
        // Device and style are set before the base SetUp, so that what it builds already finds
        // them.
        DeviceProfile::setCurrent(GetParam().device);
        Appearance::setCurrentInterfaceStyle(GetParam().style);
        EditorTest::SetUp();
        bool dark = GetParam().style == InterfaceStyle::Dark;
        // Comes after the base SetUp because it goes through the presenter. It gives screens that
        // leave parts uncovered a plain black or white ground.
        presenter->window()->setBackgroundColor(dark ? Color::create(0, 0, 0) : Color::create(1, 1, 1));
    }
    void TearDown() override
    {
        EditorTest::TearDown();
        // Follows the base TearDown, so its work still runs in the profile the test used; tests
        // after this one find the phone again.
        DeviceProfile::setCurrent("phone-375");
    }
    void expectGolden(const std::string& screen)
    {
        // Queued work and layout have to be finished before the window is compared. The screen
        // "chooser" on the light phone is checked against "chooser-phone-375-light".
        drain();
        presenter->window()->update();
        OrvexTest::expectMatchesGolden(*presenter->window(), "tests/editors/golden", screen + "-" + editorsLookName(GetParam()));
    }
};

} // namespace

ORVEX_DEFINE_CLASS(GoldenHolder)
ORVEX_DEFINE_CLASS(NamedItems)

TEST_P(EditorsGolden, ChooserView)
{
    auto chooser = KPChooserView::newInstance();
    chooser->setTitle("Colour");
    chooser->setSingeSelection(true);
    chooser->setChooserViewDelegate(make<NamedItems>().get());
    chooser->setItems(Array::create({ Value("Blue"), Value("green"), Value("Red") }));
    chooser->setSelectedItems(Array::create({ Value("green") }));
    push(chooser);
    expectGolden("chooser");
}

TEST_P(EditorsGolden, ListEditor)
{
    auto editor = KPListEditor::newInstance(Value(Array::create({ Value("first"), Value("second"), Value("third") })), 1, "Items|Three texts",
        nullptr, false, "Done");
    push(editor);
    expectGolden("list-editor");
}

TEST_P(EditorsGolden, NamedValueEditor)
{
    auto editor = KPNamedValueEditor::newInstance();
    editor->setNamedValue(KPNamedValue::valueWithName("greeting", "Hello"));
    editor->setTitle("Edit Variable");
    push(editor);
    expectGolden("named-value-editor");
}

TEST_P(EditorsGolden, GroupEditor)
{
    auto group = make<KPGroup>();
    group->setType(5);
    group->setName("Team");
    // One item has a name in front of its address and the other is an address alone, so the
    // picture covers both forms.
    group->setItems(Array::create({ Value("Ann<ann@example.com>"), Value("bob@example.com") }));
    auto editor = KPGroupEditor::newInstance();
    editor->setGroup(group);
    push(editor);
    expectGolden("group-editor");
}

TEST_P(EditorsGolden, ChoiceEditor)
{
    auto choice = KPChoice::choiceWithName("Coffee", Value("c"));
    choice->setActionIcon(KPCustomActionIcon::iconWithFileName("888-checkmark-selected.png", nullptr, Color::create(0.17, 0.42, 0.77)));
    // editChoice() is given the top controller and brings up the editor from there, which is why
    // no push follows.
    KPChoiceEditor::editChoice(choice, nullptr, top().get(), 0);
    expectGolden("choice-editor");
}

TEST_P(EditorsGolden, DataViewer)
{
    auto viewer = KPDataViewController::newInstance();
    viewer->setTitle("Data");
    // The string view gives the data exactly five bytes, without a terminating zero.
    viewer->setData(Value(Data::create(std::string_view("bytes"))));
    push(viewer);
    expectGolden("data-viewer");
}

TEST_P(EditorsGolden, RunInspector)
{
    auto screen = KPInspectScreen::newInstance();
    screen->setTitle("Breakpoint|a,b");
    // One text and one number, so that both kinds of value appear in the picture.
    screen->setData(Value(Array::create({ Value(KPInspectEntry::entryWithKey("a", "alpha")), Value(KPInspectEntry::entryWithKey("b", Value(int64_t(2)))) })));
    // Presented, not pushed as most others here. The assertion ends the test before a picture of
    // the wrong screen is compared.
    ASSERT_TRUE(top()->presentViewController(screen, false));
    expectGolden("run-inspector");
}

TEST_P(EditorsGolden, ScheduleEditor)
{
    // Kept in a local for the whole test, as the editor gets only a bare pointer to it.
    auto holder = make<GoldenHolder>();
    auto weekly = KPSchedule::newSchedule(KPSchedule::Weekly);
    weekly->setEnabled(true);
    // A fixed date keeps the picture the same on whatever day the test runs.
    weekly->setDate(OrvexTest::utc(2026, 5, 4, 9));
    // newSchedule() picks the kind at run time, so the weekly type has to be asked for before a
    // day can be added.
    Value(weekly).as<KPScheduleWeekly>()->addWeekDay(2);
    holder->m_schedule = weekly;
    auto editor = KPScheduleEditor::newInstance();
    editor->setScheduleHolder(holder.get());
    push(editor);
    expectGolden("schedule-editor");
}

TEST_P(EditorsGolden, IconColourPage)
{
    auto page = KPActionIconEditor_Colors::newInstance();
    page->setActionIcon(*KPCustomActionIcon::iconWithFileName("888-checkmark-selected.png", nullptr, Color::create(0.17, 0.42, 0.77)));
    push(page);
    expectGolden("icon-colours");
}

TEST_P(EditorsGolden, GlyphChooser)
{
    // The glyph chooser is a view and not a screen, so an empty controller carries it.
    auto screen = make<ViewController>();
    auto chooser = make<KPActionIconEditor_GlyphChooser>();
    std::vector<RefPtr<KPActionIcon>> icons;
    // The first and last names are equal on purpose of the list: the same glyph has to be drawn in
    // two places.
    for (const char* name : { "888-checkmark-selected.png", "746-plus-circle.png", "888-checkmark-selected.png" })
        icons.push_back(KPCustomActionIcon::iconWithFileName(name, nullptr, nullptr));
    chooser->setIcons(icons);
    chooser->setShowAddIcon(true);
    screen->view()->addSubview(chooser);
    // The frame is the same for each look and does not follow the width of the device.
    chooser->setFrame({ { 0, 80 }, { 375, 300 } });
    push(screen);
    expectGolden("glyph-chooser");
}

// Four looks for ten tests make forty pictures; a further look needs one more picture per test.
INSTANTIATE_TEST_SUITE_P(Looks, EditorsGolden,
    testing::Values(EditorsLook { "phone-375", InterfaceStyle::Light }, EditorsLook { "phone-375", InterfaceStyle::Dark },
        EditorsLook { "tablet-768", InterfaceStyle::Light }, EditorsLook { "tablet-768", InterfaceStyle::Dark }),
    [](const testing::TestParamInfo<EditorsLook>& info) {
        std::string name = editorsLookName(info.param);
        // GoogleTest accepts only letters, digits and underscores in these names, so
        // "phone-375-dark" becomes "phone_375_dark" here, while the picture keeps its dashes.
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });
