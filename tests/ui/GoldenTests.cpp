/*
 * Builds one screen for each group of views and compares the window with a stored picture. The
 * fixture picks the device profile first, so the frames written out in the tests fit a phone 375
 * points wide. Each test sets up its views, drains pending work where something is presented or
 * pushed, and then hands the window to expectMatchesGolden(). Data sources and delegates that live
 * on a test's stack are detached before the test ends, because the views they serve can outlive
 * them.
 */
#include "UITestSupport.h"
#include "support/GoldenImage.h"
#include "fs/FileSystem.h"
#include "image/Image.h"
#include "image/ImageCodec.h"
#include "runtime/Data.h"
#include "ui/AlertController.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/CollectionView.h"
#include "ui/CollectionViewCell.h"
#include "ui/CollectionViewDataSource.h"
#include "ui/DeviceProfile.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/PopoverPresentationController.h"
#include "ui/ProgressOverlay.h"
#include "ui/QuiltLayout.h"
#include "ui/ScreenDriver.h"
#include "ui/SegmentedControl.h"
#include "ui/Stepper.h"
#include "ui/Switch.h"
#include "ui/TextField.h"
#include "ui/TokenField.h"
#include "ui/Window.h"
#include "utilities/NSStringAttributed.h"
#include "utilities/UIAlertControllerExtended.h"
#include <cstdlib>

using namespace Orvex;
using namespace OrvexTest;

// One screen of each family, compared with its PNG under tests/ui/golden.
class GoldenTest : public ScriptedUITest {
protected:
    void SetUp() override
    {
        // Chosen before the base fixture runs, so that whatever the base builds already sees this
        // profile.
        DeviceProfile::setCurrent("phone-375");
        ScriptedUITest::SetUp();
    }

    void expectMatchesGolden(Window& window, const std::string& name)
    {
        // The qualified name is needed: without it the call would find this method itself, which
        // takes no directory.
        OrvexTest::expectMatchesGolden(window, "tests/ui/golden", name);
    }
    // The presenter's window on a white background.
    RefPtr<Window> whiteWindow()
    {
        // Changes the presenter's own window and returns it, so a test that needs only the
        // background can ignore the result.
        RefPtr<Window> window = presenter->window();
        window->setBackgroundColor(Color::create(1, 1, 1));
        return window;
    }
};

TEST_F(GoldenTest, Alert)
{
    whiteWindow();
    UIAlertControllerExtended::showQuestionWithTitle(
        "Condition Error", "For task \"If\": no value\n\nContinue action \"Feed\"?", {}, 1 | 4 | 16);
    // Work still queued has to run before the picture is taken.
    drain();
    expectMatchesGolden(*presenter->window(), "alert");
}

TEST_F(GoldenTest, StyledDescriptions)
{
    auto window = whiteWindow();
    // 343 is the screen's 375 less a margin of 16 on both sides.
    auto label = make<Label>(Rect { { 16, 40 }, { 343, 300 } });
    label->setNumberOfLines(0);
    // Mixes markup made by the tagging helpers with tags written by hand, so one picture covers
    // variables, text and numbers as well as bold, italic, error, grey and the "-" tag.
    label->setAttributedText(NSStringAttributed::attributedStringForString(
        NSStringAttributed::taggedVariable(String("page")) + " = <b>HTTP Request</b>("
        + NSStringAttributed::taggedText("https://example.org") + ", " + NSStringAttributed::taggedNumber(Value(15))
        + ")\n<i>note</i> <error>UNSPECIFIED</error> <-><gray>old</gray></->"));
    root().view()->addSubview(label);
    expectMatchesGolden(*window, "descriptions");
}

TEST_F(GoldenTest, Controls)
{
    auto window = presenter->window();
    // Slightly grey, so that the white button and text field stand out from it.
    window->setBackgroundColor(Color::create(0.95, 0.95, 0.97));
    View& content = *root().view();
    auto button = make<Button>(Rect { { 16, 40 }, { 120, 44 } });
    button->setTitle("Run Action");
    button->setBackgroundColor(Color::create(1, 1, 1));
    button->setCornerRadius(10);
    auto toggle = make<Switch>();
    toggle->setFrame({ { 16, 100 }, { 51, 31 } });
    // The switch is on and the middle segment is selected, so the picture shows the controls in a
    // chosen state.
    toggle->setOn(true);
    auto segments = make<SegmentedControl>(std::vector<String> { "Light", "Dark", "Auto" });
    segments->setFrame({ { 16, 150 }, { 250, 32 } });
    segments->setSelectedSegmentIndex(1);
    auto stepper = make<Stepper>();
    stepper->setFrame({ { 16, 200 }, { 94, 29 } });
    auto field = make<TextField>(Rect { { 16, 250 }, { 250, 34 } });
    field->setPlaceholder("Name");
    field->setBackgroundColor(Color::create(1, 1, 1));
    // Puts fill, rounded corners, border, shadow and a slight rotation on one view, since these
    // have to work together: the shadow and the border must follow the turned, rounded shape.
    auto card = make<View>(Rect { { 200, 40 }, { 120, 80 } });
    card->setBackgroundColor(Color::create(1, 0.8, 0.2));
    card->setCornerRadius(12);
    card->setBorderWidth(2);
    card->setBorderColor(Color::create(0.2, 0.2, 0.2));
    card->setShadow({ Color::create(0, 0, 0), 0.5, { 0, 4 }, 4 });
    card->setTransform(AffineTransform::rotation(0.1));
    // The views have different types, so the list names their common base for the loop to run
    // over.
    for (RefPtr<View> view : std::vector<RefPtr<View>> { button, toggle, segments, stepper, field, card })
        content.addSubview(view);
    expectMatchesGolden(*window, "controls");
}

namespace {

// Tiles of a launcher grid: a colour and a title each, some two blocks wide or tall.
class GoldenTiles final : public CollectionViewDataSource, public QuiltLayoutDelegate {
public:
    // One item for each of the seven colours below.
    size_t numberOfItemsInSection(CollectionView&, size_t) override { return 7; }
    RefPtr<CollectionViewCell> cellForItemAtIndexPath(CollectionView& view, IndexPath path) override
    {
        static const double hues[][3] = { { 0.95, 0.4, 0.35 }, { 0.3, 0.6, 0.95 }, { 0.35, 0.8, 0.45 },
            { 0.95, 0.75, 0.2 }, { 0.6, 0.45, 0.9 }, { 0.3, 0.75, 0.75 }, { 0.9, 0.5, 0.7 } };
        // The cell may have been used before, so everything that depends on the item is set again
        // here.
        auto cell = view.dequeueReusableCellWithReuseIdentifier("tile", path);
        // The remainder keeps the index inside the table even if the number of items grows.
        const double* hue = hues[path.row % 7];
        cell->contentView().setBackgroundColor(Color::create(hue[0], hue[1], hue[2]));
        cell->contentView().setCornerRadius(14);
        cell->contentView().setClipsToBounds(true);
        // Runs over a copy of the list, because removing a view changes the one being read.
        // Without this step a reused cell would show its old title under the new one.
        for (const RefPtr<View>& old : std::vector<RefPtr<View>>(cell->contentView().subviews()))
            old->removeFromSuperview();
        auto title = make<Label>(Rect { { 10, 8 }, { 90, 22 } });
        // Rows count from 0, titles from 1.
        title->setText(String("Action " + std::to_string(path.row + 1)));
        title->setTextColor(Color::create(1, 1, 1));
        cell->contentView().addSubview(title);
        return cell;
    }
    Size blockSizeForItemAtIndexPath(CollectionView&, QuiltLayout&, IndexPath path) override
    {
        // Sizes are in blocks, not points. Items 0, 3 and 4 take 4, 2 and 2 blocks and the other
        // four take one each, 12 in all, which is enough for four full rows of three.
        return path.row == 0 ? Size { 2, 2 } : path.row == 3 ? Size { 2, 1 } : path.row == 4 ? Size { 1, 2 } : Size { 1, 1 };
    }
};

// Answers None when asked for an adapted style, so the popover stays a popover on a narrow phone.
class KeepsPopovers final : public PopoverPresentationControllerDelegate {
public:
    std::optional<ModalPresentationStyle> adaptivePresentationStyleForPresentationController(
        PopoverPresentationController&) override
    {
        return ModalPresentationStyle::None;
    }
};

} // namespace

TEST_F(GoldenTest, Collections)
{
    auto window = whiteWindow();
    GoldenTiles tiles;
    auto quilt = make<QuiltLayout>();
    // Three blocks of 115 make 345, which fits the grid's width of 355; a fourth would not.
    quilt->setBlockPixels({ 115, 115 });
    quilt->setDelegate(&tiles);
    auto grid = make<CollectionView>(Rect { { 10, 20 }, { 355, 640 } }, quilt);
    // The identifier must be the one the data source dequeues with, and it is registered before
    // the data source is set.
    grid->registerCell("tile", [] { return make<CollectionViewCell>(); });
    grid->setDataSource(&tiles);
    root().view()->addSubview(grid);
    expectMatchesGolden(*window, "collections");
    // The grid stays in the root view after this function returns, while the tiles on the stack do
    // not, so both pointers to them are cleared.
    grid->setDataSource(nullptr);
    quilt->setDelegate(nullptr);
}

TEST_F(GoldenTest, Bars)
{
    auto screen = make<ViewController>();
    screen->setTitle("Actions");
    screen->view()->setBackgroundColor(Color::create(0.95, 0.95, 0.97));
    screen->navigationItem().setLeftBarButtonItem(BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Edit, {}));
    screen->navigationItem().setRightBarButtonItems({ BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Add, {}),
        BarButtonItem::withTitle("Run", BarButtonItem::Style::Done, {}) });
    // The two flexible spaces share the width left over, which puts the count between "Import" and
    // "Done".
    screen->setToolbarItems({ BarButtonItem::withTitle("Import", BarButtonItem::Style::Plain, {}),
        BarButtonItem::withSystemItem(BarButtonItem::SystemItem::FlexibleSpace, {}),
        BarButtonItem::withTitle("12 actions", BarButtonItem::Style::Plain, {}),
        BarButtonItem::withSystemItem(BarButtonItem::SystemItem::FlexibleSpace, {}),
        BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Done, {}) });
    auto navigation = NavigationController::create(make<ViewController>());
    // Pushed without animation, so the picture cannot catch the bars halfway through a transition.
    navigation->pushViewController(screen, false);
    // The items given to the screen appear only while the navigation controller shows its toolbar.
    navigation->setToolbarHidden(false);
    // This test uses a window of its own, with the navigation controller as its root, instead of
    // the presenter's.
    auto window = make<Window>(Rect { {}, { 375, 667 } });
    window->setBackgroundColor(Color::create(1, 1, 1));
    window->setRootViewController(navigation);
    drain();
    expectMatchesGolden(*window, "bars");
}

TEST_F(GoldenTest, Popovers)
{
    auto window = whiteWindow();
    auto anchor = make<Button>(Rect { { 24, 80 }, { 140, 44 } });
    anchor->setTitle("Choose Icon");
    anchor->setBackgroundColor(Color::create(0.9, 0.9, 0.92));
    anchor->setCornerRadius(8);
    root().view()->addSubview(anchor);
    KeepsPopovers keeps;
    auto popover = make<ViewController>();
    // The style is set before the popover's presentation controller is asked for below.
    popover->setModalPresentationStyle(ModalPresentationStyle::Popover);
    popover->setPreferredContentSize({ 260, 120 });
    // Popovers draw no edge of their own; the screen gives this one a card's.
    popover->view()->setBackgroundColor(Color::create(1, 1, 1));
    popover->view()->setCornerRadius(13);
    popover->view()->setBorderWidth(1);
    popover->view()->setBorderColor(Color::create(0.8, 0.8, 0.82));
    // The popover's 260 by 120 less 16 on each side: 228 by 88.
    auto message = make<Label>(Rect { { 16, 16 }, { 228, 88 } });
    message->setNumberOfLines(0);
    message->setText("Pick a glyph or a photo for the action's icon.");
    popover->view()->addSubview(message);
    popover->popoverPresentationController()->setSourceView(anchor.get());
    // The rectangle is in the source view's own coordinates, so the bounds stand for the whole
    // button.
    popover->popoverPresentationController()->setSourceRect(anchor->bounds());
    popover->popoverPresentationController()->setDelegate(&keeps);
    // Stops here if the popover is refused, so the failure is not reported as a difference between
    // pictures.
    ASSERT_TRUE(root().presentViewController(popover, false));
    drain();
    expectMatchesGolden(*window, "popovers");
    // The delegate is a local variable and the popover is still presented, so the pointer is
    // cleared before it goes out of scope.
    popover->popoverPresentationController()->setDelegate(nullptr);
}

TEST_F(GoldenTest, ProgressOverlay)
{
    auto window = whiteWindow();
    // Gives the overlay something to lie over, so the picture also shows how it treats the content
    // behind it.
    auto behind = make<Label>(Rect { { 16, 60 }, { 343, 24 } });
    behind->setText("Backing up 240 actions");
    root().view()->addSubview(behind);
    auto overlay = ProgressOverlay::showOnView(*root().view(), false);
    // The progress of 0.3 is drawn as a part of a ring, which needs a determinate mode.
    overlay->setMode(ProgressOverlay::Mode::AnnularDeterminate);
    overlay->setProgress(0.3);
    overlay->label().setText("Uploading");
    overlay->button().setTitle("Cancel");
    // The title alone is not relied on to make the button appear; it is shown explicitly.
    overlay->button().setHidden(false);
    drain();
    expectMatchesGolden(*window, "progress-overlay");
}

TEST_F(GoldenTest, TokenFields)
{
    auto window = whiteWindow();
    auto recipients = make<TokenField>(Rect { { 16, 40 }, { 343, 44 } });
    // Each token pairs the text it displays with the value it stands for.
    recipients->setTokens({ { "Ann", "Ann <ann@example.org>" }, { "Bob", "Bob <bob@example.org>" },
        { "Cyrus Oyelaran-Whitfield", "Cyrus <cyrus@example.org>" }, { "Dee", "Dee <dee@example.org>" } });
    recipients->textField().setPlaceholder("+");
    // Selects one token from index 1, "Bob". It comes after setTokens(), since the range refers to
    // the tokens.
    recipients->setSelectedRange({ 1, 1 });
    // The height of 44 given at first is provisional. With the tokens in place, the field is
    // measured at the fixed width of 343 and takes the height it asks for.
    recipients->setFrame({ { 16, 40 }, recipients->sizeThatFits({ 343, 1000 }) });
    auto tags = make<TokenField>(Rect { { 16, 200 }, { 343, 30 } });
    // With its entry field hidden and the control disabled, this one serves as a plain list of
    // tags.
    tags->textField().setHidden(true);
    tags->setEnabled(false);
    tags->setFont(Font::named("System", 14));
    tags->setTextColor(Color::create(0.24, 0.24, 0.26, 0.6));
    tags->setTokenStyle(TokenStyle::Gray);
    tags->setTokens({ { "home", "home" }, { "weekly", "weekly" }, { "shared", "shared" } });
    // Measured last, since font, style and tokens all affect the size. The very large limits leave
    // the row free to take its natural width instead of wrapping.
    tags->setFrame({ { 16, 200 }, tags->sizeThatFits({ 10000, 10000 }) });
    root().view()->addSubview(recipients);
    root().view()->addSubview(tags);
    expectMatchesGolden(*window, "token-fields");
}
