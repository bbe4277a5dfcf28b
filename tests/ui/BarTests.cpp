/*
 * Drives a navigation controller inside a 375 by 667 window and checks what its bars show and how
 * they share the room with the screen. A ScreenDriver finds views by label and taps or types into
 * them as a user would, so the checks go through layout and hit testing. Item handlers and search
 * updaters record into local variables that the tests compare afterwards. Menu lookup by title
 * path is tested separately, without a window.
 */
#include "UITestSupport.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/Menu.h"
#include "ui/MenuAction.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/ScreenDriver.h"
#include "ui/SearchBar.h"
#include "ui/SearchController.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "ui/TableViewController.h"
#include "ui/Label.h"
#include "ui/TextField.h"
#include "ui/Toolbar.h"
#include "ui/Window.h"

using namespace Orvex;
using namespace OrvexTest;

namespace {

// Members are initialised in declaration order, which matters here: navigation is created from
// root, and driver from window. The root member hides the root() function of the base fixture, so
// tests in this class work on the navigation stack's first screen.
class BarTest : public ScriptedUITest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first; the window then gets its root controller and an
        // update, so that each test starts with the bars laid out.
        ScriptedUITest::SetUp();
        root->setTitle("Actions");
        window->setRootViewController(navigation);
        window->update();
    }

    RefPtr<Window> window = make<Window>(Rect { {}, { 375, 667 } });
    RefPtr<ViewController> root = make<ViewController>();
    RefPtr<NavigationController> navigation = NavigationController::create(root);
    ScreenDriver driver { window };
};

} // namespace

TEST_F(BarTest, TheNavigationBarShowsTheTopItemAndGoesBack)
{
    std::vector<std::string> tapped;
    root->navigationItem().setRightBarButtonItems({
        BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Add, [&](BarButtonItem&) { tapped.push_back("add"); }),
        BarButtonItem::withTitle("Hidden", BarButtonItem::Style::Plain, [&](BarButtonItem&) { tapped.push_back("hidden"); }),
    });
    // Hidden after the items are installed, so barsDidChange is called to have the bar take up the
    // change before the lookups.
    root->navigationItem().rightBarButtonItems()[1]->setHidden(true);
    navigation->barsDidChange();
    EXPECT_TRUE(driver.findByLabel("Actions"));
    EXPECT_FALSE(driver.findByLabel("Hidden"));
    ASSERT_TRUE(driver.tapLabel("+"));
    EXPECT_EQ(tapped, std::vector<std::string> { "add" });
    // The screen sits below the bar.
    EXPECT_EQ(root->view()->frame(), (Rect { { 0, 44 }, { 375, 623 } }));

    auto detail = make<ViewController>();
    detail->setTitle("Detail");
    navigation->pushViewController(detail, false);
    drain();
    EXPECT_TRUE(driver.findByLabel("Detail"));
    // The add button belongs to the first screen's item, so it leaves the bar when detail is on
    // top and returns after the pop.
    EXPECT_FALSE(driver.findByLabel("+"));
    // A title set later shows at once.
    detail->setTitle("Edited");
    EXPECT_TRUE(driver.findByLabel("Edited"));
    ASSERT_TRUE(driver.tapLabel("Actions")) << "the back button";
    drain();
    EXPECT_EQ(navigation->topViewController(), root);
    EXPECT_TRUE(driver.findByLabel("+"));

    // A left item replaces the back button; a hidden back button leaves none.
    navigation->pushViewController(detail, false);
    detail->navigationItem().setHidesBackButton(true);
    EXPECT_FALSE(driver.findByLabel("Actions"));
    detail->navigationItem().setLeftBarButtonItem(BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Cancel, {}));
    EXPECT_TRUE(driver.findByLabel("Cancel"));
}

TEST_F(BarTest, TheToolbarSharesRoomAmongFlexibleSpaces)
{
    int edits = 0;
    auto flexible = [] { return BarButtonItem::withSystemItem(BarButtonItem::SystemItem::FlexibleSpace, {}); };
    // A flexible space on either side takes an equal share of the free width, which puts Edit in
    // the middle, near x = 187.5.
    root->setToolbarItems({ flexible(),
        BarButtonItem::withTitle("Edit", BarButtonItem::Style::Plain, [&](BarButtonItem&) { ++edits; }), flexible() });
    EXPECT_FALSE(driver.findByLabel("Edit")) << "toolbars start hidden";
    navigation->setToolbarHidden(false);
    RefPtr<View> edit = driver.findByLabel("Edit");
    ASSERT_TRUE(edit);
    Rect frame = edit->frame();
    EXPECT_NEAR(frame.origin.x + frame.size.width / 2, 375.0 / 2, 4.5) << "centred, give or take half a gap";
    // The toolbar takes the window's last 44 points, from 667 - 44 = 623 down. The screen starts
    // at 44 and ends where the toolbar begins, so its height is 623 - 44 = 579.
    EXPECT_EQ(navigation->toolbar().frame(), (Rect { { 0, 623 }, { 375, 44 } }));
    EXPECT_EQ(root->view()->frame().size.height, 623 - 44);
    ASSERT_TRUE(driver.tap(*edit));
    EXPECT_EQ(edits, 1);

    root->toolbarItems()[1]->setEnabled(false);
    // Setting the same items again makes the toolbar take up the disabled state. The tap below
    // still finds the button, but the handler must not run.
    root->setToolbarItems(root->toolbarItems());
    ASSERT_TRUE(driver.tapLabel("Edit"));
    EXPECT_EQ(edits, 1) << "a disabled item takes no tap";
}

// Looks up elements by a path of titles. An untitled inline group adds no step to the path, so
// Delete is found directly, while Up needs its titled parent Move in front.
TEST(MenuTest, ChoosingFollowsTitlesThroughInlineGroups)
{
    std::vector<std::string> chosen;
    auto action = [&](const char* title, uint8_t attributes = 0) {
        auto made = MenuAction::create(title, nullptr, title, [&chosen](MenuAction& action) { chosen.push_back(action.title().utf8()); });
        made->setAttributes(attributes);
        return made;
    };
    auto menu = Menu::create({}, {
        action("Run"),
        Menu::create({}, { action("Share"), action("Delete", MenuAction::Destructive) }, Menu::DisplayInline),
        Menu::create("Move", { action("Up"), action("Down", MenuAction::Disabled) }),
    });
    // A null found means that no element may match the path; the comparison below turns both a
    // missing element and a null expectation into an empty string.
    struct Case {
        std::vector<String> path;
        const char* found;
    };
    // Run followed by Up fails because an action has no children to descend into, while Move alone
    // yields the submenu itself. The path length is printed on failure to tell the cases apart.
    for (auto& [path, found] : std::vector<Case> {
             { { "Run" }, "Run" }, { { "Delete" }, "Delete" }, { { "Move", "Up" }, "Up" }, { { "Up" }, nullptr },
             { { "Run", "Up" }, nullptr }, { { "Move" }, "Move" } }) {
        auto element = menu->elementAtTitlePath(path);
        EXPECT_EQ(element ? element->title().utf8() : "", found ? found : "") << path.size();
    }
    // The lookup returns a general menu element, and the cast is valid because both paths end at
    // actions. Down is disabled and Delete is merely destructive, so one title is recorded.
    static_cast<MenuAction&>(*menu->elementAtTitlePath({ "Move", "Down" })).perform();
    static_cast<MenuAction&>(*menu->elementAtTitlePath({ "Delete" })).perform();
    EXPECT_EQ(chosen, std::vector<std::string> { "Delete" }) << "disabled actions do nothing";
}

namespace {

// Records one entry per update, made of the active state, a space and the current text. With an
// empty field the entry ends in the space, as in "active ".
class Updates final : public SearchResultsUpdating {
public:
    void updateSearchResultsForSearchController(SearchController& controller) override
    {
        seen.push_back((controller.isActive() ? "active " : "inactive ") + controller.searchBar().text().utf8());
    }
    std::vector<std::string> seen;
};

} // namespace

TEST_F(BarTest, SearchTextReachesTheUpdater)
{
    // Declared before the search controller, which is given its plain address, so it is destroyed
    // after the test's reference to that controller.
    Updates updates;
    auto search = make<SearchController>();
    search->setSearchResultsUpdater(&updates);
    root->view()->addSubview(RefPtr<View>(&search->searchBar()));
    search->searchBar().setFrame({ { 0, 0 }, { 375, 56 } });
    ASSERT_TRUE(driver.tap(search->searchBar().searchTextField()));
    ASSERT_TRUE(driver.type("ab"));
    // Tapping the field activates the search and reports empty text; typing both letters then adds
    // a single entry.
    EXPECT_EQ(updates.seen, (std::vector<std::string> { "active ", "active ab" }));
    updates.seen.clear();
    // Ending the search also empties the field, and the updater hears of both in one entry.
    search->setActive(false);
    EXPECT_EQ(updates.seen, (std::vector<std::string> { "inactive " }));
}

// A screen's search controller shows its field under the bar, where a person types into it; a screen
// that lays its field out itself keeps it, and a screen pushed over takes the field away with its own.
TEST_F(BarTest, TheTopScreensSearchFieldLiesUnderTheBar)
{
    Updates updates;
    auto search = make<SearchController>();
    search->setSearchResultsUpdater(&updates);
    auto list = make<ViewController>();
    list->navigationItem().setSearchController(search);
    navigation->pushViewController(list, false);
    drain();
    window->update();
    SearchBar& field = search->searchBar();
    // The navigation controller's own view holds the field, not the screen's view. With a 44 point
    // bar, the field spans 44 to 100 and the screen fills the remaining 567 points.
    ASSERT_EQ(field.superview().get(), navigation->view().get());
    EXPECT_EQ(field.frame(), (Rect { { 0, Bar::height }, { 375, 56 } }));
    EXPECT_EQ(list->view()->frame(), (Rect { { 0, Bar::height + 56 }, { 375, 667 - Bar::height - 56 } }));
    ASSERT_TRUE(driver.tap(field.searchTextField()));
    ASSERT_TRUE(driver.type("ab"));
    EXPECT_EQ(updates.seen.back(), "active ab");

    auto detail = make<ViewController>();
    navigation->pushViewController(detail, false);
    drain();
    window->update();
    EXPECT_FALSE(field.superview()) << "the pushed screen has no field";
    // Without a search field the pushed screen starts right below the bar, so the 56 points are
    // given back and not left as a gap.
    EXPECT_EQ(detail->view()->frame().origin.y, Bar::height);
    navigation->popViewController(false);
    drain();
    window->update();
    EXPECT_EQ(field.superview().get(), navigation->view().get());

    auto own = make<SearchController>();
    auto placing = make<ViewController>();
    // The field is already inside the screen's own view before the push. The navigation controller
    // must then leave it there and reserve no room, so this screen also starts right below the
    // bar.
    placing->view()->addSubview(RefPtr<View>(&own->searchBar()));
    placing->navigationItem().setSearchController(own);
    navigation->pushViewController(placing, false);
    drain();
    window->update();
    EXPECT_EQ(own->searchBar().superview().get(), placing->view().get());
    EXPECT_FALSE(field.superview());
    EXPECT_EQ(placing->view()->frame().origin.y, Bar::height);
}

// Follows a large title through its states: unfolded at the top, folded after scrolling, unfolded
// again, and switched off by the item or by the bar. The bar's height and the screen's origin must
// change together, or the content would lie under the bar or leave a gap.
TEST_F(BarTest, ALargeTitleShowsUnderTheButtonsAndFoldsIntoTheBarWhileTheContentScrolls)
{
    auto table = make<TableViewController>();
    table->setTitle("Groceries");
    // Forty rows give the table content to scroll through; the cells themselves stay empty because
    // the test looks at the bar.
    struct Rows final : TableViewDataSource {
        size_t numberOfRowsInSection(TableView&, size_t) override { return 40; }
        RefPtr<TableViewCell> cellForRowAtIndexPath(TableView&, IndexPath) override { return make<TableViewCell>(); }
    } source;
    table->tableView().setDataSource(&source);
    NavigationBar& bar = navigation->navigationBar();
    bar.setPrefersLargeTitles(true);
    TextAttributes look;
    look.foregroundColor = Color::create(1, 0, 0);
    bar.setLargeTitleTextAttributes(look);
    navigation->pushViewController(table, false);
    drain();
    window->update();

    // At the top: the band under the buttons holds the title, large, left-aligned and in the colour set.
    ASSERT_TRUE(bar.showsLargeTitle());
    EXPECT_EQ(bar.frame().size.height, Bar::height + NavigationBar::largeTitleHeight);
    EXPECT_EQ(table->view()->frame().origin.y, Bar::height + NavigationBar::largeTitleHeight);
    Label& large = bar.largeTitleLabel();
    EXPECT_EQ(large.superview().get(), &bar);
    EXPECT_EQ(large.text(), String("Groceries"));
    EXPECT_EQ(large.font().pointSize, NavigationBar::largeTitleFontSize);
    EXPECT_TRUE(large.font().isBold());
    EXPECT_EQ(large.frame().origin, (Point { 16, Bar::height }));
    EXPECT_TRUE(large.textColor()->isEqual(*look.foregroundColor));
    EXPECT_TRUE(driver.findByLabel("Actions")) << "the back button stays in the first row";

    // Scrolled: the title folds into the bar's middle and the screen takes the band's room.
    table->tableView().setContentOffset({ 0, 100 });
    EXPECT_FALSE(bar.showsLargeTitle());
    EXPECT_EQ(bar.frame().size.height, Bar::height);
    EXPECT_EQ(table->view()->frame().origin.y, Bar::height);
    EXPECT_FALSE(large.superview());
    EXPECT_TRUE(driver.findByLabel("Groceries"));

    // Back at the top it unfolds again.
    table->tableView().setContentOffset({ 0, 0 });
    EXPECT_TRUE(bar.showsLargeTitle());
    EXPECT_EQ(bar.frame().size.height, Bar::height + NavigationBar::largeTitleHeight);

    // An item that never shows its title large keeps the plain bar, as does a bar that prefers none.
    table->navigationItem().setLargeTitleDisplayMode(NavigationItem::LargeTitleDisplayMode::Never);
    navigation->barsDidChange();
    EXPECT_FALSE(bar.showsLargeTitle());
    EXPECT_EQ(bar.frame().size.height, Bar::height);
    table->navigationItem().setLargeTitleDisplayMode(NavigationItem::LargeTitleDisplayMode::Automatic);
    bar.setPrefersLargeTitles(false);
    navigation->barsDidChange();
    EXPECT_EQ(bar.frame().size.height, Bar::height);

    // The popped screen's table no longer folds the bar of the stack.
    bar.setPrefersLargeTitles(true);
    navigation->popViewController(false);
    drain();
    table->tableView().setContentOffset({ 0, 100 });
    EXPECT_FALSE(bar.isLargeTitleCollapsed());
}
