/*
 * Covers the view tree and what it draws: geometry, hit testing, layout, window changes, layers,
 * animations, labels, images, stacks and the drawing context. Most drawing checks render into an
 * image and sample single pixels, with positions given in points and converted by the image's
 * scale. The animation tests install a virtual clock before they add an animation, so a snapshot
 * shows an exact moment. Screen scale and device profile are shared by the whole process, so a
 * test that changes them sets them again before it ends.
 */
#include "UITestSupport.h"
#include "image/GraphicsContext.h"
#include "image/Image.h"
#include "image/Screen.h"
#include "support/TestSupport.h"
#include "support/VirtualClock.h"
#include "ui/DeviceProfile.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/StackView.h"
#include "ui/Window.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <optional>

using namespace Orvex;
using namespace OrvexTest;

namespace {

RefPtr<Color> red()
{
    return Color::create(1, 0, 0);
}
RefPtr<Color> blue()
{
    return Color::create(0, 0, 1);
}

// Takes points and truncates to a pixel: at scale 2, (39.2, 39.2) reads pixel (78, 78). The
// position is not checked here, so it must lie inside the image.
PixelRGBA at(const Image& image, double x, double y)
{
    return image.bitmap().pixel(static_cast<int>(x * image.scale()), static_cast<int>(y * image.scale()));
}

// Converted points pass through floating-point transforms, so an exact comparison could fail on
// rounding alone.
bool near(Point a, Point b)
{
    return std::abs(a.x - b.x) < 1e-9 && std::abs(a.y - b.y) < 1e-9;
}

// Counts its layout passes and gives its child the left half of the bounds. The child's width thus
// shows which size the last pass saw.
class CountingView final : public View {
public:
    int layouts { 0 };
    RefPtr<View> child = make<View>();

protected:
    void layoutSubviews() override
    {
        ++layouts;
        // Layout runs repeatedly, but the child needs adding only once.
        if (!child->superview())
            addSubview(child);
        child->setFrame({ { 0, 0 }, { bounds().size.width / 2, bounds().size.height } });
    }
};

// Every move between windows it is told of, as "<name> will <window>" and "<name> did <window>", with
// the window `window()` answers at that moment.
class WindowWatchingView final : public View {
public:
    WindowWatchingView(std::string name, std::vector<std::string>& heard)
        : m_name(std::move(name))
        , m_heard(heard)
    {
    }

protected:
    // During this call window() must still answer the old window, which is what the "from" part
    // records; the argument is the new one, or null when leaving.
    void willMoveToWindow(Window* window) override { m_heard.push_back(m_name + " will " + nameOf(window) + " from " + nameOf(this->window().get())); }
    void didMoveToWindow() override { m_heard.push_back(m_name + " did " + nameOf(window().get())); }

private:
    static std::string nameOf(const Window* window) { return window ? window->accessibilityIdentifier().utf8() : "none"; }
    std::string m_name;
    std::vector<std::string>& m_heard;
};

} // namespace

TEST(ViewTest, FrameBoundsAndCenterFollowTheTransform)
{
    auto view = make<View>(Rect { { 10, 20 }, { 100, 50 } });
    EXPECT_EQ(view->center(), (Point { 60, 45 }));
    EXPECT_EQ(view->bounds(), (Rect { {}, { 100, 50 } }));

    // The turn is about the centre (60, 45). The 100 by 50 box becomes 50 by 100, so the frame
    // starts at 60 - 25 = 35 and 45 - 50 = -5.
    view->setTransform(AffineTransform::rotation(std::numbers::pi / 2));
    Rect turned = view->frame();
    EXPECT_NEAR(turned.origin.x, 35, 1e-9);
    EXPECT_NEAR(turned.origin.y, -5, 1e-9);
    EXPECT_NEAR(turned.size.width, 50, 1e-9);
    EXPECT_NEAR(turned.size.height, 100, 1e-9);

    // This replaces the rotation instead of adding to it. Doubled around the same centre, the
    // frame is 200 by 100 and starts at (-40, -5), while the bounds keep their size.
    view->setTransform(AffineTransform::scale(2, 2));
    EXPECT_EQ(view->frame(), (Rect { { -40, -5 }, { 200, 100 } }));
    EXPECT_EQ(view->bounds().size, (Size { 100, 50 }));
}

TEST(ViewTest, PointsConvertThroughScrolledAndScaledViews)
{
    auto root = make<View>(Rect { {}, { 400, 400 } });
    auto scroller = make<View>(Rect { { 50, 50 }, { 200, 200 } });
    // A bounds origin of (0, 100) is how the view scrolls: its content at y = 100 now shows at its
    // top edge.
    scroller->setBounds({ { 0, 100 }, { 200, 200 } });
    auto child = make<View>(Rect { { 10, 110 }, { 20, 20 } });
    child->setTransform(AffineTransform::scale(2, 2));
    auto sibling = make<View>(Rect { { 300, 300 }, { 50, 50 } });
    root->addSubview(scroller);
    scroller->addSubview(child);
    root->addSubview(sibling);

    // The child's centre (10, 10) sits at (20, 120) of the scroller, 20 points below its visible top.
    EXPECT_TRUE(near(child->convertPointToView({ 10, 10 }, root.get()), { 70, 70 }));
    // The child's corner lies 10 points from its centre, doubled to 20. That is (0, 100) in the
    // scroller, its visible top left, and so (50, 50) in the root.
    EXPECT_TRUE(near(child->convertPointToView({ 0, 0 }, root.get()), { 50, 50 }));
    EXPECT_TRUE(near(child->convertPointToView({ 0, 0 }, sibling.get()), { -250, -250 }));
    EXPECT_TRUE(near(sibling->convertPointToView({ -250, -250 }, child.get()), { 0, 0 }));
    // Null stands for the top of the tree; with no window here, the result is the same as
    // converting from the root.
    EXPECT_TRUE(near(child->convertPointFromView({ 70, 70 }, nullptr), { 10, 10 }));
    EXPECT_EQ(child->convertRectToView({ {}, { 20, 20 } }, root.get()), (Rect { { 50, 50 }, { 40, 40 } }));
}

TEST(ViewTest, HitTestingFindsTheFrontmostInteractiveView)
{
    auto root = make<View>(Rect { {}, { 100, 100 } });
    auto back = make<View>(Rect { {}, { 100, 100 } });
    auto front = make<View>(Rect { { 0, 0 }, { 50, 50 } });
    auto inner = make<View>(Rect { { 10, 10 }, { 10, 10 } });
    root->addSubview(back);
    root->addSubview(front);
    front->addSubview(inner);

    EXPECT_EQ(root->hitTest({ 15, 15 }), inner);
    EXPECT_EQ(root->hitTest({ 40, 40 }), front);
    EXPECT_EQ(root->hitTest({ 80, 80 }), back);
    // A point outside the root's own bounds finds nothing, not even the root.
    EXPECT_EQ(root->hitTest({ 150, 10 }), nullptr);
    inner->setHidden(true);
    EXPECT_EQ(root->hitTest({ 15, 15 }), front);
    // Front no longer takes touches, so the point falls through to the view behind it.
    front->setUserInteractionEnabled(false);
    EXPECT_EQ(root->hitTest({ 15, 15 }), back);

    // Order changes: below, above, front, back.
    auto extra = make<View>();
    root->insertSubviewBelow(extra, *front);
    EXPECT_EQ(root->subviews(), (std::vector<RefPtr<View>> { back, extra, front }));
    // Back is already a subview, so inserting it again moves it and does not list it twice.
    root->insertSubviewAbove(back, *front);
    EXPECT_EQ(root->subviews(), (std::vector<RefPtr<View>> { extra, front, back }));
    root->sendSubviewToBack(*back);
    root->bringSubviewToFront(*extra);
    EXPECT_EQ(root->subviews(), (std::vector<RefPtr<View>> { back, front, extra }));
    root->insertSubview(extra, 0);
    EXPECT_EQ(root->subviews().front(), extra);
    // A view never becomes its own ancestor's subview.
    inner->addSubview(root);
    EXPECT_EQ(root->superview(), nullptr);
}

TEST(ViewTest, LayoutRunsOnceWhenNeededAndBeforeDrawing)
{
    auto view = make<CountingView>();
    view->setFrame({ {}, { 100, 40 } });
    view->layoutIfNeeded();
    // Nothing has changed since the first pass, so this call must not lay out again.
    view->layoutIfNeeded();
    EXPECT_EQ(view->layouts, 1);
    EXPECT_EQ(view->child->frame().size, (Size { 50, 40 }));

    view->setFrame({ {}, { 200, 40 } });
    view->child->setBackgroundColor(red());
    // Never on a screen, the view still lays out when it is drawn.
    auto image = view->snapshot(1);
    EXPECT_EQ(view->layouts, 2);
    // At the new width of 200 the child covers x 0 to 100, so 90 is red and 110 is clear. A child
    // left at its old width of 50 would leave 90 clear as well.
    EXPECT_EQ(at(*image, 90, 20), (PixelRGBA { 255, 0, 0, 255 }));
    EXPECT_EQ(at(*image, 110, 20).alpha, 0);
}

TEST(ViewTest, ATreeIsToldWhenItEntersLeavesOrChangesWindow)
{
    std::vector<std::string> heard;
    // Joins what was heard and empties the list, so each check sees only the events since the
    // previous one.
    auto take = [&] {
        std::string joined;
        for (const auto& line : heard)
            joined += (joined.empty() ? "" : ", ") + line;
        heard.clear();
        return joined;
    };
    auto first = make<Window>(Rect { {}, { 100, 100 } });
    first->setAccessibilityIdentifier("first");
    auto second = make<Window>(Rect { {}, { 100, 100 } });
    second->setAccessibilityIdentifier("second");
    auto holder = make<View>();
    auto sibling = make<View>();
    auto parent = make<WindowWatchingView>("parent", heard);
    auto child = make<WindowWatchingView>("child", heard);
    parent->addSubview(child);
    holder->addSubview(parent);
    EXPECT_EQ(take(), "") << "no window yet";

    first->addSubview(holder);
    // The whole subtree hears "will" before any of it hears "did", parent before child, even
    // though it is their holder that was added.
    EXPECT_EQ(take(), "parent will first from none, child will first from none, parent did first, child did first");
    first->addSubview(sibling);
    // Reordering holder within its window must be silent; anything heard here would show up in the
    // next check, which expects only the removal.
    first->insertSubviewAbove(holder, *sibling);
    parent->removeFromSuperview();
    EXPECT_EQ(take(), "parent will none from first, child will none from first, parent did none, child did none");
    holder->addSubview(parent);
    EXPECT_EQ(take(), "parent will first from none, child will first from none, parent did first, child did first");
    // Parent changes its superview from holder to the window itself, but the window stays the
    // same, so nothing is told.
    first->insertSubviewBelow(parent, *sibling);
    EXPECT_EQ(take(), "") << "moved within the window";
    // Moving straight to another window gives one step from first to second, with no stop at
    // "none" between them.
    second->addSubview(parent);
    EXPECT_EQ(take(), "parent will second from first, child will second from first, parent did second, child did second");
    child->removeFromSuperview();
    EXPECT_EQ(take(), "child will none from second, child did none");
    // Child has no superview any more; removing it again must add no line to the next check.
    child->removeFromSuperview();
    holder->addSubview(child);
    EXPECT_EQ(take(), "child will first from none, child did first");
}

TEST(ViewTest, LayersDrawBackgroundClipBorderAlphaAndShadow)
{
    auto view = make<View>(Rect { {}, { 40, 40 } });
    view->setBackgroundColor(blue());
    view->setCornerRadius(10);
    view->setBorderWidth(2);
    view->setBorderColor(red());
    view->setClipsToBounds(true);
    auto child = make<View>(Rect { { 20, 20 }, { 40, 40 } });
    child->setBackgroundColor(Color::create(0, 1, 0));
    // Half-transparent green over opaque blue mixes to about 128 green and 127 blue, the values
    // sampled at (30, 30).
    child->setAlpha(0.5);
    view->addSubview(child);

    auto image = view->snapshot(2);
    ASSERT_EQ(image->pixelWidth(), 80);
    // This point lies inside the square bounds but outside the 10-point corner arc.
    EXPECT_EQ(at(*image, 0.5, 0.5).alpha, 0) << "rounded corner";
    EXPECT_EQ(at(*image, 10, 10), (PixelRGBA { 0, 0, 255, 255 }));
    EXPECT_EQ(at(*image, 20, 1), (PixelRGBA { 255, 0, 0, 255 })) << "border over the content";
    PixelRGBA blended = at(*image, 30, 30);
    EXPECT_NEAR(blended.green, 128, 2);
    EXPECT_NEAR(blended.blue, 127, 2);
    EXPECT_EQ(at(*image, 39.2, 39.2).alpha, 0) << "the child is clipped to the rounded bounds";

    // A shadow darkens what lies beside the view; a hidden view draws nothing.
    auto canvas = make<View>(Rect { {}, { 100, 100 } });
    auto card = make<View>(Rect { { 20, 20 }, { 40, 40 } });
    card->setBackgroundColor(Color::create(1, 1, 1));
    // The offset moves the shadow 4 points down. The card ends at y = 60, so y = 62 is darkened
    // while y = 10, well above the card, stays clear.
    card->setShadow({ Color::create(0, 0, 0), 0.5, { 0, 4 }, 4 });
    canvas->addSubview(card);
    auto hidden = make<View>(Rect { { 70, 70 }, { 20, 20 } });
    hidden->setBackgroundColor(red());
    hidden->setHidden(true);
    canvas->addSubview(hidden);
    auto shadowed = canvas->snapshot(1);
    EXPECT_EQ(at(*shadowed, 40, 40), (PixelRGBA { 255, 255, 255, 255 }));
    EXPECT_GT(at(*shadowed, 40, 62).alpha, 40);
    EXPECT_EQ(at(*shadowed, 40, 10).alpha, 0);
    EXPECT_EQ(at(*shadowed, 80, 80).alpha, 0);
}

TEST(ViewTest, LayerAnimationsRunThereAndBackAndEnd)
{
    // Running from 0 to 1 over 2 seconds, the value equals the fraction played, which keeps the
    // table easy to work out.
    LayerAnimation ramp;
    ramp.keyPath = LayerAnimation::rotationKeyPath;
    ramp.fromValue = 0;
    ramp.toValue = 1;
    ramp.duration = 2;
    struct Case {
        bool autoreverses;
        double repeatCount;
        double timeOffset;
        double elapsed;
        // An empty value means the animation has ended. The end itself is excluded: one 2-second
        // run has no value at elapsed 2.
        std::optional<double> value;
    } cases[] = {
        { false, 1, 0, 0, 0.0 },
        { false, 1, 0, 1, 0.5 },
        { false, 1, 0, 2, std::nullopt },
        { false, 2, 0, 3, 0.5 },
        { true, 1, 0, 3, 0.5 },
        { true, 1, 0, 4, std::nullopt },
        { true, std::numeric_limits<double>::infinity(), 0, 401, 0.5 },
        { true, std::numeric_limits<double>::infinity(), -0.5, 0, 0.25 },
        { false, 1, 0.5, 1, 0.75 },
    };
    for (const auto& c : cases) {
        ramp.autoreverses = c.autoreverses;
        ramp.repeatCount = c.repeatCount;
        ramp.timeOffset = c.timeOffset;
        std::optional<double> value = ramp.valueAt(c.elapsed);
        // Stops the test on a mismatch, so the expected value is known to be there when it is read
        // below.
        ASSERT_EQ(value.has_value(), c.value.has_value()) << c.elapsed;
        if (value)
            EXPECT_NEAR(*value, *c.value, 1e-9) << c.elapsed;
    }
}

TEST(ViewTest, ARotationAnimationTurnsTheViewWhileItRuns)
{
    VirtualClock clock(Date(800000000));
    auto root = make<View>(Rect { {}, { 40, 40 } });
    root->setBackgroundColor(Color::create(1, 1, 1));
    auto bar = make<View>(Rect { { 0, 16 }, { 40, 8 } });
    bar->setBackgroundColor(red());
    root->addSubview(bar);
    // Takes a new snapshot on each call, so the answer follows the clock. The bar covers y 16 to
    // 24 when level and y 0 to 40 when upright; the sample at y = 4 tells the two apart.
    auto above = [&] { return at(*root->snapshot(1), 20, 4); };
    EXPECT_EQ(above(), (PixelRGBA { 255, 255, 255, 255 })) << "a level bar leaves the top white";

    LayerAnimation upright;
    upright.keyPath = LayerAnimation::rotationKeyPath;
    // With the same first and last value the angle is constant, so the picture depends only on
    // whether the animation is running.
    upright.fromValue = std::numbers::pi / 2;
    upright.toValue = std::numbers::pi / 2;
    upright.duration = 1;
    bar->addAnimation(upright, "turn");
    ASSERT_TRUE(bar->animationForKey("turn"));
    EXPECT_EQ(above(), (PixelRGBA { 255, 0, 0, 255 })) << "turned upright, the bar reaches the top";
    EXPECT_TRUE(bar->transform().isIdentity()) << "the view's own transform is unchanged";
    // The animation lasts 1 second, so it ends by time alone, without being removed.
    Clock::advance(std::chrono::milliseconds(1500));
    EXPECT_EQ(above(), (PixelRGBA { 255, 255, 255, 255 })) << "played out, the bar lies level again";

    upright.repeatCount = std::numeric_limits<double>::infinity();
    bar->addAnimation(upright, "turn");
    // Without an end, even ten seconds change nothing; only removing the key stops it.
    Clock::advance(std::chrono::seconds(10));
    EXPECT_EQ(above(), (PixelRGBA { 255, 0, 0, 255 }));
    bar->removeAnimationForKey("turn");
    EXPECT_FALSE(bar->animationForKey("turn"));
    EXPECT_EQ(above(), (PixelRGBA { 255, 255, 255, 255 }));
}

// A translation draws the view away from its place while it plays, several under different keys adding
// up; one that begins later holds its first value until then. The view's frame stays where it is.
TEST(ViewTest, TranslationsMoveTheDrawnViewWhileTheyRun)
{
    VirtualClock clock(Date(800000000));
    auto root = make<View>(Rect { {}, { 40, 40 } });
    root->setBackgroundColor(Color::create(1, 1, 1));
    auto square = make<View>(Rect { { 0, 0 }, { 10, 10 } });
    square->setBackgroundColor(red());
    root->addSubview(square);
    auto redAt = [&](double x, double y) { return at(*root->snapshot(1), x, y) == PixelRGBA { 255, 0, 0, 255 }; };

    LayerAnimation right;
    right.keyPath = LayerAnimation::translationXKeyPath;
    right.fromValue = 20;
    right.toValue = 0;
    right.duration = 1;
    square->addAnimation(right, "right");
    // Copies the values and duration, so down also runs from 20 to 0 in one second, but starts a
    // second later.
    LayerAnimation down = right;
    down.keyPath = LayerAnimation::translationYKeyPath;
    down.beginTime = 1;
    square->addAnimation(down, "down");
    EXPECT_TRUE(redAt(25, 25)) << "20 points right and, waiting, 20 down";
    EXPECT_FALSE(redAt(5, 5));
    EXPECT_EQ(square->frame().origin, (Point { 0, 0 }));
    Clock::advance(std::chrono::milliseconds(500));
    // Half a second in, right has come down to 10 while down still holds 20. The square covers x
    // 10 to 20 and y 20 to 30.
    EXPECT_TRUE(redAt(15, 25));
    ASSERT_TRUE(square->presentationValue("right"));
    EXPECT_DOUBLE_EQ(*square->presentationValue("right"), 10);
    Clock::advance(std::chrono::milliseconds(1000));
    // At 1.5 seconds right has ended and adds nothing, and down is at 10, so the square covers y
    // 10 to 20.
    EXPECT_TRUE(redAt(5, 15)) << "the first played out, the second halfway";
    EXPECT_FALSE(square->presentationValue("right"));
    // The root has no animation of its own; the question takes in its subviews.
    EXPECT_TRUE(root->hasAnimationsInFlight());
    Clock::advance(std::chrono::milliseconds(500));
    EXPECT_TRUE(redAt(5, 5));
    EXPECT_FALSE(root->hasAnimationsInFlight());
}

TEST(ViewTest, SnapshotsAreWrittenAsPNGAtTheScreenScale)
{
    // Applies to the whole process, and snapshot() without a scale uses it: 10 points become 30
    // pixels. It is set to 2 again once the image has been checked.
    Screen::setMainScale(3);
    auto view = make<View>(Rect { {}, { 10, 20 } });
    view->setOpaque(true);
    auto image = view->snapshot();
    EXPECT_EQ(image->pixelWidth(), 30);
    EXPECT_EQ(at(*image, 5, 5), (PixelRGBA { 0, 0, 0, 255 })) << "opaque snapshots start black";
    Screen::setMainScale(2);

    TemporaryDirectory folder;
    String path = String::fromUTF8((folder.path() / "view.png").string());
    EXPECT_TRUE(view->writePNG(path, 1));
    String error;
    // A view without a size has no pixels to write, so writing fails and fills the optional error
    // string.
    auto empty = make<View>();
    EXPECT_FALSE(empty->writePNG(path, 1, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(LabelTest, MeasuresWrapsTruncatesAndShrinks)
{
    auto label = make<Label>();
    label->setText("A few words that need more than one line");
    Size oneLine = label->intrinsicContentSize();
    EXPECT_GT(oneLine.width, 200);
    EXPECT_GT(oneLine.height, 15);
    EXPECT_LT(oneLine.height, 30);

    label->setNumberOfLines(0);
    // Zero lines means no limit, and the height of 0 passed in does not cap the result either;
    // only the width of 100 makes the text wrap.
    Size wrapped = label->sizeThatFits({ 100, 0 });
    EXPECT_LE(wrapped.width, 100);
    EXPECT_GT(wrapped.height, 3 * oneLine.height - 1);
    label->setNumberOfLines(2);
    EXPECT_NEAR(label->sizeThatFits({ 100, 0 }).height, 2 * oneLine.height, 2);

    // A single line too wide for its bounds shrinks, but never below the minimum scale.
    label->setNumberOfLines(1);
    label->setFrame({ {}, { oneLine.width * 0.8, oneLine.height } });
    // The text is too wide for these bounds, but the scale stays 1 until shrinking is switched on.
    EXPECT_EQ(label->fittingFontScale(), 1);
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumScaleFactor(0.5);
    double scale = label->fittingFontScale();
    // The bounds have 0.8 of the needed width, so the scale should come out near 0.8, well above
    // the minimum of 0.5.
    EXPECT_GT(scale, 0.7);
    EXPECT_LT(scale, 0.81);
    label->setMinimumScaleFactor(0.9);
    // Fitting would need about 0.8, but the minimum wins, and the text stays wider than its
    // bounds.
    EXPECT_EQ(label->fittingFontScale(), 0.9);

    EXPECT_EQ(label->accessibilityLabel(), label->text());
}

TEST(LabelTest, DrawsTheSameTextTheSameWay)
{
    // Builds a new label each time, so the comparison is between two separate layouts and
    // renderings.
    auto draw = [] {
        auto label = make<Label>(Rect { {}, { 120, 60 } });
        label->setText("Hello, world — wrapped text");
        label->setNumberOfLines(0);
        label->setTextAlignment(TextAlignment::Center);
        label->setTextColor(blue());
        return label->snapshot(2);
    };
    auto first = draw();
    auto second = draw();
    ASSERT_EQ(first->pixelWidth(), 240);
    // Compares whole rows by bytesPerRow, so any padding bytes at the row ends must match too.
    EXPECT_EQ(0,
        std::memcmp(
            first->bitmap().data(), second->bitmap().data(), first->bitmap().bytesPerRow() * first->pixelHeight()));
    // Two blank images would also be equal; counting the strongly covered pixels shows that text
    // was really drawn.
    int inked = 0;
    for (int y = 0; y < first->pixelHeight(); ++y) {
        for (int x = 0; x < first->pixelWidth(); ++x)
            inked += first->bitmap().pixel(x, y).alpha > 128;
    }
    EXPECT_GT(inked, 200);
}

// A window draws into the frame it drew before and keeps the layouts and image renditions of its
// views: what it draws must still be what a fresh snapshot shows after the views change.
TEST(ViewTest, FramesDrawnAgainShowWhatChangedAndNothingOld)
{
    auto screen = make<View>(Rect { {}, { 120, 80 } });
    auto label = make<Label>(Rect { { 0, 0 }, { 120, 40 } });
    label->setText("First text");
    auto picture = make<ImageView>();
    picture->setFrame({ { 0, 40 }, { 30, 30 } });
    auto bitmap = Bitmap::create(40, 40);
    for (int y = 0; y < 40; ++y) {
        // A ramp across x makes a wrongly placed or scaled copy differ in its bytes. The largest
        // value, 39 * 6 = 234, still fits in a byte.
        for (int x = 0; x < 40; ++x)
            bitmap->setPixel(x, y, { static_cast<uint8_t>(x * 6), 0, 255, 255 });
    }
    picture->setImage(Image::create(bitmap, 1));
    picture->setContentMode(ContentMode::ScaleAspectFill);
    screen->addSubview(label);
    screen->addSubview(picture);
    // One context serves every step; with a new one each time, leftovers from the frame before
    // could not show.
    GraphicsContext frame(screen->bounds().size, 2);
    auto expectSameAsSnapshot = [&](const char* step) {
        screen->drawHierarchy(frame);
        auto fresh = screen->snapshot(2);
        const Bitmap* drawn = frame.pixels();
        // A failed ASSERT leaves only this lambda, so the later steps still run.
        ASSERT_TRUE(drawn && fresh);
        EXPECT_EQ(0, std::memcmp(drawn->data(), fresh->bitmap().data(), drawn->bytesPerRow() * drawn->height()))
            << step;
    };
    expectSameAsSnapshot("first frame");
    label->setText("Second, longer text");
    label->setFont(Font::named("System-Bold", 15));
    expectSameAsSnapshot("new text and font");
    // The screen has no background yet, so nothing paints over the picture's old place; it has to
    // be cleared, or the old image would remain.
    picture->setFrame({ { 60, 40 }, { 40, 40 } });
    expectSameAsSnapshot("image moved and grown over a transparent screen");
    screen->setBackgroundColor(blue());
    label->setTextColor(red());
    expectSameAsSnapshot("opaque screen, new colour");
}

TEST(ImageViewTest, ContentModesPlaceTheImage)
{
    Rect bounds { {}, { 100, 50 } };
    struct Case {
        ContentMode mode;
        Rect expected;
    };
    // For a 20 by 20 image in 100 by 50: fit scales by 2.5 to 50 by 50, with 25 left at each side.
    // Fill scales by 5 to 100 by 100 and runs 25 over at top and bottom. Center keeps the size and
    // sets it at (40, 15).
    const Case cases[] = {
        { ContentMode::ScaleToFill, bounds },
        { ContentMode::ScaleAspectFit, { { 25, 0 }, { 50, 50 } } },
        { ContentMode::ScaleAspectFill, { { 0, -25 }, { 100, 100 } } },
        { ContentMode::Center, { { 40, 15 }, { 20, 20 } } },
    };
    for (const Case& test : cases)
        EXPECT_EQ(ImageView::placement({ 20, 20 }, bounds, test.mode), test.expected) << static_cast<int>(test.mode);
}

TEST(DeviceProfileTest, ChoosingAProfileSetsTheScreenScale)
{
    ASSERT_TRUE(DeviceProfile::setCurrent("phone-414"));
    EXPECT_EQ(Screen::mainScale(), 3);
    EXPECT_EQ(DeviceProfile::current().screenSize, (Size { 414, 736 }));
    // An unknown name is refused and leaves the current profile in place.
    EXPECT_FALSE(DeviceProfile::setCurrent("watch"));
    EXPECT_EQ(DeviceProfile::current().name, String("phone-414"));
    EXPECT_TRUE(DeviceProfile::named("phone-375-zoomed")->isZoomed());
    EXPECT_EQ(DeviceProfile::named("tablet-768")->idiom, UserInterfaceIdiom::Pad);
    // The choice outlives this test, so a profile is set again for those that run after it.
    DeviceProfile::setCurrent("phone-375");
}

TEST(GraphicsContextDrawingTest, DashesLeaveGapsAndBlurSpreads)
{
    GraphicsContext context({ 20, 10 }, 1);
    context.setStrokeColor(*Color::create(0, 0, 0));
    context.setLineWidth(2);
    // Two points drawn, two left out: x 0 to 2 is inked and 2 to 4 is not, hence the samples at 1
    // and 3. The line, 2 wide at y = 5, covers pixel row 5 fully.
    context.setLineDash({ 2, 2 });
    context.beginPath();
    context.moveTo({ 0, 5 });
    context.lineTo({ 20, 5 });
    context.strokePath();
    auto dashed = context.makeImage();
    EXPECT_EQ(at(*dashed, 1, 5).alpha, 255);
    EXPECT_EQ(at(*dashed, 3, 5).alpha, 0);

    GraphicsContext blurred({ 20, 20 }, 1);
    blurred.setFillColor(*Color::create(0, 0, 0));
    // The square covers 8 to 12. Blurring thins its middle and carries some ink out to x = 6, but
    // not as far as the corner at (0, 0).
    blurred.fillRect({ { 8, 8 }, { 4, 4 } });
    blurred.blur({ {}, { 20, 20 } }, 4);
    auto image = blurred.makeImage();
    EXPECT_LT(at(*image, 10, 10).alpha, 255);
    EXPECT_GT(at(*image, 6, 10).alpha, 0);
    EXPECT_EQ(at(*image, 0, 0).alpha, 0);
}

namespace {

// A view whose content wraps: it needs `area` square points at whatever width it is given.
class WrappingView final : public View {
public:
    explicit WrappingView(double area) : m_area(area) { }
    // Ignores the height offered. The lower bound of 1 on the width avoids dividing by zero, and
    // the result is rounded up to whole points.
    Size sizeThatFits(Size size) const override { return { size.width, std::ceil(m_area / std::max(1.0, size.width)) }; }

private:
    double m_area;
};

// Reads the frames in arranged order, which may differ from the order of the subviews.
std::vector<Rect> framesOf(const StackView& stack)
{
    std::vector<Rect> frames;
    for (const auto& view : stack.arrangedSubviews())
        frames.push_back(view->frame());
    return frames;
}

} // namespace

// A column stack: its views one under the other, spacing apart, as wide as the stack and as high as
// they fit at that width or their minimum; hidden ones take no room; inserting places a view at its
// index, and removing only stops arranging it.
TEST(StackViewTest, ArrangesItsViewsInAColumn)
{
    auto stack = make<StackView>();
    stack->setSpacing(2);
    auto title = make<WrappingView>(1000);
    auto notes = make<WrappingView>(4000);
    auto date = make<WrappingView>(100);
    stack->addArrangedSubview(title);
    stack->addArrangedSubview(notes);
    stack->insertArrangedSubview(date, 1);
    // At width 100 the title needs only 1000 / 100 = 10 points, so its minimum of 44 decides.
    stack->setMinimumHeightOfArrangedSubview(*title, 44);
    EXPECT_EQ(stack->arrangedSubviews(), (std::vector<RefPtr<View>> { title, date, notes }));
    EXPECT_EQ(date->superview().get(), stack.get());

    EXPECT_EQ(stack->sizeThatFits({ 100, 10000 }), (Size { 100, 44 + 2 + 1 + 2 + 40 }));
    // At width 10 the title needs 100, more than its minimum, which therefore no longer counts.
    EXPECT_EQ(stack->sizeThatFits({ 10, 10000 }).height, 100 + 2 + 10 + 2 + 400) << "narrower, the wrapping views grow";
    stack->setFrame({ { 5, 5 }, { 100, 89 } });
    stack->layoutIfNeeded();
    // Each view starts 2 points below the one before: 44 + 2 = 46, then 46 + 1 + 2 = 49. The
    // frames are in the stack's own coordinates, so its origin (5, 5) does not enter.
    EXPECT_EQ(framesOf(*stack), (std::vector<Rect> { { {}, { 100, 44 } }, { { 0, 46 }, { 100, 1 } }, { { 0, 49 }, { 100, 40 } } }));

    date->setHidden(true);
    // Asks for the pass directly, so the check does not depend on hiding a view to request one.
    stack->setNeedsLayout();
    stack->layoutIfNeeded();
    EXPECT_EQ(notes->frame().origin.y, 46) << "a hidden view takes no room, nor its spacing";
    EXPECT_EQ(stack->sizeThatFits({ 100, 10000 }).height, 44 + 2 + 40);

    stack->insertArrangedSubview(notes, 0);
    EXPECT_EQ(stack->arrangedSubviews(), (std::vector<RefPtr<View>> { notes, title, date })) << "moved, not doubled";
    stack->removeArrangedSubview(*title);
    EXPECT_EQ(stack->arrangedSubviews(), (std::vector<RefPtr<View>> { notes, date }));
    EXPECT_EQ(title->superview().get(), stack.get()) << "still a subview until taken out";
    // Removing a view also drops its minimum, so adding it again starts from 0.
    EXPECT_EQ(stack->minimumHeightOfArrangedSubview(*title), 0);
    // An index past the end appends the view instead of failing.
    stack->insertArrangedSubview(title, 99);
    EXPECT_EQ(stack->arrangedSubviews().back(), title);
}
