/*
 * Puts launcher tiles and icon views into known states and checks what they then show: marks,
 * captions, colours, frames and rendered pixels. Many tests fill a
 * KPActionCellViewV2::Preparation, pass it to prepared(), which prepares and lays out a fresh
 * tile, and then read the tile's subviews. The wobble test instead takes one tile through several
 * preparations, because it is about what a second preparation removes. Others render straight to
 * an image, and the last three draw icon views and marks on their own and sample pixels. Frames
 * can be relied on only after layout, which is why the helper does it before handing the tile
 * back.
 */
#include "GlanceTestSupport.h"
#include "glance/KPGlance.h"
#include "glance/KPGlanceBadge.h"
#include "glance/KPGlanceText.h"
#include "glance/KPGlanceView.h"
#include "image/Image.h"
#include "launcher/KPActionCellViewV2.h"
#include "launcher/KPActionCellViewV2_Background.h"
#include "launcher/KPActionIconView.h"
#include "launcher/KPCustomIcon.h"
#include "model/KPAction.h"
#include "model/KPActionFolder.h"
#include "model/KPCustomActionIcon.h"
#include "model/KPPhotoActionIcon.h"
#include "model/KPScheduleDaily.h"
#include "runtime/Dictionary.h"
#include "text/AttributedString.h"
#include "ui/Label.h"
#include <gtest/gtest.h>
#include <limits>

using namespace Orvex;
using namespace GlanceTest;

namespace {

class Tiles : public GlanceTest::GlanceTest { };

// Actions made here share one uid, so they differ in name and in whatever the test sets on them,
// not in identity. The icon has a background colour but a null foreground, which leaves its glyph
// to be tinted by the tile's default foreground colour.
RefPtr<KPAction> action(const char* name)
{
    auto made = KPAction::actionWithUid("0B1C2D3E-4F50-4617-8293-A4B5C6D7E8F9", name,
        KPCustomActionIcon::iconWithFileName("715-globe-selected", nullptr, Color::create(0.2, 0.4, 0.8, 1)), 0);
    return made;
}

// A glance whose single object is a text. The sizes argument decides where a tile may show it, so
// a test picks it to match or to miss the tile's own size.
RefPtr<KPGlance> textGlance(const char* words, uint32_t sizes)
{
    auto root = make<KPGlance>();
    root->setAvailableForGlanceSizes(sizes);
    root->addGlanceObject(KPGlanceText::textWithText(words));
    return root;
}

// Takes the preparation by value, so the black text colour filled in here does not reach the
// caller's copy. That lets a test change one field and call again to get a second, independent
// tile. The default size is one narrow 80-point cell; tests of large glances pass 160 by 160.
RefPtr<KPActionCellViewV2> prepared(KPActionCellViewV2::Preparation preparation, Size size = { 80, 80 })
{
    if (!preparation.textColor)
        preparation.textColor = Color::create(0, 0, 0, 1);
    auto tile = make<KPActionCellViewV2>(Rect { {}, size });
    tile->prepareForAction(preparation);
    tile->layoutIfNeeded();
    return tile;
}

} // namespace

// An enabled schedule and a location give a combined mark, and either one alone gives its own. A
// disabled schedule counts as no schedule: the fourth case has one, yet expects no mark at all.
TEST_F(Tiles, StatusMarksFollowTheLocationAndTheEnabledSchedule)
{
    struct Case {
        bool location;
        bool schedule;
        bool enabled;
        int64_t type;
    } cases[] = {
        { true, true, true, KPCustomIcon::ScheduleAndLocation },
        { true, false, false, KPCustomIcon::Location },
        { false, true, true, KPCustomIcon::Schedule },
        { false, true, false, KPCustomIcon::None },
        { false, false, false, KPCustomIcon::None },
    };
    for (const auto& c : cases) {
        auto item = action("Marked");
        // An empty dictionary is enough, since the mark depends on a location being set and not on
        // what it holds.
        if (c.location)
            item->setLocation(Dictionary::create());
        if (c.schedule) {
            auto schedule = make<KPScheduleDaily>();
            schedule->setEnabled(c.enabled);
            item->setSchedule(schedule);
        }
        KPActionCellViewV2::Preparation preparation;
        preparation.action = item;
        auto tile = prepared(preparation);
        // A tile without a status view and a tile with a hidden one both count as showing no mark.
        // Asking hasStatusIcon() first means statusIcon() is read only when there is one.
        bool shown = tile->hasStatusIcon() && !tile->statusIcon().isHidden();
        EXPECT_EQ(shown, c.type != KPCustomIcon::None) << c.location << c.schedule << c.enabled;
        if (shown) {
            EXPECT_EQ(tile->statusIcon().customIconType(), c.type);
        }
    }
    auto badged = action("Badged");
    badged->setBadgeText("7");
    auto schedule = make<KPScheduleDaily>();
    badged->setSchedule(schedule);
    KPActionCellViewV2::Preparation preparation;
    preparation.action = badged;
    auto tile = prepared(preparation);
    // Stops the test here if there is no badge, because the next two checks read it.
    ASSERT_TRUE(tile->hasBadge());
    EXPECT_FALSE(tile->badge().isHidden());
    EXPECT_EQ(tile->badge().text(), "7");
    EXPECT_TRUE(tile->statusIcon().isHidden()) << "the badge wins over the status mark";
}

// The dot is part of the caption's text, so both the plain string and the colour attributes are
// compared. When an action is both new and imported, the colour for imported ones is used: the
// third case expects red 1 and not 0.2.
TEST_F(Tiles, NewAndImportedActionsShowAColouredDot)
{
    struct Case {
        bool isNew;
        bool imported;
        const char* caption;
        // Expected red channel of the dot, where 0x33 / 255 is 0.2. A value of -1 stands for no
        // dot, in which case the caption must have no attributed text either.
        double red;
    } cases[] = {
        { true, false, "● Fresh", 0x33 / 255.0 },
        { false, true, "● Fresh", 1 },
        { true, true, "● Fresh", 1 },
        { false, false, "Fresh", -1 },
    };
    for (const auto& c : cases) {
        auto item = action("Fresh");
        // Prompting before launch is what marks an action as imported for the tile.
        item->setPromptToLaunch(c.imported);
        KPActionCellViewV2::Preparation preparation;
        preparation.action = item;
        preparation.isNewAction = c.isNew;
        auto tile = prepared(preparation);
        EXPECT_EQ(tile->caption().text(), c.caption);
        if (c.red < 0) {
            EXPECT_FALSE(tile->caption().attributedText());
            continue;
        }
        auto styled = tile->caption().attributedText();
        ASSERT_TRUE(styled);
        RefPtr<Color> mark = styled->attributesAt(0).foregroundColor;
        ASSERT_TRUE(mark);
        EXPECT_NEAR(mark->red(), c.red, 0.01) << c.isNew << c.imported;
        // Counted in characters, the dot is at 0, the space at 1, F at 2 and r at 3, so index 3
        // falls inside the name. The helper's default text colour is black, hence red 0 there.
        EXPECT_EQ(styled->attributesAt(3).foregroundColor->red(), 0) << "the name itself in the text colour";
    }
}

// Runs the same action with both button shapes. A pure red text colour is used so that it can be
// recognised again as the icon's default foreground; the border keeps an alpha of 0.25 in both
// shapes.
TEST_F(Tiles, TheIconTakesTheTextColourAndTheButtonShape)
{
    for (bool round : { false, true }) {
        KPActionCellViewV2::Preparation preparation;
        preparation.action = action("Icon");
        preparation.showRoundButtons = round;
        preparation.textColor = Color::create(1, 0, 0, 1);
        auto tile = prepared(preparation);
        EXPECT_EQ(tile->icon().radius(), round ? 30 : 14);
        EXPECT_DOUBLE_EQ(tile->icon().defaultForegroundColor()->red(), 1);
        EXPECT_DOUBLE_EQ(tile->borderColor()->alpha(), 0.25);
    }
}

// Uses one glance and one preparation for three tiles. At a size the glance does not offer, the
// tile falls back to the ordinary icon and caption; at the size it offers, the glance takes the
// space and the icon shrinks; without standard decorations the glance has the tile to itself.
TEST_F(Tiles, AGlanceShowsOnlyAtASizeItIsAvailableFor)
{
    KPActionCellViewV2::Preparation preparation;
    preparation.action = action("Weather");
    preparation.glance = textGlance("Sunny", KPGlanceGroup::Big);
    preparation.actionIconSize = KPActionCellViewV2::Small;
    auto small = prepared(preparation);
    EXPECT_FALSE(small->glance());
    // Accepts a tile that never made a glance view as well as one that keeps it hidden.
    EXPECT_FALSE(small->hasGlanceView() && !small->glanceView().isHidden());
    EXPECT_FALSE(small->icon().isHidden());
    EXPECT_EQ(small->caption().text(), "Weather");

    preparation.actionIconSize = KPActionCellViewV2::Big;
    auto big = prepared(preparation, { 160, 160 });
    ASSERT_TRUE(big->glance());
    EXPECT_NE(big->glance().get(), preparation.glance.get()) << "the tile draws a copy";
    EXPECT_FALSE(big->glanceView().isHidden());
    // The expected x is taken from the icon itself, so this line checks the height position and
    // the size but leaves the horizontal place open.
    EXPECT_EQ(big->icon().frame(), (Rect { { big->icon().frame().origin.x, 137 }, { 20, 20 } })) << "a small icon under the glance";
    // A margin of 4 on both sides of 160 leaves 152 in width. The height ends at 4 + 132 = 136,
    // one point above the icon at 137, which in turn ends at 157.
    EXPECT_EQ(big->glanceView().frame(), (Rect { { 4, 4 }, { 152, 132 } }));

    // Changes the caller's glance after the first big tile was made. That tile holds its own copy,
    // so a new tile has to be prepared to see the change.
    preparation.glance->setShowStandardDecorations(false);
    auto bare = prepared(preparation, { 160, 160 });
    EXPECT_TRUE(bare->icon().isHidden());
    EXPECT_TRUE(bare->caption().isHidden());
    // With no icon or caption below it, the glance gets the full height too: 160 less 4 at the top
    // and 4 at the bottom is 152.
    EXPECT_EQ(bare->glanceView().frame(), (Rect { { 4, 4 }, { 152, 152 } }));
}

// On a tile 80 points wide the caption stands beside the icon instead of centred below it. It
// starts at 30 and is 80 - 34 = 46 wide, so it ends at 76 and leaves the same 4 points on the
// right as the icon has on the left.
TEST_F(Tiles, ANarrowGlanceTileMovesTheIconLeftAndCutsTheCaption)
{
    KPActionCellViewV2::Preparation preparation;
    preparation.action = action("A name much too long for one narrow tile");
    preparation.glance = textGlance("x", KPGlanceGroup::Small);
    auto tile = prepared(preparation, { 80, 80 });
    EXPECT_EQ(tile->icon().frame().origin.x, 4);
    EXPECT_EQ(tile->caption().textAlignment(), TextAlignment::Left);
    EXPECT_EQ(tile->caption().frame().size.width, 80 - 34);
    EXPECT_EQ(tile->caption().frame().origin.x, 30);
}

// Two tiles take part in a drag: the slot the action came from and the copy that is moved. Both
// are prepared with the same action as action and draggedAction, and the dragging flag tells them
// apart.
TEST_F(Tiles, DraggingEmptiesTheSlotAndTheCopyIsTranslucent)
{
    auto item = action("Dragged");
    auto plus = KPCustomActionIcon::iconWithFileName("746-plus-circle", nullptr, Color::create(0, 0, 0, 1));
    KPActionCellViewV2::Preparation preparation;
    preparation.action = item;
    preparation.draggedAction = item;
    preparation.viewIsEditing = true;
    preparation.plusActionIcon = plus;
    auto slot = prepared(preparation);
    EXPECT_EQ(slot->icon().actionIcon().get(), plus.get()) << "the slot of the dragged action shows the plus icon";
    EXPECT_FALSE(slot->icon().gradientColor());
    // Turns the same preparation from the slot into the moving copy. The slot tile made above is
    // not affected, since prepared() built it from its own copy.
    preparation.dragging = true;
    auto copy = prepared(preparation);
    EXPECT_DOUBLE_EQ(copy->alpha(), 0.7);
    EXPECT_FALSE(copy->hasBadge());
}

// First pins the animation's values, then checks when a tile drops it. Preparing a tile leaves an
// existing wobble alone in edit mode, and removes it when the tile is being dragged, when editing
// ends or on reset.
TEST_F(Tiles, TheWobbleIsAddedByTheGridAndRemovedByTheTile)
{
    LayerAnimation wobble = KPActionCellViewV2::getQuiveringAnimation();
    EXPECT_EQ(wobble.keyPath, "transform.rotation");
    // Radians: the swing goes from about -1.33 to 4 degrees, so it is not symmetric about the
    // upright position. With 0.2 seconds each way, a full swing back and forth takes 0.4 seconds.
    EXPECT_DOUBLE_EQ(wobble.fromValue, -0.0232711);
    EXPECT_DOUBLE_EQ(wobble.toValue, 0.0698132);
    EXPECT_DOUBLE_EQ(wobble.duration, 0.2);
    EXPECT_TRUE(wobble.autoreverses);
    EXPECT_EQ(wobble.repeatCount, std::numeric_limits<double>::infinity());
    // The offset is checked as a range, from -0.5 up to but not including 0.5, so callers must not
    // count on one fixed value.
    EXPECT_GE(wobble.timeOffset, -0.5);
    EXPECT_LT(wobble.timeOffset, 0.5);

    KPActionCellViewV2::Preparation preparation;
    preparation.action = action("Wobbling");
    preparation.textColor = Color::create(0, 0, 0, 1);
    // Made directly and not through prepared(), because the same tile must be prepared again while
    // the animation is already on it. For that reason the text colour is set by hand above.
    auto tile = make<KPActionCellViewV2>(Rect { {}, { 80, 80 } });
    auto wobbling = [&] { return tile->animationForKey(KPActionCellViewV2::quiveringAnimationKey) != nullptr; };
    tile->addAnimation(wobble, KPActionCellViewV2::quiveringAnimationKey);
    preparation.viewIsEditing = true;
    tile->prepareForAction(preparation);
    EXPECT_TRUE(wobbling()) << "a tile prepared in edit mode keeps the grid's wobble";
    preparation.dragging = true;
    tile->prepareForAction(preparation);
    EXPECT_FALSE(wobbling()) << "the copy that follows the finger does not wobble";
    // Put back after the previous step removed it. Without this the next check would pass even if
    // preparing outside edit mode removed nothing.
    tile->addAnimation(wobble, KPActionCellViewV2::quiveringAnimationKey);
    preparation.dragging = false;
    preparation.viewIsEditing = false;
    tile->prepareForAction(preparation);
    EXPECT_FALSE(wobbling()) << "outside edit mode";
    tile->addAnimation(wobble, KPActionCellViewV2::quiveringAnimationKey);
    tile->reset();
    EXPECT_FALSE(wobbling()) << "a reset tile";
}

// Outside edit mode a style is drawn as it is stored. While editing, the drawn style can differ
// from the stored one: 2 becomes 1, and 4 becomes 3 on a tile with a glance.
TEST_F(Tiles, DecorationStylesAreMappedWhileEditing)
{
    struct Case {
        int64_t style;
        bool editing;
        bool glance;
        // The style the background view reports after preparing, as opposed to the style stored in
        // the preparation.
        int64_t drawn;
    } cases[] = {
        { 2, false, false, 2 },
        { 2, true, false, 1 },
        { 4, true, true, 3 },
        { 5, false, false, 5 },
    };
    for (const auto& c : cases) {
        KPActionCellViewV2::Preparation preparation;
        preparation.action = action("Styled");
        preparation.actionDecorationStyle = c.style;
        preparation.viewIsEditing = c.editing;
        if (c.glance)
            preparation.glance = textGlance("x", 1);
        auto tile = prepared(preparation);
        ASSERT_TRUE(tile->backgroundView());
        EXPECT_EQ(tile->backgroundView()->actionDecorationStyle(), c.drawn) << c.style;
        EXPECT_EQ(tile->backgroundView()->shownForGlance(), c.glance);
    }
    // Style 2 draws nothing for a tile prepared without a glance.
    KPActionCellViewV2::Preparation preparation;
    preparation.action = action("Styled");
    preparation.actionDecorationStyle = 2;
    // Blue marks anything drawn in the text colour. Title and icon are hidden below, so blue left
    // in the snapshot would have to come from the decoration.
    preparation.textColor = Color::create(0, 0, 1, 1);
    auto tile = prepared(preparation);
    tile->setHideTitle(true);
    tile->icon().setHidden(true);
    // The tolerance of 200 is wide, so paler blue would be counted as well; even then the count
    // must be zero.
    EXPECT_EQ(countNear(*tile->snapshot(2), 0, 0, 255, 200), 0u);
}

// With a cell of 100 points, Big is two cells by two, Wide is two by one, and Custom takes the
// action's own 3 columns and 2 rows, giving 300 by 200. The bare size 3 is rendered as a single
// cell.
TEST_F(Tiles, RenderedSizesFollowTheTileSizeWithinBounds)
{
    auto item = action("Rendered");
    item->setCustomActionIconSizeCols(3);
    item->setCustomActionIconSizeRows(2);
    struct Case {
        int64_t size;
        Size points;
    } cases[] = {
        { KPActionCellViewV2::Small, { 100, 100 } },
        { KPActionCellViewV2::Big, { 200, 200 } },
        { KPActionCellViewV2::Wide, { 200, 100 } },
        { KPActionCellViewV2::Custom, { 300, 200 } },
        { 3, { 100, 100 } },
    };
    for (const auto& c : cases) {
        RefPtr<Image> image = KPActionCellViewV2::renderActionAsImage(item, nullptr, c.size, 100, nullptr, nullptr);
        ASSERT_TRUE(image) << c.size;
        EXPECT_EQ(image->size(), c.points) << c.size;
    }
    // Columns and rows from an imported action, and the cell dimension, are kept within bounds.
    RefPtr<Image> huge = KPActionCellViewV2::renderActionAsImage(item, nullptr, KPActionCellViewV2::Custom, 100, nullptr, nullptr, 100000, 0, false, 0);
    // The explicit 100000 columns and 0 rows take the place of the action's 3 and 2. They come out
    // as 800 by 100, that is 8 columns and 1 row of 100 points.
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->size(), (Size { 800, 100 }));
    // A huge cell dimension still gives an image, with both sides held at the maximum.
    RefPtr<Image> capped = KPActionCellViewV2::renderActionAsImage(item, nullptr, KPActionCellViewV2::Big, 1e9, nullptr, nullptr);
    ASSERT_TRUE(capped);
    EXPECT_EQ(capped->size(), (Size { KPActionCellViewV2::maximumRenderSide, KPActionCellViewV2::maximumRenderSide }));
    // A dimension that is zero, negative or not a number has no nearest sensible size, so the
    // result is no image instead of a limited one.
    for (double bad : { 0.0, -5.0, std::numeric_limits<double>::quiet_NaN() })
        EXPECT_FALSE(KPActionCellViewV2::renderActionAsImage(item, nullptr, 1, bad, nullptr, nullptr)) << bad;
}

// The caller asks for black text, which would vanish on a black glance. White pixels therefore
// show that the glance's background overrides the colour passed in.
TEST_F(Tiles, AGlanceBackgroundSetsTheTextColour)
{
    auto glance = textGlance("IIIIIIII", KPGlanceGroup::Small);
    glance->setBackgroundColor(KPGlanceObject::Black);
    RefPtr<Image> image = KPActionCellViewV2::renderActionAsImage(action("Dark"), glance, 1, 100, Color::create(0, 0, 0, 1), nullptr);
    ASSERT_TRUE(image);
    EXPECT_GT(countNear(*image, 255, 255, 255, 60), 30u) << "white text on the black glance";
}

// Follows one view through a glyph, a photo and a press, so each step also checks that nothing is
// left over from the one before.
TEST_F(Tiles, IconViewsTintRoundAndPress)
{
    auto glyph = KPCustomActionIcon::iconWithFileName("715-globe-selected", nullptr, nullptr);
    auto view = make<KPActionIconView>(Rect { {}, { 60, 60 } });
    view->setDefaultForegroundColor(nullptr);
    view->setActionIcon(glyph);
    view->layoutIfNeeded();
    // The picture is inset by 12 points on each side of the 60-point view, which leaves 36.
    EXPECT_EQ(view->imageView().frame(), (Rect { { 12, 12 }, { 36, 36 } }));
    RefPtr<Image> drawn = view->snapshot(2);
    EXPECT_GT(countNear(*drawn, 0, 0, 0, 30), 50u) << "a glyph without any colour is black";
    EXPECT_TRUE(isTransparent(pixelAt(*drawn, { 3, 3 }))) << "no background colour, no background";

    auto photo = make<KPPhotoActionIcon>();
    // The picture is given directly, so no file is read. At scale 1 its 120 points are also 120
    // pixels, and the sample points below can be read either way.
    photo->setIcon(solidImage({ 120, 120 }, *Color::create(0, 0.8, 0), 1));
    photo->setType(KPActionIconTypePhoto);
    view->setActionIcon(photo);
    // Set after the icon on purpose: the shown image has to be made again with the new tint and
    // must keep its rounded corners.
    view->setForegroundColor(Color::create(1, 0, 0, 1));
    RefPtr<Image> shown = view->shownImage();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(isNear(pixelAt(*shown, { 60, 60 }), 255, 0, 0)) << "tinted afterwards";
    EXPECT_TRUE(isTransparent(pixelAt(*shown, { 2, 2 }))) << "still rounded";
    EXPECT_FALSE(isTransparent(pixelAt(*shown, { 60, 1 })));
    // Corner radius 28 of a 120-point picture: the diagonal point 8 points in from the corner is cut,
    // the point 10 points in from the corner along the edge is not.
    EXPECT_TRUE(isTransparent(pixelAt(*shown, { 7, 7 })));
    // The middle of pixel (7, 7) is about 29 points from the arc's centre at (28, 28), just
    // outside the radius of 28. Here x is 30, past the corner, so the point lies on the straight
    // part of the edge.
    EXPECT_FALSE(isTransparent(pixelAt(*shown, { 30, 2 })));

    // Pressed twice in a row: the overlay must be reused, not added a second time. It is counted
    // by identity among the subviews.
    view->setPressed(true);
    view->setPressed(true);
    size_t overlays = 0;
    for (const auto& subview : view->subviews())
        overlays += subview.get() == view->pressedOverlay();
    EXPECT_EQ(overlays, 1u);
    view->setPressed(false);
    // Releasing hides the overlay and keeps it, so it can still be read here.
    EXPECT_TRUE(view->pressedOverlay()->isHidden());
}

// Samples the blue channel two points from the top and from the bottom, beside the glyph's inset
// area. The top should be near 0.4 * 1.7 * 255 = 173 and the bottom near 102; the margin of 6
// covers the little the gradient changes over those two points.
TEST_F(Tiles, GlyphBackgroundsAreFlatOrAGradient)
{
    auto glyph = KPCustomActionIcon::iconWithFileName("715-globe-selected", Color::create(1, 1, 1, 1), Color::create(0.2, 0.2, 0.4, 1));
    auto view = make<KPActionIconView>(Rect { {}, { 60, 60 } });
    view->setActionIcon(glyph);
    RefPtr<Image> gradient = view->snapshot(2);
    PixelRGBA top = pixelAt(*gradient, { 30, 2 });
    PixelRGBA bottom = pixelAt(*gradient, { 30, 58 });
    EXPECT_NEAR(top.blue, std::min(255.0, 0.4 * 1.7 * 255), 6) << "the top 1.7 times lighter";
    EXPECT_NEAR(bottom.blue, 0.4 * 255, 6);
    view->setFlat(true);
    RefPtr<Image> flat = view->snapshot(2);
    // Same view and same point as the top sample above, now expected at the plain background
    // value.
    EXPECT_NEAR(pixelAt(*flat, { 30, 2 }).blue, 0.4 * 255, 6);
}

// The fill colour is blue and the tint red, so the two parts of a mark can be told apart: more
// than 100 blue pixels mean a badge, and a red pixel in the middle of the 22-point view means a
// shape on it. The unlisted type 9 draws the plain badge without a shape.
TEST_F(Tiles, MarksDrawTheirBadgeAndShape)
{
    struct Case {
        int64_t type;
        bool badge;
        bool mark;
    } cases[] = {
        { KPCustomIcon::None, false, false },
        { KPCustomIcon::Badge, true, false },
        { 9, true, false },
        { KPCustomIcon::Close, true, true },
        { KPCustomIcon::Pinned, true, true },
    };
    for (const auto& c : cases) {
        auto mark = KPCustomIcon::iconWithCustomIconType(c.type);
        mark->setFrame({ {}, { 22, 22 } });
        mark->setTintColor(Color::create(1, 0, 0, 1));
        mark->setFillColor(Color::create(0, 0, 1, 1));
        RefPtr<Image> drawn = mark->snapshot(2);
        EXPECT_EQ(countNear(*drawn, 0, 0, 255, 40) > 100, c.badge) << c.type;
        EXPECT_EQ(isNear(pixelAt(*drawn, { 11, 11 }), 255, 0, 0, 80), c.mark) << c.type;
    }
}
