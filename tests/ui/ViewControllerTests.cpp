/*
 * Covers presenting, dismissing, navigation stacks, the search for the topmost controller, and
 * view loading. Recording controllers write their appearance callbacks into a log owned by the
 * test, so one comparison checks both which callbacks came and their order. Presenting and
 * dismissing change the links between controllers within the call, while the "did" callbacks and
 * completions wait for the main loop. The tests therefore look at the links first, then drain or
 * wait, and only then compare the whole log.
 */
#include "UITestSupport.h"
#include "support/TestSupport.h"
#include "ui/NavigationController.h"
#include "ui/TabBarController.h"

using namespace Orvex;
using namespace OrvexTest;

using ViewControllerTest = ScriptedUITest;
using Calls = std::vector<std::string>;

TEST_F(ViewControllerTest, PresentingLinksAtOnceAndCompletesOnTheMainLoop)
{
    Calls log;
    auto screen = make<RecordingController>("screen", log);
    bool completed = false;
    ASSERT_TRUE(root().presentViewController(screen, true, [&] { completed = true; }));

    EXPECT_EQ(root().presentedViewController(), screen);
    EXPECT_EQ(screen->presentingViewController().get(), &root());
    // Even though the link already stands, the completion and "did appear" must not run inside the
    // call; a caller may rely on its own code finishing first.
    EXPECT_FALSE(completed);
    EXPECT_EQ(log, Calls({ "screen will appear" }));
    EXPECT_EQ(presenter->presentedControllers().back(), screen);

    ASSERT_TRUE(runUntil([&] { return completed; }));
    EXPECT_EQ(log, Calls({ "screen will appear", "screen did appear" }));
}

TEST_F(ViewControllerTest, DismissingAControllerTakesEverythingPresentedOverItTopFirst)
{
    Calls log;
    auto first = make<RecordingController>("first", log);
    auto second = make<RecordingController>("second", log);
    auto third = make<RecordingController>("third", log);
    root().presentViewController(first, false);
    first->presentViewController(second, false);
    second->presentViewController(third, false);
    // Serves the pending "did appear" callbacks before the log is cleared; left queued, they would
    // mix with the dismissal lines compared below.
    drain();
    log.clear();

    bool completed = false;
    // Dismissing on a controller that presents removes what it presents, not itself.
    first->dismissViewController(true, [&] { completed = true; });
    // The links are cut before the loop runs, and only below the controller that was asked: first
    // stays presented by the root.
    EXPECT_EQ(first->presentedViewController(), nullptr);
    EXPECT_EQ(second->presentingViewController(), nullptr);
    EXPECT_EQ(root().presentedViewController(), first);
    ASSERT_TRUE(runUntil([&] { return completed; }));
    // Every "will" line precedes the first "did" line, and within each group the topmost
    // controller comes first.
    EXPECT_EQ(
        log, Calls({ "third will disappear", "second will disappear", "third did disappear", "second did disappear" }));
    EXPECT_EQ(presenter->dismissedControllers(), (std::vector<RefPtr<ViewController>> { third, second }));

    // A presented controller that presents nothing dismisses itself; with nothing left the completion still runs.
    first->dismissViewController(false);
    EXPECT_EQ(root().presentedViewController(), nullptr);
    completed = false;
    root().dismissViewController(false, [&] { completed = true; });
    EXPECT_TRUE(runUntil([&] { return completed; }));
}

TEST_F(ViewControllerTest, RefusedPresentationsLogAndNeverComplete)
{
    // Has to exist before the refusals, since the checks below search the messages it collects.
    LogCapture capture;
    auto shown = make<ViewController>();
    ASSERT_TRUE(root().presentViewController(shown, false));
    bool completed = false;
    auto complete = [&] { completed = true; };

    // Refused because the root already presents shown; one controller presents at most one other.
    EXPECT_FALSE(root().presentViewController(make<ViewController>(), false, complete));
    EXPECT_TRUE(capture.contains("which is already presenting"));
    auto other = make<ViewController>();
    // Here the presenter is free but the controller to show is taken: shown is already presented
    // by the root.
    EXPECT_FALSE(other->presentViewController(shown, false, complete));
    auto parent = make<ViewController>();
    auto child = make<ViewController>();
    parent->addChildViewController(child);
    // Shown presents nothing itself, so the refusal comes from the child, which belongs to a
    // parent and cannot be presented apart from it.
    EXPECT_FALSE(shown->presentViewController(child, false, complete));

    // Where nothing can be shown, presenting fails at once.
    Presenter::setCurrent(nullptr);
    // After setCurrent(nullptr), current() still gives a presenter that can be asked; it answers
    // that it cannot present and has no root.
    EXPECT_FALSE(Presenter::current()->canPresent());
    EXPECT_EQ(Presenter::current()->rootViewController(), nullptr);
    EXPECT_FALSE(shown->presentViewController(make<ViewController>(), false, complete));
    EXPECT_TRUE(capture.contains("nothing can show it"));

    // A completion queued by mistake would run here, before the flag is checked.
    drain();
    EXPECT_FALSE(completed);
}

TEST_F(ViewControllerTest, AChildPresentsFromItsOutermostAncestor)
{
    auto navigation = NavigationController::create(make<ViewController>());
    root().presentViewController(navigation, false);
    auto top = navigation->topViewController();
    auto sheet = make<ViewController>();

    // The top screen makes the call, but its container becomes the presenter. Both then report the
    // sheet as presented, and the container also counts it as its visible controller.
    ASSERT_TRUE(top->presentViewController(sheet, false));
    EXPECT_EQ(sheet->presentingViewController(), navigation);
    EXPECT_EQ(navigation->presentedViewController(), sheet);
    EXPECT_EQ(top->presentedViewController(), sheet);
    EXPECT_EQ(navigation->visibleViewController(), sheet);

    // Dismissing from the child of a presented container dismisses what the container presents.
    top->dismissViewController(false);
    EXPECT_EQ(navigation->presentedViewController(), nullptr);
    EXPECT_EQ(root().presentedViewController(), navigation);
    // The same call as before has a different effect: the container now presents nothing, so it is
    // dismissed itself.
    top->dismissViewController(false);
    EXPECT_EQ(root().presentedViewController(), nullptr);
}

TEST_F(ViewControllerTest, TopmostFollowsPresentedThenNavigationTopThenSelectedTab)
{
    // Null in gives null out, and a controller that presents nothing is its own topmost.
    EXPECT_EQ(ViewController::topmostPresented(nullptr), nullptr);
    EXPECT_EQ(ViewController::topmostPresented(&root()).get(), &root());

    auto tabs = make<TabBarController>();
    auto firstTab = NavigationController::create(make<ViewController>());
    auto secondTab = make<ViewController>();
    tabs->setViewControllers({ firstTab, secondTab });
    root().presentViewController(tabs, false);
    auto pushed = make<ViewController>();
    firstTab->pushViewController(pushed, false);
    // The walk goes from the root to the presented tabs, to their first tab, selected without
    // being set, and on to the top of that tab's navigation stack.
    EXPECT_EQ(ViewController::topmostPresented(&root()), pushed);

    tabs->setSelectedIndex(1);
    EXPECT_EQ(ViewController::topmostPresented(&root()), secondTab);
    // With two tabs, index 7 is out of range and leaves the selection at 1.
    tabs->setSelectedIndex(7);
    EXPECT_EQ(tabs->selectedIndex(), 1);

    auto alert = make<ViewController>();
    // What is presented comes before the selected tab, so the alert now hides the second tab from
    // the search.
    secondTab->presentViewController(alert, false);
    EXPECT_EQ(ViewController::topmostPresented(&root()), alert);
}

TEST_F(ViewControllerTest, NavigationStackTellsTheScreensThatComeAndGo)
{
    Calls log;
    auto bottom = make<RecordingController>("bottom", log);
    auto middle = make<RecordingController>("middle", log);
    auto top = make<RecordingController>("top", log);
    auto navigation = NavigationController::create(bottom);

    // Off screen, the stack changes silently.
    navigation->pushViewController(middle, false);
    EXPECT_TRUE(log.empty());
    root().presentViewController(navigation, false);
    drain();
    // Only the top of the stack hears that it appears; bottom lies covered and stays silent.
    EXPECT_EQ(log, Calls({ "middle will appear", "middle did appear" }));
    log.clear();

    navigation->pushViewController(top, true);
    // Pushing a controller that is already on the stack does nothing: the count stays at 3 and the
    // log shows a single transition.
    navigation->pushViewController(top, true);
    EXPECT_EQ(navigation->viewControllers().size(), 3u);
    drain();
    EXPECT_EQ(log, Calls({ "middle will disappear", "top will appear", "middle did disappear", "top did appear" }));
    log.clear();

    // The popped controllers come back in stack order, lowest first, and lose their parent.
    auto popped = navigation->popToRootViewController(true);
    EXPECT_EQ(popped, (std::vector<RefPtr<ViewController>> { middle, top }));
    EXPECT_EQ(top->parentViewController(), nullptr);
    // The last controller cannot be popped; the call returns null and adds nothing to the log.
    EXPECT_EQ(navigation->popViewController(true), nullptr);
    EXPECT_EQ(navigation->topViewController(), bottom);
    drain();
    // Middle was popped too but was not on screen, so only top and bottom are told.
    EXPECT_EQ(log, Calls({ "top will disappear", "bottom will appear", "top did disappear", "bottom did appear" }));
}

namespace {

// Tells when it loads and releases its view.
class LoadingController final : public ViewController {
public:
    explicit LoadingController(Calls& log) : m_log(log) { }
    void viewDidLoad() override { m_log.push_back("loaded"); }
    // Records whether the view is still there during the callback. The test expects plain
    // "unloaded", so the view must be gone before the controller is told.
    void viewDidUnload() override { m_log.push_back(isViewLoaded() ? "unloaded with a view" : "unloaded"); }

private:
    // Held by reference, so the log has to outlive the controller.
    Calls& m_log;
};

} // namespace

TEST_F(ViewControllerTest, ReleasingALoadedViewIsToldAndTheNextViewLoadsAgain)
{
    Calls log;
    auto screen = make<LoadingController>(log);
    screen->setView(nullptr);
    EXPECT_TRUE(log.empty()) << "no view to release";
    RefPtr<View> first = screen->view();
    // A second request returns the view already loaded, which is why the log holds only one
    // "loaded" before the release.
    screen->view();
    screen->setView(nullptr);
    EXPECT_EQ(log, Calls({ "loaded", "unloaded" }));
    // The test keeps the released view alive to see that its link back to the controller was cut.
    EXPECT_FALSE(first->viewController());
    RefPtr<View> second = screen->view();
    // Since first is still held, its address cannot be reused, and comparing the pointers really
    // shows that a new view was made.
    EXPECT_NE(second, first);
    auto replacement = make<View>();
    screen->setView(replacement);
    EXPECT_EQ(log, Calls({ "loaded", "unloaded", "loaded" })) << "a view put in place of another is no release";
}
