/*
 * Checks the helpers that extend bars, bar button items, menus and views, and the way table
 * screens drop their selection. Bar contents are looked up through a ScreenDriver, while
 * transparency is read from single pixels of a snapshot. The menu test works on a hand-built tree
 * and needs no window.
 */
#include "UITestSupport.h"
#include "image/Image.h"
#include "ui/BarButtonItem.h"
#include "ui/Label.h"
#include "ui/Menu.h"
#include "ui/MenuAction.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/ScreenDriver.h"
#include "ui/TableViewCell.h"
#include "ui/TableViewController.h"
#include "ui/Toolbar.h"
#include "ui/Window.h"
#include "utilities/UIBarButtonItemExtended.h"
#include "utilities/UIBarExtended.h"
#include "utilities/UIMenuExtended.h"
#include "utilities/UIViewControllerExtended.h"
#include "utilities/UIViewExtended.h"

using namespace Orvex;
using namespace OrvexTest;

using BarUtilitiesTest = ScriptedUITest;

TEST_F(BarUtilitiesTest, TitleLabelsAndHiddenButtonsShowInTheBar)
{
    auto screen = make<ViewController>();
    screen->setTitle("Icon");
    auto navigation = NavigationController::create(screen);
    auto window = make<Window>(Rect { {}, { 375, 667 } });
    window->setRootViewController(navigation);
    ScreenDriver driver(window);

    // The label takes its text from the screen's title, so the title has to be set before this
    // call. It is bold, centred, 17 points in size and already has a width.
    RefPtr<Label> label = UIViewControllerExtended::setupTitleViewWithLabel(*screen);
    EXPECT_EQ(screen->navigationItem().titleView(), label);
    EXPECT_EQ(label->text(), String("Icon"));
    EXPECT_TRUE(label->font().isBold());
    EXPECT_EQ(label->font().pointSize, 17);
    EXPECT_EQ(label->textAlignment(), TextAlignment::Center);
    EXPECT_GT(label->frame().size.width, 0);

    auto done = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Done, {});
    screen->navigationItem().setRightBarButtonItem(done);
    window->update();
    EXPECT_TRUE(driver.findByLabel("Done"));
    // No update or barsDidChange call follows, so changing the item alone must be enough for the
    // bar to drop the button, and later to bring it back.
    UIBarButtonItemExtended::setAltHidden(*done, true);
    EXPECT_TRUE(UIBarButtonItemExtended::altHidden(*done));
    EXPECT_FALSE(driver.findByLabel("Done")) << "the bar follows the item";
    UIBarButtonItemExtended::setAltHidden(*done, false);
    EXPECT_TRUE(driver.findByLabel("Done"));
}

TEST_F(BarUtilitiesTest, TransparentBarsAndTranslucentBackgroundsLetWhatIsBehindShow)
{
    auto toolbar = make<Toolbar>();
    toolbar->setFrame({ {}, { 100, 44 } });
    // An alpha above 200 shows that a bar is painted before the helper runs; without this check,
    // the zero afterwards would prove little.
    EXPECT_GT(toolbar->snapshot(1)->bitmap().pixel(50, 20).alpha, 200) << "translucent bar colour";
    UIToolbarExtended::makeTransparent(*toolbar);
    EXPECT_EQ(toolbar->snapshot(1)->bitmap().pixel(50, 20).alpha, 0);
    EXPECT_EQ(toolbar->snapshot(1)->bitmap().pixel(50, 0).alpha, 0) << "no hairline either";
    auto bar = make<NavigationBar>();
    bar->setFrame({ {}, { 100, 44 } });
    UINavigationBarExtended::makeTransparent(*bar);
    // The bar is 44 high, so row 43 is its last one. The toolbar is probed at row 0 instead, its
    // top edge, because the two bars face the content with opposite edges.
    EXPECT_EQ(bar->snapshot(1)->bitmap().pixel(50, 43).alpha, 0);

    auto behind = make<View>(Rect { {}, { 40, 40 } });
    behind->setBackgroundColor(Color::create(1, 0, 0));
    auto veil = make<View>(Rect { {}, { 40, 40 } });
    // The same veil is styled twice, so the first pixel is read before the second call replaces
    // the background. The view behind is pure red, with no green of its own, so green in the
    // result comes from the veil and tells the light variant from the dark one.
    UIViewExtended::setTranslucentBackgroundForView(*veil, *behind, false);
    auto dark = veil->snapshot(1)->bitmap().pixel(20, 20);
    UIViewExtended::setTranslucentBackgroundForView(*veil, *behind, true);
    auto light = veil->snapshot(1)->bitmap().pixel(20, 20);
    EXPECT_GT(dark.red, dark.green) << "the red behind shows through";
    EXPECT_GT(light.green, dark.green);
}

// The search goes depth first through the tree and stops at the first element with the identifier;
// the element's type is checked afterwards. A first match of the wrong type gives null, and the
// search does not go on to a later one.
TEST(UIMenuExtendedTest, FindsEntriesByIdentifierInOrder)
{
    auto action = [](const char* identifier) { return MenuAction::create(identifier, nullptr, identifier, {}); };
    auto nested = Menu::create("Nested", { action("deep"), action("twice") });
    nested->setIdentifier("nested");
    // Shares its identifier with an action inside the menu before it, so that the order of the
    // search decides the result.
    auto shadow = Menu::create("Shadow", {});
    shadow->setIdentifier("twice");
    auto menu = Menu::create({}, { action("top"), nested, shadow });
    EXPECT_EQ(UIMenuExtended::actionWithIdentifier(*menu, "deep")->title(), String("deep"));
    EXPECT_EQ(UIMenuExtended::menuWithIdentifier(*menu, "nested"), nested);
    EXPECT_EQ(UIMenuExtended::menuWithIdentifier(*menu, "twice"), nullptr) << "the action inside comes first";
    EXPECT_EQ(UIMenuExtended::actionWithIdentifier(*menu, "nested"), nullptr);
    EXPECT_EQ(UIMenuExtended::menuElementWithIdentifier(*menu, "none"), nullptr);
}

namespace {

// Supplies three blank rows for any section, enough for the test to select the row at index 1.
class OneRow final : public TableViewDataSource {
public:
    size_t numberOfRowsInSection(TableView&, size_t) override { return 3; }
    RefPtr<TableViewCell> cellForRowAtIndexPath(TableView&, IndexPath) override
    {
        return make<TableViewCell>(TableViewCell::Style::Default, String());
    }
};

} // namespace

TEST_F(BarUtilitiesTest, TableScreensDeselectWhenTheyDisappear)
{
    OneRow rows;
    auto table = make<TableViewController>();
    table->tableView().setDataSource(&rows);
    ASSERT_TRUE(root().presentViewController(table, false));
    drain();
    table->tableView().selectRowAtIndexPath(IndexPath { 0, 1 }, false, TableView::ScrollPosition::None);
    table->dismissViewController(false);
    // Lets the dismissal finish, so that the screen has disappeared before the selection is read.
    drain();
    EXPECT_FALSE(table->tableView().indexPathForSelectedRow());
}
