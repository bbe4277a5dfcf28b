/*
 * Draws a sample weather action, as a plain icon tile and with a glance, and compares the results
 * with stored golden pictures. The helpers build the action and a glance tree tied to it; the tree
 * holds only the name of its photo, whose picture lies in the action's context. One test renders
 * straight to an image at each tile size, the other prepares cell views under each appearance and
 * takes snapshots of them. A golden picture is found by the name given with the image, so names
 * and drawn cases have to change together.
 */
#include "GlanceTestSupport.h"
#include "engine/KPLocalActionContext.h"
#include "glance/KPGlance.h"
#include "glance/KPGlanceIcon.h"
#include "glance/KPGlanceImage.h"
#include "glance/KPGlanceText.h"
#include "image/Image.h"
#include "launcher/KPActionCellViewV2.h"
#include "model/KPAction.h"
#include "model/KPCustomActionIcon.h"
#include "model/KPScheduleDaily.h"
#include "runtime/Array.h"
#include "ui/Appearance.h"
#include "utilities/KPImageValueHolder.h"
#include <gtest/gtest.h>

using namespace Orvex;
using namespace GlanceTest;

namespace {

class GlanceGolden : public GlanceTest::GlanceTest { };

// Builds a new action on each call, so a badge or a schedule set for one tile does not show up on
// the next.
RefPtr<KPAction> weatherAction()
{
    auto action = KPAction::actionWithUid("7C8D9EAF-B0C1-4D2E-8F30-415263748596", "Weather",
        KPCustomActionIcon::iconWithFileName("715-globe-selected", Color::create(1, 1, 1, 1), Color::create(0.2, 0.45, 0.85, 1)), 0);
    // Three columns by two rows give the custom tile its shape in the "glance-custom-3x2" picture.
    action->setCustomActionIconSizeCols(3);
    action->setCustomActionIconSizeRows(2);
    // The name has to match the variable of the photo leaf in weatherGlance, which carries no
    // picture of its own.
    action->actionContext()->setValueForVariable("a:$PHOTO",
        Value(KPImageValueHolder::holderWithImage(halvesImage({ 80, 60 }, *Color::create(0.9, 0.5, 0.1), *Color::create(0.1, 0.5, 0.9)), 1)));
    return action;
}

// Colour 0 names no entry of the colour table, so a line built without a colour carries none of
// its own.
RefPtr<KPGlanceText> line(const char* words, int32_t style, int32_t colour = 0)
{
    auto text = KPGlanceText::textWithText(words);
    text->setStyle(style);
    text->setColor(colour);
    return text;
}

// Two groups, four texts, two icons and a photo: a group with a header and a line above a row of two
// icons and a photo, then a group of two lines shown on the larger tiles only.
RefPtr<KPGlance> weatherGlance(const RefPtr<KPAction>& action)
{
    auto root = make<KPGlance>();
    root->setAvailableForGlanceSizes(0xF);
    // Ties the tree to the action whose context holds the photo; nothing else in this helper
    // connects the two.
    root->setAction(action.get());
    auto top = make<KPGlanceGroup>();
    // Each group carries its own size bits, and the bits of the root do not stand in for them: a
    // group that lacks the bit of a tile is unavailable on it.
    top->setAvailableForGlanceSizes(0xF);
    top->setSpacing(2);
    top->addGlanceObject(line("Berlin", KPGlanceText::Header));
    top->addGlanceObject(line("Light rain, 14°", KPGlanceText::Body, KPGlanceObject::Yellow));
    auto row = make<KPGlanceGroup>();
    row->setAvailableForGlanceSizes(0xF);
    row->setGlanceOrientation(KPGlanceGroup::Horizontal);
    row->setShowDivider(true);
    for (const char* glyph : { "715-globe-selected", "715-globe" }) {
        auto icon = make<KPGlanceIcon>();
        icon->setIcon(KPCustomActionIcon::iconWithFileName(glyph, nullptr, nullptr));
        icon->setIconDimension(24);
        row->addGlanceObject(icon);
    }
    auto photo = make<KPGlanceImage>();
    photo->setVariable("a:$PHOTO");
    photo->setImageDimension(30);
    photo->setRoundShape(true);
    row->addGlanceObject(photo);
    top->addGlanceObject(row);
    root->addGlanceObject(top);
    auto more = make<KPGlanceGroup>();
    // Of the sizes 1, 2, 4 and 8 this leaves 2 and 8, so the small and the wide picture show the
    // top group alone.
    more->setAvailableForGlanceSizes(KPGlanceGroup::Big | KPGlanceGroup::Custom);
    more->setBackgroundColor(KPGlanceObject::Blue);
    more->setBackgroundRoundCorners(true);
    more->setInset(3);
    more->addGlanceObject(line("Tomorrow", KPGlanceText::SubTitle));
    more->addGlanceObject(line("Sunny, 19°", KPGlanceText::Body));
    root->addGlanceObject(more);
    return root;
}

} // namespace

TEST_F(GlanceGolden, AGlanceAtEachTileSize)
{
    auto action = weatherAction();
    auto glance = weatherGlance(action);
    // The sizes are the single bits that setAvailableForGlanceSizes combines; 0xF on the root
    // covers all four.
    struct Case {
        int64_t size;
        const char* name;
    } cases[] = { { 1, "glance-small" }, { 2, "glance-big" }, { 4, "glance-wide" }, { 8, "glance-custom-3x2" } };
    for (const auto& c : cases) {
        // One action and one glance serve all four sizes, so a drawing that changed the tree would
        // show in the pictures after it.
        RefPtr<Image> image = KPActionCellViewV2::renderActionAsImage(action, glance, c.size, 100, Color::create(1, 1, 1, 1), Color::create(0, 0, 0, 1));
        ASSERT_TRUE(image) << c.name;
        expectMatchesGolden(*image, c.name);
    }
}

TEST_F(GlanceGolden, TilesInTheLightAndTheDarkAppearance)
{
    for (InterfaceStyle style : { InterfaceStyle::Light, InterfaceStyle::Dark }) {
        // The style is set before the views of this pass are made and prepared, so both tiles are
        // built under it from the start.
        Appearance::setCurrentInterfaceStyle(style);
        bool dark = style == InterfaceStyle::Dark;
        RefPtr<Color> text = dark ? Color::create(1, 1, 1, 1) : Color::create(0, 0, 0, 1);
        RefPtr<Color> background = dark ? Color::create(0, 0, 0, 1) : Color::create(1, 1, 1, 1);
        std::string suffix = dark ? "-dark" : "-light";

        auto plain = weatherAction();
        // Badge and launch prompt are set on the plain tile only, and the schedule on the wide one
        // only, so each golden picture covers other decorations.
        plain->setBadgeText("3");
        plain->setPromptToLaunch(true);
        KPActionCellViewV2::Preparation preparation;
        preparation.action = plain;
        preparation.textColor = text;
        preparation.cellBackgroundColor = background;
        preparation.actionDecorationStyle = 1;
        auto tile = make<KPActionCellViewV2>(Rect { {}, { 90, 90 } });
        tile->setBackgroundColor(background);
        tile->prepareForAction(preparation);
        expectMatchesGolden(*tile->snapshot(2), "tile-icon" + suffix);

        auto scheduled = weatherAction();
        scheduled->setSchedule(make<KPScheduleDaily>());
        // The preparation is used again: colours and decoration style carry over from the plain
        // tile. The glance, the wide size and the new-action flag are added only now, so the plain
        // tile has to be drawn first.
        preparation.action = scheduled;
        // Built for this very action, so the photo is looked up in the context of the action being
        // shown.
        preparation.glance = weatherGlance(scheduled);
        preparation.actionIconSize = KPActionCellViewV2::Wide;
        preparation.isNewAction = true;
        auto wide = make<KPActionCellViewV2>(Rect { {}, { 180, 90 } });
        wide->setBackgroundColor(background);
        wide->prepareForAction(preparation);
        expectMatchesGolden(*wide->snapshot(2), "tile-glance-wide" + suffix);
    }
}
