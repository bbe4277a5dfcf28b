/*
 * Checks how glance models turn into views, by measuring, laying out and drawing them without a
 * window. A leaf configures its view through setupRenderer, which takes the base colour, the
 * action holding variables, and whether outlines are shown; groups are given to a view with
 * setGlanceGroup and build the subviews. The tests then read frames, label settings or pixels of a
 * snapshot. Models are set up before they are handed over, and handed over again, or to a new
 * view, after a change.
 */
#include "GlanceTestSupport.h"
#include "engine/KPLocalActionContext.h"
#include "glance/KPGlance.h"
#include "glance/KPGlanceBadge.h"
#include "glance/KPGlanceBorderView.h"
#include "glance/KPGlanceGroupView.h"
#include "glance/KPGlanceIcon.h"
#include "glance/KPGlanceIconView.h"
#include "glance/KPGlanceImage.h"
#include "glance/KPGlanceImageView.h"
#include "glance/KPGlanceText.h"
#include "glance/KPGlanceTextView.h"
#include "glance/KPGlanceView.h"
#include "image/Image.h"
#include "launcher/KPActionIconView.h"
#include "model/KPAction.h"
#include "model/KPCustomActionIcon.h"
#include "runtime/ClassBuilder.h"
#include "services/KPOrvexSupport.h"
#include "ui/DeviceProfile.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "utilities/KPImageValueHolder.h"
#include <gtest/gtest.h>

using namespace Orvex;
using namespace GlanceTest;

namespace {

class GlanceViews : public GlanceTest::GlanceTest { };

// The host support of the Today widget.
class WidgetSupport final : public KPOrvexSupport {
    ORVEX_OBJECT(WidgetSupport, KPOrvexSupport)
public:
    WidgetSupport() = default;
    // The icon test installs this to get the icon side used in a widget.
    int64_t projectType() const override { return KPProjectTypeWidget; }
};

// Runs the steps a text view needs before its label can be read: the leaf configures it, then it
// gets a frame, then layout is forced at once. Each call makes a new view, so a leaf changed
// between two calls shows its new settings in the second.
RefPtr<KPGlanceTextView> textView(const RefPtr<KPGlanceText>& leaf, Size size)
{
    auto view = make<KPGlanceTextView>();
    leaf->setupRenderer(*view, Color::create(0, 0, 0, 1).get(), nullptr, false);
    view->setFrame({ {}, size });
    view->layoutIfNeeded();
    return view;
}

// Stores the picture in the action's context under `variable`. An image leaf finds it only if it
// is given the same string and the action is passed to setupRenderer.
RefPtr<KPAction> actionWithImage(const char* variable, const RefPtr<Image>& image)
{
    auto action = KPAction::actionWithUid("5D6E7F80-91A2-4B3C-8D4E-5F6A7B8C9D0E", "Photos", nullptr, 0);
    action->actionContext()->setValueForVariable(variable, Value(KPImageValueHolder::holderWithImage(image, 1)));
    return action;
}

RefPtr<Image> shownImageOf(KPGlanceImageView& view)
{
    return view.imageView().image();
}

} // namespace

ORVEX_DEFINE_CLASS(WidgetSupport)

TEST_F(GlanceViews, ABodyTextShrinksBeforeItIsCutOtherStylesAreCutAtOnce)
{
    auto body = KPGlanceText::textWithText("A rather long line of text for a tile");
    auto bodyView = textView(body, { 150, 20 });
    // No style is set on this leaf, so it is a body text. Its font has to shrink to fit 150
    // points, but to no less than 0.7 of its size.
    EXPECT_LT(bodyView->label().fittingFontScale(), 1.0);
    EXPECT_GE(bodyView->label().fittingFontScale(), 0.7);
    auto title = KPGlanceText::textWithText("A rather long line of text for a tile");
    title->setStyle(KPGlanceText::Title);
    auto titleView = textView(title, { 150, 20 });
    // The same words in the same frame keep their full size as a title, and the single line ends
    // in an ellipsis instead.
    EXPECT_DOUBLE_EQ(titleView->label().fittingFontScale(), 1.0);
    EXPECT_EQ(titleView->label().lineBreakMode(), LineBreakMode::TruncateTail);
    EXPECT_EQ(titleView->label().numberOfLines(), 1);
}

TEST_F(GlanceViews, WrappedTextTakesAsManyLinesAsItIsGiven)
{
    auto leaf = KPGlanceText::textWithText("One two three four five six seven eight nine ten eleven twelve");
    leaf->setWrapLines(true);
    leaf->setInset(3);
    auto view = textView(leaf, { 80, 200 });
    // Zero means no limit on the number of lines; a count set on the leaf, as at the end of this
    // test, takes its place.
    EXPECT_EQ(view->label().numberOfLines(), 0);
    EXPECT_EQ(view->label().lineBreakMode(), LineBreakMode::WordWrap);
    Size oneLine = textView(KPGlanceText::textWithText("One"), { 80, 200 })->sizeThatFits({ 80, 200 });
    Size wrapped = view->sizeThatFits({ 80, 200 });
    EXPECT_GT(wrapped.height, 3 * (oneLine.height - 6)) << "several lines";
    // An inset of 3 on every side leaves 80 - 6 = 74 by 200 - 6 = 194, starting at (3, 3).
    EXPECT_EQ(view->label().frame(), (Rect { { 3, 3 }, { 74, 194 } })) << "the label fills the content inside the inset";
    leaf->setNumberOfLines(2);
    EXPECT_EQ(textView(leaf, { 80, 200 })->label().numberOfLines(), 2);
}

TEST_F(GlanceViews, IconSidesFollowTheDeviceAndTheExecutable)
{
    auto leaf = make<KPGlanceIcon>();
    auto view = make<KPGlanceIconView>();
    leaf->setupRenderer(*view, nullptr, nullptr, false);
    EXPECT_EQ(view->sizeThatFits({ 500, 500 }), (Size { 38, 38 })) << "30 points and an inset of 4 on a phone";
    DeviceProfile::setCurrent("tablet-768");
    // The view is not configured again after the device changes, so the side must be looked up at
    // each measurement. Taking an inset of 4 off both sides of 53 leaves an icon of 45.
    EXPECT_EQ(view->sizeThatFits({ 1, 1 }), (Size { 53, 53 })) << "whatever is offered";
    DeviceProfile::setCurrent("phone-375");
    KPOrvexSupport::setOrvexSupport(make<WidgetSupport>());
    EXPECT_EQ(view->sizeThatFits({ 500, 500 }), (Size { 35, 35 }));
    // The fixture does not reset the host support, so it has to be removed here or later tests
    // would still run as a widget. The check before it is an EXPECT, which lets this line run even
    // when that check fails.
    KPOrvexSupport::setOrvexSupport(nullptr);
    leaf->setAlign(KPGlanceGroup::Trailing);
    // The leaf is handed over again so that the view takes up the new alignment.
    view->setGlanceIcon(leaf);
    view->setFrame({ {}, { 100, 50 } });
    view->layoutIfNeeded();
    // Trailing puts the icon at 100 - 4 - 30 = 66, and centring it in the height gives (50 - 30) /
    // 2 = 10. The side of 30 is the phone's again, as the widget support is gone.
    EXPECT_EQ(view->actionIconView().frame(), (Rect { { 66, 10 }, { 30, 30 } }));
}

TEST_F(GlanceViews, AGlyphIconTakesTheGroupsColourWithoutOneOfItsOwn)
{
    auto leaf = make<KPGlanceIcon>();
    leaf->setIcon(KPCustomActionIcon::iconWithFileName("715-globe-selected", nullptr, nullptr));
    auto view = make<KPGlanceIconView>();
    // The icon carries no colours, so the red passed here is the only source of red in the
    // drawing.
    leaf->setupRenderer(*view, Color::create(1, 0, 0, 1).get(), nullptr, false);
    view->setFrame({ {}, { 38, 38 } });
    RefPtr<Image> drawn = view->snapshot(2);
    ASSERT_TRUE(drawn);
    EXPECT_GT(countNear(*drawn, 255, 0, 0), 50u) << "the glyph is drawn in the group's colour";
}

TEST_F(GlanceViews, APhotoOfASquareSizeShowsTheCentredSquare)
{
    // The centred square of a 300 × 100 picture covers x from 100 to 200, and the colours meet at
    // 150. Scaled to 60 points, the border between them falls at x = 30, between the two points
    // sampled below.
    auto action = actionWithImage("a:$WIDE", halvesImage({ 300, 100 }, *Color::create(1, 0, 0), *Color::create(0, 0, 1)));
    auto leaf = make<KPGlanceImage>();
    leaf->setVariable("a:$WIDE");
    leaf->setImageDimension(60);
    auto view = make<KPGlanceImageView>();
    leaf->setupRenderer(*view, nullptr, action.get(), false);
    RefPtr<Image> shown = shownImageOf(*view);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->size(), (Size { 60, 60 }));
    EXPECT_TRUE(isNear(pixelAt(*shown, { 10, 30 }), 255, 0, 0)) << "the left of the centre square is the red half";
    EXPECT_TRUE(isNear(pixelAt(*shown, { 50, 30 }), 0, 0, 255)) << "its right the blue half";
    // The view asks for the 60 points of the picture and an inset of 4 on each side, not for the
    // 300 it is offered.
    EXPECT_EQ(view->sizeThatFits({ 300, 300 }), (Size { 68, 68 }));
}

TEST_F(GlanceViews, CustomAndRoundPhotos)
{
    auto action = actionWithImage("a:$SQUARE", solidImage({ 100, 100 }, *Color::create(0, 0.6, 0)));
    auto custom = make<KPGlanceImage>();
    custom->setVariable("a:$SQUARE");
    // With -2 the custom width and height form the box. The smaller of 120 / 100 and 40 / 100 sets
    // the scale, so the square becomes 40 × 40 and keeps its proportions.
    custom->setImageDimension(-2);
    custom->setCustomWidth(120);
    custom->setCustomHeight(40);
    auto view = make<KPGlanceImageView>();
    custom->setupRenderer(*view, nullptr, action.get(), false);
    EXPECT_EQ(shownImageOf(*view)->size(), (Size { 40, 40 })) << "fitted into 120 × 40";

    action = actionWithImage("a:$WIDE", solidImage({ 200, 100 }, *Color::create(0, 0.6, 0)));
    auto round = make<KPGlanceImage>();
    round->setVariable("a:$WIDE");
    round->setImageDimension(0);
    round->setRoundShape(true);
    auto roundView = make<KPGlanceImageView>();
    round->setupRenderer(*roundView, nullptr, action.get(), false);
    RefPtr<Image> shown = shownImageOf(*roundView);
    ASSERT_TRUE(shown);
    // The radius comes from the width, 200 / 2 = 100, although the picture is only 100 high. The
    // corner at (1, 1) is cut, while the middle of the top edge is kept.
    EXPECT_TRUE(isTransparent(pixelAt(*shown, { 1, 1 }))) << "corners of half the width are cut";
    // A green of 0.6 is 0.6 × 255 = 153.
    EXPECT_TRUE(isNear(pixelAt(*shown, { 100, 50 }), 0, 153, 0));
    EXPECT_FALSE(isTransparent(pixelAt(*shown, { 100, 2 }))) << "a wide picture is no circle: the middle of its top edge stays";

    auto missing = make<KPGlanceImage>();
    // The action holds only "a:$WIDE", so this variable resolves to nothing and the view must end
    // up without a picture.
    missing->setVariable("a:$NONE");
    auto empty = make<KPGlanceImageView>();
    missing->setupRenderer(*empty, nullptr, action.get(), false);
    EXPECT_FALSE(shownImageOf(*empty));
}

TEST_F(GlanceViews, OutlinesLieAlongTheContentInsideTheInset)
{
    auto leaf = KPGlanceText::textWithText("Hi");
    leaf->setInset(5);
    auto view = make<KPGlanceTextView>();
    leaf->setupRenderer(*view, Color::create(0, 0, 0, 1).get(), nullptr, true);
    view->setFrame({ {}, { 60, 30 } });
    view->layoutIfNeeded();
    ASSERT_TRUE(view->borderView());
    // The outline follows the content: 60 - 10 = 50 by 30 - 10 = 20, starting at (5, 5).
    EXPECT_EQ(view->borderView()->frame(), (Rect { { 5, 5 }, { 50, 20 } }));
    // Later subviews are drawn on top, so the outline has to come last to stay visible over the
    // label.
    EXPECT_EQ(view->subviews().back().get(), view->borderView()) << "over the content";
    RefPtr<Image> drawn = view->snapshot(2);
    // The wide tolerance and low alpha let the soft edges of thin dashes count. The text is black,
    // so it adds nothing to the blue.
    EXPECT_GT(countNear(*drawn, 0, 0, 255, 80, 100), 40u) << "a blue dashed rectangle";
    EXPECT_TRUE(isTransparent(pixelAt(*drawn, { 2, 2 }))) << "nothing in the inset";
    view->setShowBorder(false);
    EXPECT_FALSE(view->borderView());
}

TEST_F(GlanceViews, TheBadgeIsFilledAndOutlined)
{
    auto badge = make<KPGlanceBadge>();
    badge->setFillColor(Color::create(1, 0, 0, 1));
    badge->setTextColor(Color::create(1, 1, 1, 1));
    badge->setText("3");
    badge->setFrame({ {}, { 30, 24 } });
    RefPtr<Image> drawn = badge->snapshot(2);
    EXPECT_TRUE(isNear(pixelAt(*drawn, { 6, 12 }), 255, 0, 0)) << "filled inside its inset of 2";
    // At scale 2 this reads pixel (1, 24), which lies within the inset of 2 points and so outside
    // the fill.
    EXPECT_TRUE(isTransparent(pixelAt(*drawn, { 0.5, 12 })));
    EXPECT_GT(countNear(*drawn, 255, 255, 255, 40), 20u) << "the outline and the text in the text colour";
}

TEST_F(GlanceViews, GroupsPassTheContrastingColourAndDrawTheirButtons)
{
    struct Case {
        int32_t background;
        int red;
    } cases[] = { { KPGlanceObject::White, 0 }, { KPGlanceObject::Black, 255 } };
    for (const auto& c : cases) {
        auto group = make<KPGlanceGroup>();
        group->setBackgroundColor(c.background);
        group->addGlanceObject(KPGlanceText::textWithText("x"));
        auto view = make<KPGlanceGroupView>();
        // This grey would give 127.5 if it reached the text, so neither 0 nor 255 can come from
        // it; the group's background has to decide the text colour.
        view->setColor(Color::create(0.5, 0.5, 0.5, 1));
        view->setGlanceGroup(group);
        auto* label = dynamic_cast<KPGlanceTextView*>(view->subviews().at(0).get());
        ASSERT_TRUE(label);
        EXPECT_DOUBLE_EQ(label->label().textColor()->red() * 255, c.red) << "background " << c.background;
    }
    auto root = make<KPGlance>();
    // Root and button are made available for every size used here, since a nested group that is
    // not available for the view's size gets no view at all.
    root->setAvailableForGlanceSizes(0xF);
    auto button = make<KPGlanceGroup>();
    button->setAvailableForGlanceSizes(0xF);
    // The workflow makes this group a button. Its text is a single space, so no glyph covers the
    // centre where the pixel is read.
    button->setWorkflowUID("tap");
    button->addGlanceObject(KPGlanceText::textWithText(" "));
    root->addGlanceObject(button);
    for (bool hidden : { false, true }) {
        root->setHideWorkflowButtons(hidden);
        // A new view for each round, built after the flag is set, so that nothing is carried over
        // from the round before.
        auto view = make<KPGlanceView>();
        view->setColor(Color::create(0, 0, 0, 1));
        view->setGlanceSize(2);
        view->setGlanceGroup(root);
        view->setFrame({ {}, { 80, 40 } });
        RefPtr<Image> drawn = view->snapshot(2);
        Rect frame = view->subviews().at(0)->frame();
        Point centre { frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2 };
        PixelRGBA inside = pixelAt(*drawn, centre);
        if (hidden) {
            EXPECT_TRUE(isTransparent(inside)) << "no button while rendered as a picture";
        } else {
            // 0.05 × 255 is 12.75, so alphas from 10 to 15 pass.
            EXPECT_NEAR(inside.alpha, 0.05 * 255, 3) << "a pale button";
        }
        // Hiding affects the drawing only: in both rounds the button is still listed and still
        // found by its point.
        ASSERT_EQ(view->buttonGroupViews().size(), 1u);
        EXPECT_TRUE(view->buttonGroupViewAtPoint(centre));
        EXPECT_FALSE(view->buttonGroupViewAtPoint({ 120, 20 })) << "outside the button";
    }
}

TEST_F(GlanceViews, HorizontalOutlinesAreYellowWhateverTheColour)
{
    auto group = make<KPGlanceGroup>();
    group->setGlanceOrientation(KPGlanceGroup::Horizontal);
    auto view = make<KPGlanceGroupView>();
    view->setColor(Color::create(0, 0, 1, 1));
    view->setShowBorder(true);
    view->setGlanceGroup(group);
    view->setFrame({ {}, { 60, 30 } });
    RefPtr<Image> drawn = view->snapshot(2);
    EXPECT_GT(countNear(*drawn, 255, 255, 0, 100, 60), 40u);
    // Yellow and blue are 255 apart in every channel, so even with a tolerance of 100 no pixel can
    // count as both.
    EXPECT_EQ(countNear(*drawn, 0, 0, 255, 100, 60), 0u);
    group->setGlanceOrientation(KPGlanceGroup::Vertical);
    // The group is set again after its orientation changed, so that the view takes up the new
    // outline colour.
    view->setGlanceGroup(group);
    EXPECT_GT(countNear(*view->snapshot(2), 0, 0, 255, 100, 60), 40u) << "a vertical one takes the base colour";
}

TEST_F(GlanceViews, OnlyAvailableNestedGroupsGetViews)
{
    auto root = make<KPGlance>();
    auto shown = make<KPGlanceGroup>();
    shown->setAvailableForGlanceSizes(KPGlanceGroup::Big);
    shown->addGlanceObject(KPGlanceText::textWithText("big"));
    auto hidden = make<KPGlanceGroup>();
    hidden->setAvailableForGlanceSizes(KPGlanceGroup::Small);
    hidden->addGlanceObject(KPGlanceText::textWithText("small"));
    root->addGlanceObject(shown);
    root->addGlanceObject(hidden);
    root->addGlanceObject(KPGlanceText::textWithText("leaf"));
    auto view = make<KPGlanceView>();
    // The size is set before the group, because it decides which nested groups get a view when the
    // subviews are built.
    view->setGlanceSize(KPGlanceGroup::Big);
    view->setGlanceGroup(root);
    // Three objects give two views: the small group is skipped without leaving a gap, and the
    // leaf, which has no sizes set, follows the big group directly. The count is asserted first
    // because the next lines index the list.
    ASSERT_EQ(view->subviews().size(), 2u);
    EXPECT_TRUE(dynamic_cast<KPGlanceGroupView*>(view->subviews()[0].get()));
    EXPECT_TRUE(dynamic_cast<KPGlanceTextView*>(view->subviews()[1].get()));
}
