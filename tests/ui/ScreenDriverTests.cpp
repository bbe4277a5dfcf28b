/*
 * Checks a driver that works the screens as a person would: it finds views by label or identifier,
 * taps, types, scrolls and renders to a file. Its actions go by what is visible and focused, so
 * they return false when the target is hidden, gone or without focus. That makes the order matter:
 * present, tap a field, then type.
 */
#include "UITestSupport.h"
#include "support/TestSupport.h"
#include "ui/AlertController.h"
#include "ui/Button.h"
#include "ui/ScreenDriver.h"
#include "ui/ScrollView.h"
#include "ui/TextField.h"
#include "ui/Window.h"
#include "utilities/UIAlertControllerExtended.h"

using namespace Orvex;
using namespace OrvexTest;

using ScreenDriverTest = ScriptedUITest;

TEST_F(ScreenDriverTest, TypesIntoAPromptAndTapsItsButtonAsAPersonWould)
{
    ScreenDriver driver(presenter->window());
    String typed;
    int32_t answer = 0;
    UIAlertControllerExtended::showPromptWithTitle("Location Name", "Specify optional name",
        [&](AlertController& alert, int32_t option) {
            typed = alert.textFields()[0]->text();
            answer = option;
        },
        0, false, {});
    // The prompt comes up on the loop, so it can be found only after this.
    drain();

    EXPECT_TRUE(driver.findByLabel("Location Name"));
    EXPECT_FALSE(driver.type("Office")) << "nothing has the focus yet";
    auto field = presenter->lastAlert()->textFields()[0];
    ASSERT_TRUE(driver.tap(*field));
    EXPECT_TRUE(driver.type("Office"));
    ASSERT_TRUE(driver.tapLabel("OK"));
    // The handler has run by the time the tap returns; no further turn of the loop is needed.
    EXPECT_EQ(answer, 8);
    EXPECT_EQ(typed, String("Office"));
    EXPECT_EQ(driver.findByLabel("Location Name"), nullptr);
    EXPECT_FALSE(driver.tapLabel("OK"));
}

TEST_F(ScreenDriverTest, FindsFrontViewsScrollsAndRenders)
{
    ScreenDriver driver(presenter->window());
    auto scroller = make<ScrollView>(Rect { { 0, 0 }, { 320, 200 } });
    scroller->setContentSize({ 320, 1000 });
    scroller->setAccessibilityIdentifier("list");
    int scrolls = 0;
    scroller->scrolled = [&](ScrollView&) { ++scrolls; };
    root().view()->addSubview(scroller);
    auto button = make<Button>(Rect { { 0, 400 }, { 100, 44 } });
    button->setTitle("Deep");
    scroller->addSubview(button);
    int taps = 0;
    button->addTarget([&](Control&) { ++taps; }, ControlEvent::TouchUpInside);

    EXPECT_FALSE(driver.tapLabel("Deep")) << "scrolled out of sight, so the scroll view is hit";
    // Brings the button from y = 400 to y = 50, inside the 200 points the scroll view shows.
    driver.scroll(*driver.findByIdentifier("list"), { 0, 350 });
    EXPECT_EQ(scroller->contentOffset(), (Point { 0, 350 }));
    EXPECT_TRUE(driver.tapLabel("Deep"));
    EXPECT_EQ(taps, 1);
    driver.scroll(*scroller, { 0, 5000 });
    // The offset stops at 1000 - 200 = 800. The two calls to scroll() told the callback once each.
    EXPECT_EQ(scroller->contentOffset(), (Point { 0, 800 }));
    EXPECT_EQ(scrolls, 2);

    TemporaryDirectory folder;
    String path = String::fromUTF8((folder.path() / "screen.png").string());
    EXPECT_TRUE(driver.renderPNG(path, 1));
    // A size check proves that an image was written without tying the test to exact pixels.
    EXPECT_TRUE(std::filesystem::file_size(folder.path() / "screen.png") > 100);
}
