// The classic launcher cell: its geometry at every size, what it shows for an action, a folder, an empty
// slot and a favorite, and when a touch darkens it.
#include "LauncherTestSupport.h"

#include "launcher/KPActionCell.h"
#include "launcher/KPActionCellView.h"
#include "launcher/KPActionIconView.h"
#include "launcher/KPActionsFavoritesView.h"
#include "launcher/KPActionsViewContext.h"
#include "launcher/KPCustomIcon.h"
#include "launcher/KPSharedFavorites.h"
#include "model/KPAction.h"
#include "model/KPActionFolder.h"
#include "model/KPCustomActionIcon.h"
#include "model/KPScheduleDaily.h"
#include "text/AttributedString.h"
#include "ui/DeviceProfile.h"
#include "ui/ImageView.h"
#include "ui/SystemColors.h"
#include "ui/Label.h"
#include "utilities/KPLocation.h"

using namespace Orvex;
using namespace LauncherTest;

namespace {

// A grid as a cell sees it.
class GridLook final : public KPActionsViewContext {
public:
    // The answers that are constants keep the grid's look out of the tests. What varies comes from
    // the fields below, which a cell reads when it is prepared, so a test sets them before that.
    bool showRoundButtons() const override { return false; }
    RefPtr<Color> textColor() const override { return Color::create(1, 1, 1, 1); }
    RefPtr<KPActionBase> draggedAction() const override { return dragged; }
    bool isNewAction(const String& uid) const override { return uid == newUID; }
    bool editingMode() const override { return editing; }
    RefPtr<KPActionIcon> plusActionIcon() const override { return plus; }
    RefPtr<Color> cellBackgroundColor() const override { return nullptr; }
    int64_t actionDecorationStyle() const override { return 0; }
    Point tapPoint() const override { return {}; }

    RefPtr<KPActionBase> dragged;
    // Names the one action that counts as new.
    String newUID;
    bool editing { false };
    // Made once and kept, so that a test can compare a cell's icon with this very object.
    RefPtr<KPActionIcon> plus = KPCustomActionIcon::iconWithFileName("746-plus-circle", nullptr, nullptr);
};

class ClassicCell : public FavoritesTest {
protected:
    // The geometry test switches to a tablet, and the profile outlives the fixture, so it is set
    // back here.
    ~ClassicCell() override { DeviceProfile::setCurrent("phone-375"); }

    // The uid is derived from the name, so actions with different names can be told apart by
    // isNewAction(). The action is not added to the store.
    static RefPtr<KPAction> glyphAction(const char* name)
    {
        return KPAction::actionWithUid(String(name) + "-uid", name,
            KPCustomActionIcon::iconWithFileName("715-globe-selected", Color::create(1, 1, 1, 1), Color::create(0.2, 0.4, 0.8, 1)), 0);
    }
};

// Frames are compared as text, "x,y widthxheight". On the phone the 60 point icon is centred at
// (80 - 60) / 2 = 10, and the caption fills the last 16 points, from 64. The lower marks sit in
// the icon's bottom corners: 10 + 60 - 24 = 46 and 3 + 60 - 24 = 39. The upper ones reach 8 points
// beyond its sides, at 10 - 8 = 2 and 10 + 60 - 16 = 54.
TEST_F(ClassicCell, PartsArePlacedByTheCellsSize)
{
    // A null text leaves that part unchecked. A row that gives the close mark must also give
    // share, right and left, because the close text alone decides whether those are compared. The
    // 40 point row shows that the icon does not shrink below 60: it starts at (40 - 60) / 2 = -10
    // and hangs over the cell.
    struct Case {
        const char* device;
        Size size;
        bool hideTitle;
        const char* icon;
        const char* caption;
        const char* close;
        const char* share;
        const char* right;
        const char* left;
    } cases[] = {
        { "phone-375", { 80, 80 }, false, "10,3 60x60", "2,64 76x16", "2,0 24x24", "54,0 24x24", "46,39 24x24", "10,39 24x24" },
        { "tablet-768", { 100, 100 }, false, "12.5,3.75 75x75", "2,84 96x16", "4.5,0 24x24", "71.5,0 24x24", "63.5,54.75 24x24", "12.5,54.75 24x24" },
        { "phone-375", { 40, 40 }, true, "-10,-10 60x60", nullptr, nullptr, nullptr, nullptr, nullptr },
        { "phone-375", { 80, 80 }, true, "2.5,2.5 75x75", nullptr, nullptr, nullptr, nullptr, nullptr },
        { "phone-375", { 200, 120 }, false, "62.5,11.625 75x75", "40,88.625 120x16", nullptr, nullptr, nullptr, nullptr },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(std::string(entry.device) + " " + frameText({ {}, entry.size }) + (entry.hideTitle ? " untitled" : ""));
        DeviceProfile::setCurrent(entry.device);
        auto cell = make<KPActionCellView>();
        // Read before a frame is set, because this is the size the cell gives itself for the
        // current device.
        EXPECT_EQ(cell->frame().size.width, DeviceProfile::current().idiom == UserInterfaceIdiom::Pad ? 100 : 80) << "the default square";
        cell->setHideTitle(entry.hideTitle);
        cell->setFrame({ {}, entry.size });
        cell->layoutIfNeeded();
        EXPECT_EQ(frameText(cell->icon().frame()), entry.icon);
        EXPECT_EQ(cell->caption().isHidden(), entry.hideTitle);
        if (entry.caption)
            EXPECT_EQ(frameText(cell->caption().frame()), entry.caption);
        if (entry.close) {
            EXPECT_EQ(frameText(cell->closeButton().frame()), entry.close);
            EXPECT_EQ(frameText(cell->shareButton().frame()), entry.share);
            EXPECT_EQ(frameText(cell->statusIcon().frame()), entry.share) << "the status mark shares the share mark's place";
            EXPECT_EQ(frameText(cell->appDecorationRight().frame()), entry.right);
            EXPECT_EQ(frameText(cell->appDecorationLeft().frame()), entry.left);
        }
    }
    EXPECT_EQ(frameText(KPActionCell::actionCellViewFrame({ { 50, 50 }, { 100, 120 } })), "12.5,5 75x75") << "no cap, origin ignored";
}

// A new or imported action has a coloured dot before its name, while a plain one has bare text.
// The copy that follows the finger drops its caption and turns partly transparent.
TEST_F(ClassicCell, CaptionsMarkNewAndImportedActionsAndLoseThemWhileDragged)
{
    GridLook grid;
    auto fresh = glyphAction("Fresh");
    grid.newUID = fresh->uid();
    auto imported = glyphAction("Imported");
    // This flag is what makes the cell treat an action as imported.
    imported->setPromptToLaunch(true);
    auto plain = glyphAction("Plain");
    struct Case {
        RefPtr<KPAction> action;
        RefPtr<Color> dot;
    } cases[] = { { fresh, KPActionCellView::newMarkColor() }, { imported, KPActionCellView::importedMarkColor() }, { plain, nullptr } };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.action->name().utf8());
        auto cell = make<KPActionCellView>();
        cell->prepareForActionsView(grid, entry.action, false);
        if (entry.dot) {
            RefPtr<AttributedString> caption = cell->caption().attributedText();
            ASSERT_TRUE(caption);
            EXPECT_EQ(caption->string(), String("● ") + entry.action->name());
            ASSERT_TRUE(caption->attributesAt(0).foregroundColor);
            EXPECT_TRUE(caption->attributesAt(0).foregroundColor->isEqual(*entry.dot));
            // Index 0 is the dot and index 1 the space, so the name begins at 2.
            EXPECT_TRUE(caption->attributesAt(2).foregroundColor->isEqual(*grid.textColor())) << "the name in the grid's colour";
        } else {
            EXPECT_EQ(cell->caption().text(), entry.action->name());
        }
        EXPECT_EQ(cell->alpha(), 1);

        auto floating = make<KPActionCellView>();
        // The last argument makes this the floating copy of a dragged entry and not the cell in
        // its slot.
        floating->prepareForActionsView(grid, entry.action, true);
        EXPECT_TRUE(floating->caption().text().isEmpty()) << "the copy under the finger has no caption";
        EXPECT_EQ(floating->alpha(), 0.7);
    }

    // Edit mode and the dragged entry are set before the cells are prepared, because a cell takes
    // them from the grid at that moment.
    grid.editing = true;
    grid.dragged = plain;
    auto own = make<KPActionCellView>();
    own->prepareForActionsView(grid, plain, false);
    EXPECT_EQ(own->icon().actionIcon(), grid.plus) << "the dragged entry's own slot shows empty, a plus in edit mode";
    EXPECT_TRUE(own->closeButton().isHidden());
    auto floating = make<KPActionCellView>();
    floating->prepareForActionsView(grid, plain, true);
    EXPECT_TRUE(floating->closeButton().isHidden()) << "no close mark under the finger";
    // Another entry keeps its close mark during the drag, so the mark is hidden for the dragged
    // one alone.
    auto other = make<KPActionCellView>();
    other->prepareForActionsView(grid, fresh, false);
    EXPECT_FALSE(other->closeButton().isHidden());
}

// A schedule counts only while it is enabled: with a disabled one, an action that has a location
// shows the location mark alone. A folder shows none.
TEST_F(ClassicCell, StatusMarksFollowLocationAndSchedule)
{
    GridLook grid;
    auto located = [] {
        auto action = glyphAction("Located");
        action->setLocation(place(52.5, 13.4));
        return action;
    };
    auto schedule = [](bool enabled) {
        auto daily = make<KPScheduleDaily>();
        daily->setEnabled(enabled);
        return daily;
    };
    auto both = located();
    both->setSchedule(schedule(true));
    auto disabled = located();
    disabled->setSchedule(schedule(false));
    auto scheduled = glyphAction("Scheduled");
    scheduled->setSchedule(schedule(true));
    struct Case {
        const char* name;
        RefPtr<KPActionBase> entry;
        int64_t mark;
    } cases[] = {
        { "location and enabled schedule", both, KPCustomIcon::ScheduleAndLocation },
        { "location, schedule disabled", disabled, KPCustomIcon::Location },
        { "schedule", scheduled, KPCustomIcon::Schedule },
        { "neither", glyphAction("Plain"), KPCustomIcon::None },
        { "folder", KPActionFolder::actionFolderWithUid("f", "Tools", nullptr), KPCustomIcon::None },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        auto cell = make<KPActionCellView>();
        cell->prepareForActionsView(grid, entry.entry, false);
        // A mark of None stands for a hidden status icon, and its type is then not looked at.
        EXPECT_EQ(!cell->statusIcon().isHidden(), entry.mark != KPCustomIcon::None);
        if (entry.mark != KPCustomIcon::None)
            EXPECT_EQ(cell->statusIcon().customIconType(), entry.mark);
    }
}

// A null action stands for an empty slot. Outside edit mode it shows no icon, so a touch has
// nothing to darken; in edit mode the plus is there and darkens.
TEST_F(ClassicCell, ATouchDarkensOnlyASlotWithAnIcon)
{
    GridLook grid;
    auto cell = make<KPActionCell>();
    cell->prepareForActionsView(grid, nullptr, false, false);
    cell->setHighlighted(true);
    EXPECT_FALSE(cell->actionCellView().pressed()) << "an empty slot outside edit mode";
    // Lets go before the mode changes, so that the later press is a fresh one.
    cell->setHighlighted(false);
    grid.editing = true;
    // The cell learns of edit mode only by being prepared again.
    cell->prepareForActionsView(grid, nullptr, false, false);
    cell->setHighlighted(true);
    EXPECT_TRUE(cell->actionCellView().pressed()) << "the plus of an empty slot in edit mode";
    // A cell taken up for another slot must not stay dark from the touch on its former one.
    cell->prepareForReuse();
    EXPECT_FALSE(cell->actionCellView().pressed());
    // The last argument asks for the highlight ring, whose colour depends on the kind of entry, at
    // a quarter of full opacity.
    cell->prepareForActionsView(grid, glyphAction("Plain"), false, true);
    EXPECT_TRUE(cell->actionCellView().highlighted());
    EXPECT_TRUE(cell->highlightColor()->isEqual(*SystemColors::blue()->withAlpha(0.25))) << "an action rings in blue";
    cell->prepareForActionsView(grid, KPActionFolder::actionFolderWithUid("f", "Tools", nullptr), false, true);
    EXPECT_TRUE(cell->highlightColor()->isEqual(*grid.textColor()->withAlpha(0.25))) << "a folder in the grid's colour";
}

TEST_F(ClassicCell, AFavoriteShowsItsPinOnlyWhileTheMenuIsEdited)
{
    auto pinned = addAction("Pinned");
    auto loose = addAction("Loose");
    // The pin is kept by uid in the shared favorites and not in the action, so the second action
    // stays unpinned.
    KPSharedFavorites::sharedFavorites()->addPinnedFavoriteByUID(pinned->uid());
    auto menu = make<KPActionsFavoritesView>();
    struct Case {
        bool editing;
        RefPtr<KPAction> favorite;
        int64_t mark;
    } cases[] = { { false, pinned, KPCustomIcon::None }, { true, pinned, KPCustomIcon::Pinned }, { true, loose, KPCustomIcon::NotPinned } };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.favorite->name().utf8() + (entry.editing ? " editing" : ""));
        // Set before the cell is prepared, since preparing it reads the menu's edit state.
        menu->setEditing(entry.editing);
        auto cell = make<KPActionCellView>();
        cell->prepareForFavorite(entry.favorite, *menu);
        EXPECT_TRUE(cell->showBorder());
        // Half of the 60 point icon of an 80 point phone cell, which makes a full circle.
        EXPECT_EQ(cell->icon().radius(), 30) << "a round icon";
        EXPECT_EQ(cell->caption().text(), entry.favorite->name());
        // The pin uses the share mark's button: hidden outside editing, then showing either the
        // pinned or the unpinned mark.
        EXPECT_EQ(!cell->shareButton().isHidden(), entry.mark != KPCustomIcon::None);
        if (entry.mark != KPCustomIcon::None)
            EXPECT_EQ(cell->shareButton().customIconType(), entry.mark);
    }
}

} // namespace
