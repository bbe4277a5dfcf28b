/*
 * Exercises the helpers that move frames, search view and controller trees, snapshot views, walk a
 * path of segues and place table separators. The navigation test carries the most state: a path
 * and a query sit on one controller, a delayed segue leaves it, and prepareForSegue hands the rest
 * to the next controller, which goes on from there. That test moves time forward through later, so
 * what it expects holds for the moment reached so far and its steps can't be reordered. The other
 * tests build small trees by hand and read the result at once.
 */
#include "UITestSupport.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Clock.h"
#include "runtime/Dictionary.h"
#include "support/TestSupport.h"
#include "ui/Button.h"
#include "ui/NavigationController.h"
#include "ui/ScrollView.h"
#include "ui/Storyboard.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "utilities/KPLocalURLNavigation.h"
#include "utilities/UIButtonExtended.h"
#include "utilities/UIStoryboardOrvexFramework.h"
#include "utilities/UITableViewExtended.h"
#include "utilities/UIViewControllerExtended.h"
#include "utilities/UIViewExtended.h"
#include "utilities/UIViewFrame.h"

using namespace Orvex;
using namespace OrvexTest;
namespace Controllers = UIViewControllerExtended;

// A screen that keeps a navigation path and hands it on while it prepares a segue, as editors do.
class TestNavigatingController final : public ViewController, public KPLocalURLNavigation {
    ORVEX_OBJECT(TestNavigatingController, ViewController)
public:
    String navigationPath() const override { return m_path; }
    void setNavigationPath(const String& path) override { m_path = path; }
    RefPtr<Dictionary> navigationQuery() const override { return m_query; }
    void setNavigationQuery(RefPtr<Dictionary> query) override { m_query = std::move(query); }
    // Moves what is left of the path, together with the query, from this controller to the segue's
    // destination. Without this call the next screen would have no path to continue and the walk
    // would end there.
    void prepareForSegue(StoryboardSegue& segue, const Value&) override
    {
        Controllers::navigationForSegue(*this, segue);
    }

private:
    String m_path;
    RefPtr<Dictionary> m_query;
};
// The protocol is declared by name, which is what lets the protocol searches further down find
// this class and pass over a plain ViewController.
ORVEX_DEFINE_CLASS(TestNavigatingController, b.conforms("TestEditorProtocol"))

using ViewUtilitiesTest = VirtualTimeUITest;

TEST(UIViewFrameTest, EdgesMoveTheFrameAndKeepTheSize)
{
    auto view = make<View>(Rect { { 10, 0 }, { 30, 5 } });
    // The left edge follows from the fixed width: 100 - 30 = 70.
    UIViewFrame::setRight(*view, 100);
    EXPECT_EQ(view->frame(), (Rect { { 70, 0 }, { 30, 5 } }));
    // Likewise the top becomes 50 - 5 = 45, with the height still 5.
    UIViewFrame::setBottom(*view, 50);
    EXPECT_EQ(UIViewFrame::top(*view), 45);
    UIViewFrame::setWidth(*view, 10);
    UIViewFrame::setLeft(*view, 1);
    EXPECT_EQ(view->frame(), (Rect { { 1, 45 }, { 10, 5 } }));
    EXPECT_EQ(UIViewFrame::right(*view), 11);
    EXPECT_EQ(UIViewFrame::bottom(*view), 50);
}

TEST(UIViewExtendedTest, SearchesTheTreesUpAndDown)
{
    auto controller = make<ViewController>();
    auto scroller = make<ScrollView>(Rect { {}, { 100, 100 } });
    auto middle = make<View>();
    auto leaf = make<Button>();
    controller->view()->addSubview(scroller);
    scroller->addSubview(middle);
    middle->addSubview(leaf);
    // The climb passes middle, which is no ScrollView, and ends at the scroller. Asking for a
    // TableView finds no match up to the root of the tree and gives null.
    EXPECT_EQ(UIViewExtended::superviewWithClass(*leaf, ScrollView::staticClass()), scroller);
    EXPECT_EQ(UIViewExtended::superviewWithClass(*leaf, TableView::staticClass()), nullptr);
    EXPECT_EQ(UIViewExtended::findViewController(*leaf), controller);
    EXPECT_EQ(UIViewExtended::findViewController(*make<View>()), nullptr);

    // A stop set at a deeper level ends only that level's search.
    auto root = make<View>();
    auto first = make<View>();
    auto inner = make<View>();
    auto second = make<View>();
    second->setTag(7);
    first->addSubview(inner);
    root->addSubview(first);
    root->addSubview(second);
    int calls = 0;
    // The predicate runs for first, inner and second, hence three calls. Inner sets stop, which
    // ends the search among first's children, yet root's own level goes on to second, whose tag
    // matches.
    auto found = UIViewExtended::findSubview(*root, [&](View& view, bool& stop) {
        ++calls;
        stop = &view == inner.get();
        return view.tag() == 7;
    });
    EXPECT_EQ(found, second);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(UIViewExtended::findSubview(*root,
                  [](View&, bool& stop) {
                      stop = true;
                      return false;
                  }),
        nullptr);
    // The throwing predicate is there to expose a call: a view without subviews gives null, and
    // the view handed in is not tested itself.
    EXPECT_EQ(UIViewExtended::findSubview(*make<View>(), [](View&, bool&) -> bool { throw 1; }), nullptr);

    // The angle is in degrees. A quarter turn has sine 1, while 90 taken as radians would give
    // about 0.894; the tolerance covers the rounding of pi.
    UIViewExtended::rotate(*leaf, 90);
    EXPECT_NEAR(leaf->transform().b, 1, 1e-12);
    UIViewExtended::enableControls({ leaf }, false);
    EXPECT_FALSE(leaf->isEnabled());
    UIViewExtended::removeAllSubViews(*root);
    EXPECT_TRUE(root->subviews().empty());
    UIButtonExtended::setTitle(*leaf, "Go");
    EXPECT_EQ(UIButtonExtended::title(*leaf), String("Go"));
}

TEST(UIViewExtendedTest, SnapshotsFollowTheContentOffset)
{
    auto scroller = make<ScrollView>(Rect { {}, { 10, 10 } });
    scroller->setContentSize({ 10, 40 });
    auto top = make<View>(Rect { { 0, 0 }, { 10, 10 } });
    top->setBackgroundColor(Color::create(1, 0, 0));
    scroller->addSubview(top);
    // The red view fills content rows 0 to 10, while the scroller now shows rows 20 to 30, where
    // there is nothing.
    scroller->setContentOffset({ 0, 20 });
    auto image = UIViewExtended::convertViewToImage(*scroller);
    ASSERT_TRUE(image);
    // The two snapshots treat the offset differently: the first still has the red view at its top,
    // the second is transparent at the same pixel.
    EXPECT_EQ(image->bitmap().pixel(2, 2), (PixelRGBA { 255, 0, 0, 255 }));
    EXPECT_EQ(UIViewExtended::convertViewToImageThreadSafe(*scroller)->bitmap().pixel(2, 2).alpha, 0);
}

TEST_F(ViewUtilitiesTest, NavigationWalksAPathOfSeguesAStepEvery700Milliseconds)
{
    auto storyboard = make<Storyboard>("Test");
    for (const char* name : { "start", "a", "b", "c", "plain" }) {
        // The factory captures the pointer, not the text. That works because the names are string
        // literals, which outlast the loop.
        storyboard->registerScreen(name, [name] {
            RefPtr<ViewController> controller;
            if (std::string(name) == "plain")
                controller = make<ViewController>();
            else
                controller = make<TestNavigatingController>();
            controller->setTitle(name);
            return controller;
        });
    }
    // Each segue is named after the screen it leads to, so a path such as a/b/c reads as a list of
    // segue identifiers.
    storyboard->registerSegue("start", "a", "a", StoryboardSegue::Kind::Show);
    storyboard->registerSegue("a", "b", "b", StoryboardSegue::Kind::Show);
    storyboard->registerSegue("b", "c", "c", StoryboardSegue::Kind::Show);
    storyboard->registerSegue("plain", "a", "a", StoryboardSegue::Kind::Show);
    auto navigation = NavigationController::create(storyboard->instantiateViewControllerWithIdentifier("start"));
    root().presentViewController(navigation, false);
    auto query = Dictionary::create({ { Value(String("firstResponderTag")), Value(3) } });

    auto start = navigation->topViewController();
    // The leading slash is dropped and the first component is taken off at once, so the controller
    // already holds b/c while its segue to a is still waiting.
    Controllers::navigateToPath(*start, "/a/b/c", query);
    EXPECT_EQ(Controllers::navigationPath(*start), String("b/c"));
    // 0.6 seconds fall short of the 0.7 second delay, so the stack still holds one screen; the
    // next 0.1 completes it.
    later(0.6);
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    later(0.1);
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    EXPECT_EQ(navigation->topViewController()->title(), String("a"));
    // The segue emptied the path of start. Screen a received b/c and has already taken b for its
    // own pending step, which leaves c; the query is passed on as the same object.
    EXPECT_TRUE(Controllers::navigationPath(*start).isNull());
    EXPECT_EQ(Controllers::navigationPath(*navigation->topViewController()), String("c"));
    EXPECT_EQ(Controllers::navigationQuery(*navigation->topViewController()), query);
    later(0.7);
    later(0.7);
    EXPECT_EQ(navigation->topViewController()->title(), String("c"));
    // The last step hands on an empty path, which walks nothing further.
    EXPECT_TRUE(Controllers::navigationPath(*navigation->topViewController()).isNull());
    EXPECT_EQ(Controllers::navigationQuery(*navigation->topViewController()), query);

    // A screen that keeps no path performs its first segue only.
    auto plain = storyboard->instantiateViewControllerWithIdentifier("plain");
    auto plainStack = NavigationController::create(plain);
    // The plain screen has nowhere to keep the remaining b, so a is pushed with no path. The
    // further 1.4 seconds, enough for two more steps, show that the stack stays at two.
    Controllers::navigateToPath(*plain, "a/b", query);
    later(0.7);
    later(1.4);
    ASSERT_EQ(plainStack->viewControllers().size(), 2u);
    EXPECT_TRUE(Controllers::navigationPath(*plainStack->topViewController()).isNull());

    // Nothing to walk: the query is kept, no segue runs; an unknown segue is logged and changes nothing.
    auto empty = storyboard->instantiateViewControllerWithIdentifier("a");
    Controllers::navigateToPath(*empty, "/", query);
    EXPECT_EQ(Controllers::navigationQuery(*empty), query);
    // The capture has to exist before time moves on, since the message is logged when the delayed
    // segue runs, not when navigateToPath is called.
    LogCapture capture;
    Controllers::navigateToPath(*start, "missing", nullptr);
    later(0.7);
    EXPECT_TRUE(capture.contains(
        "Exception occurred: Receiver (TestNavigatingController) has no segue with identifier 'missing'"));
    // Unlike the unknown segue, an unknown screen identifier reaches the caller as an exception.
    EXPECT_THROW(storyboard->instantiateViewControllerWithIdentifier("nothing"), Exception);
    EXPECT_EQ(UIStoryboardOrvexFramework::utilityStoryboard(), Storyboard::named("Utility"));
}

TEST(UIViewControllerExtendedTest, AncestorsSiblingsAndChildrenByProtocolAndClass)
{
    auto editor = make<TestNavigatingController>();
    auto navigation = NavigationController::create(editor);
    auto top = make<ViewController>();
    navigation->pushViewController(top, false);
    auto inner = make<ViewController>();
    top->addChildViewController(inner);

    EXPECT_EQ(Controllers::parentViewControllerOfClass(*inner, NavigationController::staticClass()), navigation);
    // The editor lies beneath top on the same stack, so it is a sibling of an ancestor and not an
    // ancestor. The plain parent search misses it, and the variant with siblings finds it.
    EXPECT_EQ(Controllers::parentViewControllerOfProtocol(*inner, "TestEditorProtocol"), nullptr);
    EXPECT_EQ(Controllers::parentOrSiblingViewControllerOfProtocol(*inner, "TestEditorProtocol"), editor);
    // Started at navigation itself, the search returns a controller from its own stack, so the
    // children of the starting controller count too.
    EXPECT_EQ(Controllers::parentOrSiblingViewControllerOfClass(*navigation, TestNavigatingController::staticClass()),
        editor);
    EXPECT_EQ(Controllers::childViewControllerOfProtocol(*navigation, "TestEditorProtocol"), editor);
    EXPECT_EQ(Controllers::childViewControllerOfProtocol(*top, "TestEditorProtocol"), nullptr);
}

TEST(UITableViewExtendedTest, SeparatorsAreMadeOnceAndPlacedByRow)
{
    class ThreeRows final : public TableViewDataSource {
        size_t numberOfRowsInSection(TableView&, size_t) override { return 3; }
        RefPtr<TableViewCell> cellForRowAtIndexPath(TableView&, IndexPath) override { return make<TableViewCell>(); }
    } rows;
    auto table = make<TableView>(Rect { {}, { 320, 100 } });
    table->setDataSource(&rows);
    table->layoutIfNeeded();
    auto cell = make<TableViewCell>();
    cell->setFrame({ {}, { 320, 44 } });
    // In the first row the top separator shows, and the bottom one is inset by 16, leaving 320 -
    // 16 = 304 points of width.
    auto [top, bottom] = UITableViewExtended::setupSeparatorsForCell(*table, *cell, { 0, 0 });
    EXPECT_FALSE(top->isHidden());
    EXPECT_EQ(bottom->frame(), (Rect { { 16, 43 }, { 304, 0.5 } }));
    // Row 2 is the last of three: the top separator is hidden and the bottom one spans the full
    // width at the cell's lower edge. The same two views are reused, so a recycled cell doesn't
    // gather more of them.
    auto again = UITableViewExtended::setupSeparatorsForCell(*table, *cell, { 0, 2 });
    EXPECT_EQ(again.first, top);
    EXPECT_EQ(again.second, UITableViewExtended::bottomSeparatorForCell(*cell));
    EXPECT_TRUE(top->isHidden());
    EXPECT_EQ(bottom->frame(), (Rect { { 0, 44 }, { 320, 0.5 } }));
    EXPECT_EQ(cell->subviews().size(), 2u);

    EXPECT_TRUE(UITableViewExtended::isCellCompletelyVisible(*table, { 0, 1 }));
    EXPECT_FALSE(UITableViewExtended::isCellCompletelyVisible(*table, { 0, 2 }));
    // The table's frame is unchanged, yet row 2 now counts as completely visible: the top inset
    // enlarges the area a row is checked against.
    table->setSafeAreaInsets({ 50, 0, 0, 0 });
    EXPECT_TRUE(UITableViewExtended::isCellCompletelyVisible(*table, { 0, 2 }));
    // The table was given the address of a local object, so the link is cut before that object's
    // life ends.
    table->setDataSource(nullptr);
}
