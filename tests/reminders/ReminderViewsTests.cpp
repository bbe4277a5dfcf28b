/*
 * Exercises the reminder views for completion, glances and tags, partly through their properties
 * and partly through pixels of snapshots. completionView() builds the completion control in one
 * colour and size, and probe() relies on both: its thresholds fit that colour and its sample
 * points a 44-point frame. The glance tests share a fixture that switches the device profile to a
 * tablet and holds on to the actions behind the glances. The golden test sets both kinds of view
 * in one row and hands the snapshot to the comparison shared by the reminders tests.
 */
#include "RemindersTestSupport.h"

#include "glance/KPGlance.h"
#include "glance/KPGlanceText.h"
#include "image/Image.h"
#include "launcher/KPActionCellViewV2.h"
#include "launcher/KPActionIconView.h"
#include "model/KPAction.h"
#include "model/KPActionIcon.h"
#include "model/KPCustomActionIcon.h"
#include "reminders/KPReminderCompletionView.h"
#include "reminders/KPReminderGlanceView.h"
#include "reminders/KPReminderCellTagsView.h"
#include "reminders/KPReminderTagsTableHeader.h"
#include "reminders/KPRemindersPalette.h"
#include "ui/TextField.h"
#include "ui/TokenField.h"
#include "support/GoldenImage.h"
#include "ui/Appearance.h"
#include "ui/DeviceProfile.h"
#include "ui/SystemColors.h"
#include "utilities/UIColorExtended.h"

using namespace Orvex;
using namespace OrvexTest;

namespace {

// Chosen with probe() in step: in bytes it is about 230 red and 26 blue, which passes the limits
// there (red above 200, blue below 60). Another colour here needs other limits.
const RefPtr<Color> listColour = Color::create(0.9, 0.3, 0.1);

RefPtr<KPReminderCompletionView> completionView()
{
    auto view = make<KPReminderCompletionView>();
    view->setFrame({ { 0, 0 }, { 44, 44 } });
    view->setColor(listColour);
    return view;
}

// The view's own drawing at scale 1: the icon view hidden for the snapshot, so only the square shows.
struct Probe {
    bool centreFilled;
    bool edgeStroked;
};
// Tells the faces apart from two pixels of one snapshot. The edge sample at x = 5 lies outside the
// fill, which starts at 11, so a filled centre cannot pass for a stroked edge. At scale 1 a point
// is a pixel, and the coordinates can be read straight from the 44-point frame.
Probe probe(KPReminderCompletionView& view)
{
    // The hidden state is remembered and put back after the snapshot, so that probing leaves the
    // view as the test had it for the next face.
    bool iconHidden = view.iconView().isHidden();
    view.iconView().setHidden(true);
    RefPtr<Image> image = view.snapshot(1);
    view.iconView().setHidden(iconHidden);
    auto filled = [&](int x, int y) {
        PixelRGBA pixel = image->bitmap().pixel(x, y);
        // Transparent pixels fail on alpha, and white ones fail on blue, which is 255 there.
        return pixel.alpha > 200 && pixel.red > 200 && pixel.blue < 60;
    };
    // The 34-point square's left edge lies on x = 5; the 22-point fill spans 11 to 33.
    return { filled(22, 22), filled(5, 22) };
}

TEST(ReminderCompletionViewTest, ThreeFacesAndTransparency)
{
    auto view = completionView();
    auto glyph = KPActionIcon::iconWithFileName<KPCustomActionIcon>("715-globe", KPActionIconTypeGlyph);
    auto photo = KPActionIcon::iconWithFileName("Anna", KPActionIconTypeContactPhoto);

    struct Face {
        bool completed;
        RefPtr<KPActionIcon> icon;
        bool iconShows;
        bool centreFilled;
        bool edgeStroked;
    };
    // One view goes through the rows in order, so a row also tests the change from the row before.
    // The glyph stands on both sides of the completed row: completing hides the icon, and taking
    // that back must show it again without the square.
    const Face faces[] = {
        { false, nullptr, false, false, true },
        { false, glyph, true, false, false },
        { true, glyph, false, true, true },
        { false, glyph, true, false, false },
        { true, nullptr, false, true, true },
    };
    for (size_t index = 0; index < std::size(faces); ++index) {
        const auto& face = faces[index];
        SCOPED_TRACE(index);
        view->setActionIcon(face.icon);
        view->setCompleted(face.completed, true);
        EXPECT_EQ(!view->iconView().isHidden(), face.iconShows);
        Probe drawn = probe(*view);
        EXPECT_EQ(drawn.centreFilled, face.centreFilled);
        EXPECT_EQ(drawn.edgeStroked, face.edgeStroked);
    }

    // The last face left the control completed, which hides the icon; the layout checks start from
    // the open state with a glyph.
    view->setCompleted(false);
    view->setActionIcon(glyph);
    view->layoutIfNeeded();
    // The icon keeps 4 points free on each side of the control: 4 + 36 + 4 = 44.
    EXPECT_EQ(view->iconView().frame(), (Rect { { 4, 4 }, { 36, 36 } }));
    EXPECT_DOUBLE_EQ(view->iconView().imageScale(), 1.67);
    view->setActionIcon(photo);
    EXPECT_DOUBLE_EQ(view->iconView().imageScale(), 1.0) << "an image keeps the icon view's scale";

    EXPECT_DOUBLE_EQ(view->alpha(), 1.0);
    view->setEnabled(false);
    EXPECT_DOUBLE_EQ(view->alpha(), 0.5);
    // 0.7 is a value that neither state sets, so a repeated setEnabled(false) that wrote 0.5 again
    // would be noticed. The real change to enabled then does overwrite it with 1.0.
    view->setAlpha(0.7);
    view->setEnabled(false);
    EXPECT_DOUBLE_EQ(view->alpha(), 0.7) << "the same value again changes nothing";
    view->setEnabled(true);
    EXPECT_DOUBLE_EQ(view->alpha(), 1.0);
}

// The device profile is set by a static call and outlasts a test, so the destructor selects the
// phone profile for whatever runs next in the process. The sizes expected below are those of the
// tablet profile.
class ReminderGlanceViewTest : public ::testing::Test {
protected:
    ReminderGlanceViewTest() { DeviceProfile::setCurrent("tablet-768"); }
    ~ReminderGlanceViewTest() override { DeviceProfile::setCurrent("phone-375"); }

    // Builds a glance with one line of text whose size comes from its action, not from the glance.
    // The sizes 0xF allows are the bits 1, 2, 4 and 8, the same values the tests pass as tile
    // size. A background of 0 stands for no colour of its own: the text is then expected in the
    // system's label colour.
    static RefPtr<KPGlance> glanceOf(int64_t tileSize, uint32_t columns = 1, uint32_t rows = 1, int32_t background = 0)
    {
        auto action = KPAction::actionWithUid("reminder:6A1B", "Weather", nullptr, -1);
        action->setActionIconSize(tileSize);
        action->setCustomActionIconSizeCols(columns);
        action->setCustomActionIconSizeRows(rows);
        auto glance = make<KPGlance>();
        glance->setAvailableForGlanceSizes(0xF);
        glance->setBackgroundColor(background);
        glance->addGlanceObject(KPGlanceText::textWithText("Light rain"));
        glance->setAction(action.get());
        // setAction() is given a bare pointer. The static list holds a reference until the process
        // ends, so the action outlives the glance whatever the glance does with the pointer.
        m_keepActions.push_back(action);
        return glance;
    }
    static inline std::vector<RefPtr<KPAction>> m_keepActions;
};

TEST_F(ReminderGlanceViewTest, SizesTextColoursAndHiding)
{
    struct Case {
        int64_t tileSize;
        uint32_t columns, rows;
        Size expected;
    };
    // The sizes are multiples of 110 points. Only the last case takes them from columns and rows:
    // 3 x 110 = 330 wide and 2 x 110 = 220 high.
    const Case cases[] = {
        { 1, 1, 1, { 110, 110 } },
        { 2, 1, 1, { 220, 220 } },
        { 4, 1, 1, { 220, 110 } },
        { 8, 3, 2, { 330, 220 } },
    };
    auto view = make<KPReminderGlanceView>();
    for (const auto& testCase : cases) {
        view->setGlance(glanceOf(testCase.tileSize, testCase.columns, testCase.rows));
        EXPECT_EQ(view->intrinsicContentSize(), testCase.expected) << testCase.tileSize;
    }
    view->setFrame({ { 0, 0 }, { 400, 300 } });
    view->layoutIfNeeded();
    // The glance of the last case is still set: (400 - 330) / 2 = 35 and (300 - 220) / 2 = 40.
    EXPECT_EQ(view->tileView().frame(), (Rect { { 35, 40 }, { 330, 220 } })) << "centred";

    view->setGlance(glanceOf(1));
    EXPECT_TRUE(view->tileView().textColor()->isEqual(*SystemColors::label(Appearance::currentInterfaceStyle())));
    view->setGlance(glanceOf(1, 1, 1, KPGlanceObject::Yellow));
    auto contrast = UIColorExtended::textColor(KPGlanceObject::color(KPGlanceObject::Yellow).get());
    EXPECT_TRUE(view->tileView().textColor()->isEqual(*contrast));

    // The glance before this one was yellow, so a reset to the label colour would show in the
    // comparison with the contrast colour.
    view->setGlance(nullptr);
    EXPECT_TRUE(view->tileView().isHidden());
    EXPECT_TRUE(view->tileView().textColor()->isEqual(*contrast)) << "hidden as it was, not reset";
    view->setGlance(glanceOf(4));
    EXPECT_FALSE(view->tileView().isHidden());
}

// The faces of the completion control and a wide glance, as drawn.
TEST_F(ReminderGlanceViewTest, GoldenRowParts)
{
    auto row = make<View>();
    row->setFrame({ { 0, 0 }, { 400, 120 } });
    row->setBackgroundColor(Color::create(1, 1, 1));
    const std::pair<bool, RefPtr<KPActionIcon>> faces[] = {
        { false, nullptr },
        { true, nullptr },
        { false, KPActionIcon::iconWithFileName<KPCustomActionIcon>("715-globe", KPActionIconTypeGlyph) },
    };
    double x = 4;
    // Steps of 48 leave 4 points between the 44-point controls, at x = 4, 52 and 100. The last
    // ends at 144, short of the glance at 150. A y of 38 centres them in the 120-point row.
    for (const auto& [completed, icon] : faces) {
        auto view = completionView();
        view->setActionIcon(icon);
        view->setCompleted(completed);
        view->setFrame({ { x, 38 }, { 44, 44 } });
        row->addSubview(view);
        x += 48;
    }
    auto glance = make<KPReminderGlanceView>();
    glance->setGlance(glanceOf(4, 1, 1, KPGlanceObject::Yellow));
    // The glance has to be set before its size is asked for. Tile size 4 gives 220 x 110, which a
    // y of 5 centres in the row.
    glance->setFrame({ { 150, 5 }, glance->intrinsicContentSize() });
    row->addSubview(glance);
    RemindersTest::expectMatchesGolden(*row->snapshot(2), "row-parts");
}

// The tags header row: an opaque orange row whose display-only field shows the tags in the default
// token style, unlike the grey tags line of a reminder row.
TEST(ReminderTagsTableHeaderTest, ShowsTagsInADisplayOnlyFieldOnOrange)
{
    auto header = make<KPReminderTagsTableHeader>();
    header->setFrame({ {}, { 320, 44 } });
    header->setTags({ "home", "shop" });
    // Without this layout pass the field would not yet have the content view's size, which is
    // compared below.
    header->layoutIfNeeded();
    EXPECT_EQ(header->tags(), (std::vector<String> { "home", "shop" }));
    TokenField& field = header->tagsView();
    EXPECT_EQ(field.tokenStyle(), TokenStyle::Default);
    EXPECT_FALSE(field.isEnabled());
    EXPECT_TRUE(field.textField().isHidden());
    EXPECT_EQ(field.frame().size, header->contentView().bounds().size);
    EXPECT_TRUE(header->isOpaque());
    // An assertion that stops the test, because the next line dereferences the colour.
    ASSERT_TRUE(header->backgroundColor());
    EXPECT_TRUE(header->backgroundColor()->isEqual(*KPRemindersPalette::orange()));
    header->setTags({});
    EXPECT_TRUE(header->tags().empty());

    auto line = make<KPReminderCellTagsView>();
    EXPECT_EQ(line->tokenField().tokenStyle(), TokenStyle::Gray);
}

} // namespace
