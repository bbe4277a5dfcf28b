/*
 * Drives the web page screen with a real web view and pages written to the test's own folder. The
 * fixture presents a screen with a counter placed between the web view and the screen, so that
 * tests can wait for a number of loads and then ask the page itself through JavaScript. Further
 * tests cover history, the delegate's answers, pushed help pages, access to local files and dark
 * mode. The last test needs no engine and runs the test program again to see how its absence is
 * reported.
 */
#include "ScreensTestSupport.h"
#include "fs/Paths.h"
#include "loop/RunLoop.h"
#include "net/URL.h"
#include "services/KPWebViewController.h"
#include "services/KPWebViewControllerDelegate.h"
#include "support/WebPageDisplay.h"
#include "ui/AlertController.h"
#include "ui/Appearance.h"
#include "ui/Button.h"
#include "ui/NavigationController.h"
#include "ui/ScreenDriver.h"
#include "ui/Window.h"
#include "utilities/UIWebViewExtended.h"
#include "web/WebView.h"
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace Orvex;
using namespace ScreensTest;

namespace {

// Keeps the answers in a list, so that a second report would show up as an extra element and not
// overwrite the first.
class RecordingWebDelegate final : public KPWebViewControllerDelegate {
public:
    void webViewControllerFinished(KPWebViewController&, bool finished) override { answers.push_back(finished); }
    std::vector<bool> answers;
};

// Counts the pages the screen finished loading, while passing every event on to it.
class LoadCounter final : public WebViewNavigationDelegate {
public:
    // Takes the screen's place as the web view's navigation delegate. It has to be made before the
    // screen is presented, or the first load could pass uncounted.
    explicit LoadCounter(KPWebViewController& screen) : m_screen(screen) { screen.webView().setNavigationDelegate(this); }
    // Gives the role back to the screen. The screen must still be alive here, since it is reached
    // through a plain reference.
    ~LoadCounter() override { m_screen.webView().setNavigationDelegate(&m_screen); }
    void didStartNavigation(WebView& view) override { m_screen.didStartNavigation(view); }
    bool decidePolicyForNavigation(WebView& view, const String& url) override
    {
        // The decision stays with the screen, so counting does not change which pages may open.
        return m_screen.decidePolicyForNavigation(view, url);
    }
    void didFinishNavigation(WebView& view) override
    {
        ++finished;
        m_screen.didFinishNavigation(view);
    }
    void didFailNavigation(WebView& view, const WebViewError& error) override
    {
        ++failed;
        m_screen.didFailNavigation(view, error);
    }
    void didChangeTitle(WebView& view) override
    {
        // The title is copied at the time of each event, which keeps the sequence of titles and
        // not just the latest.
        titles.push_back(view.title().utf8());
        m_screen.didChangeTitle(view);
    }

    int finished { 0 };
    int failed { 0 };
    std::vector<std::string> titles;

private:
    KPWebViewController& m_screen;
};

// One Xvfb for the whole process: GTK keeps its display connection until the process ends.
class WebScreen : public ScreenTest {
protected:
    static void SetUpTestSuite() { OrvexTest::useProcessVirtualDisplay(); }

    void SetUp() override
    {
        ScreenTest::SetUp();
        ORVEX_REQUIRE_WEB_PAGES();
        // The data root is new for each test, so the pages are written again every time.
        pages = dataRoot() / "pages";
        writeText(pages / "one.html", "<html><head><title>One</title></head><body><p id=p>one</p></body></html>");
        writeText(pages / "two.html", "<html><head><title>Two</title></head><body><p id=p>two</p></body></html>");
        writeText(pages / "three.html", "<html><head><title>Three</title></head><body>three</body></html>");
        // Lies beside the pages as the target of the page that tries to read another local file.
        writeText(pages / "secret.txt", "secret");
    }

    // Turns a page's file name into the absolute file URL that the screen expects.
    std::string page(const char* name) const { return URL::fileURLWithPath(String((pages / name).string()))->absoluteString().utf8(); }

    // Presents the screen in a navigation controller and waits for its first page.
    RefPtr<KPWebViewController> present(const std::function<void(KPWebViewController&)>& configure)
    {
        auto screen = KPWebViewController::newInstance();
        // The caller's settings are applied before the screen is presented, so they are in place
        // for the first load.
        configure(*screen);
        counter = std::make_unique<LoadCounter>(*screen);
        EXPECT_TRUE(root().presentViewController(NavigationController::create(screen), false));
        // A failed load ends this wait too, so a test that needs the page's content still has to
        // check for it.
        EXPECT_TRUE(waitForLoads(1));
        return screen;
    }
    // The web process may be slow to start on a busy machine.
    template<typename Condition> static bool waitFor(Condition condition)
    {
        return RunLoop::main().runUntil(condition, std::chrono::seconds(30));
    }
    // The count is a total since the counter was made, not since the last call: after the first
    // page, a second one is awaited with 2. Failures count as well, so a broken page ends the wait
    // at once and not after thirty seconds.
    bool waitForLoads(int count)
    {
        return OrvexTest::runLoopUntil(RunLoop::main(), [&] { return counter->finished + counter->failed >= count; }, std::chrono::seconds(30));
    }
    // The script's answer as text, after every script queued before it.
    std::string evaluate(KPWebViewController& screen, const char* script)
    {
        // Empty until the callback has run, which tells a missing answer from an empty text.
        std::optional<std::string> answer;
        screen.webView().evaluateJavaScript(script, [&](const Value& result, const String& error) {
            // Scripts should end in a text: a number or null gives "<not text>", and a script that
            // fails gives its message after "error: ".
            answer = error.isNull() ? (result.isString() ? result.string().utf8() : std::string("<not text>"))
                                    : "error: " + error.utf8();
        });
        EXPECT_TRUE(OrvexTest::runLoopUntil(RunLoop::main(), [&] { return answer.has_value(); }, std::chrono::seconds(30)));
        return answer.value_or("<no answer>");
    }

    std::filesystem::path pages;
    std::unique_ptr<LoadCounter> counter;
};

} // namespace

TEST_F(WebScreen, ScriptRunsAfterEveryLoadOrOnlyTheFirst)
{
    // Both settings go through the same steps, so the only difference in the outcome is what
    // happens on the second page.
    for (bool once : { false, true }) {
        auto screen = present([&](KPWebViewController& made) {
            made.setUrl(String(page("one.html")));
            // The mark is put on the page's own body. The next page has a new body without it, so
            // finding the mark there proves that the script ran again.
            made.setEvaluateJavaScriptString("document.body.setAttribute('data-ran', 'yes');");
            made.setEvaluateJavaScriptOnce(once);
        });
        // The title is awaited separately, because a finished load does not mean that the screen
        // has taken it over already.
        EXPECT_TRUE(waitFor([&] { return screen->title() == "One"; }));
        EXPECT_EQ(evaluate(*screen, "document.body.getAttribute('data-ran') || 'no'"), "yes");

        // A new link while the screen is visible loads at once.
        screen->setUrl(String(page("two.html")));
        ASSERT_TRUE(waitForLoads(2));
        EXPECT_TRUE(waitFor([&] { return screen->title() == "Two"; }));
        // With once false the second page is marked and answers "yes"; with once true it has no
        // mark and the script's fallback gives "no".
        EXPECT_EQ(evaluate(*screen, "document.body.getAttribute('data-ran') || 'no'"), once ? "no" : "yes") << once;
        // Released before the screen is closed, because the counter's destructor still needs the
        // screen's web view.
        counter.reset();
        screen->cancel();
        drain();
    }
}

TEST_F(WebScreen, APageThatRenamesItselfRetitlesTheScreen)
{
    auto screen = present([&](KPWebViewController& made) { made.setUrl(String(page("one.html"))); });
    ASSERT_TRUE(waitFor([&] { return screen->title() == "One"; }));
    // Long after the load finished, a script of the page changes its title.
    evaluate(*screen, "setTimeout(function () { document.title = 'Renamed'; }, 50); 'queued'");
    // The timer fires 50 ms after the script has answered, so the new title cannot have been there
    // when the call returned.
    EXPECT_TRUE(waitFor([&] { return screen->title() == "Renamed"; }));
    EXPECT_EQ(counter->titles.back(), "Renamed");
    // Still the one load from the start, so the title must have come through the title event.
    EXPECT_EQ(counter->finished, 1) << "no load told it";

    // The title is delivered through a callback, so the optional shows when it has arrived.
    std::optional<String> title;
    UIWebViewExtended::documentTitle(screen->webView(), [&](const String& text) { title = text; });
    ASSERT_TRUE(waitFor([&] { return title.has_value(); }));
    EXPECT_EQ(*title, String("Renamed"));
    counter.reset();
    screen->cancel();
    drain();
}

TEST_F(WebScreen, BackForwardAndHomeFollowTheHistory)
{
    auto screen = present([&](KPWebViewController& made) { made.setUrl(String(page("one.html"))); });
    // The references stay bound to the same buttons for the whole test, so later checks see their
    // state change. The casts are unchecked and rely on the identifiers belonging to buttons.
    auto& back = static_cast<Button&>(*ScreenDriver(presenter->window()).findByIdentifier("back"));
    auto& home = static_cast<Button&>(*ScreenDriver(presenter->window()).findByIdentifier("home"));
    // After the first page there is nothing to go back to, and it is itself the home page.
    EXPECT_FALSE(back.isEnabled());
    EXPECT_FALSE(home.isEnabled());
    // Each load is awaited before the next link is set; otherwise a page might be replaced before
    // it enters the history, which should read one, two, three.
    screen->setUrl(String(page("two.html")));
    ASSERT_TRUE(waitForLoads(2));
    screen->setUrl(String(page("three.html")));
    ASSERT_TRUE(waitForLoads(3));
    EXPECT_TRUE(back.isEnabled());
    EXPECT_TRUE(home.isEnabled());

    screen->doHome();
    ASSERT_TRUE(waitForLoads(4));
    EXPECT_EQ(screen->url(), String(page("one.html")));
    // The button may be updated a little after the load is counted, so its state is awaited.
    ASSERT_TRUE(OrvexTest::runLoopUntil(RunLoop::main(), [&] { return !back.isEnabled(); }, std::chrono::seconds(5)));
    // Pages ahead show that Home moved back through the history and did not load the first page as
    // a new entry.
    EXPECT_TRUE(screen->webView().canGoForward());

    // Forward from the first page gives "Two", so Home went back two steps at once. Back then
    // returns to "One".
    screen->doForward();
    ASSERT_TRUE(waitForLoads(5));
    EXPECT_TRUE(waitFor([&] { return screen->title() == "Two"; }));
    screen->doBack();
    ASSERT_TRUE(waitForLoads(6));
    EXPECT_TRUE(waitFor([&] { return screen->title() == "One"; }));
}

TEST_F(WebScreen, DoneAndCancelTellTheDelegateAfterTheScreenIsGone)
{
    for (bool finished : { true, false }) {
        // Made anew for each round, so the answers of the first round cannot satisfy the wait of
        // the second.
        RecordingWebDelegate delegate;
        auto screen = KPWebViewController::showWithHtmlString(
            "<html><head><title>Note</title></head><body>note</body></html>", nullptr, nullptr, true, &delegate, "Note");
        ASSERT_TRUE(screen);
        // Visibility is awaited along with the title, since the buttons are tapped right
        // afterwards.
        ASSERT_TRUE(waitFor([&] { return screen->title() == "Note" && screen->isVisible(); }));
        presenter->window()->update();
        ScreenDriver driver(presenter->window());
        ASSERT_TRUE(driver.findByIdentifier("cancel"));
        EXPECT_FALSE(driver.findByIdentifier("navigationBack")) << "a presented page keeps Cancel and Done";
        ASSERT_TRUE(driver.tapIdentifier(finished ? "done" : "cancel"));
        ASSERT_TRUE(waitFor([&] { return !delegate.answers.empty(); }));
        // The comparison covers the whole list: exactly one answer, true for Done and false for
        // Cancel.
        EXPECT_EQ(delegate.answers, std::vector<bool> { finished });
        // Checked as soon as the answer is in, without draining the loop, because the delegate
        // must be told only after the screen has gone.
        EXPECT_FALSE(root().presentedViewController());
    }
}

TEST_F(WebScreen, APushedHelpPageShowsTheWayBackAndTheGivenItem)
{
    auto stack = NavigationController::create(make<ViewController>());
    ASSERT_TRUE(root().presentViewController(stack, false));
    drain();
    // A name without a page gives null and shows nothing.
    EXPECT_FALSE(KPWebViewController::showWithLocalFile("missing", {}, stack->topViewController(), false, nullptr));
    // The page exists, as the next call shows, but a name that climbs out of the folder is refused
    // even when it leads back in.
    EXPECT_FALSE(KPWebViewController::showWithLocalFile("../Help/introduction", {}, stack->topViewController(), false, nullptr));

    auto screen = KPWebViewController::showWithLocalFile("introduction", "siri-shortcuts", stack->topViewController(), false, nullptr);
    ASSERT_TRUE(screen);
    auto item = make<Button>();
    item->setTitle("Close");
    item->setAccessibilityIdentifier("closeItem");
    screen->setRightBarButtonItem(item);
    ASSERT_TRUE(waitFor([&] { return screen->title() == "Orvex Help"; }));
    // The name gets its .html ending and the second argument becomes the fragment after the hash
    // sign.
    EXPECT_TRUE(screen->url().endsWith("/Help/introduction.html#siri-shortcuts"));
    presenter->window()->update();
    ScreenDriver driver(presenter->window());
    EXPECT_TRUE(driver.findByIdentifier("navigationBack"));
    EXPECT_TRUE(driver.findByIdentifier("closeItem"));
    EXPECT_FALSE(driver.findByIdentifier("done"));
    EXPECT_FALSE(driver.findByIdentifier("cancel"));
}

TEST_F(WebScreen, OnlyHelpPagesMayReadOtherLocalFiles)
{
    // The page asks for a file beside it; WebKit answers only pages allowed to read local files.
    const char* reader = "<html><head><title>Reader</title></head><body><script>"
                         "var r = new XMLHttpRequest(); var got = 'refused';"
                         "try { r.open('GET', 'secret.txt', false); r.send(); got = r.responseText || 'refused'; } catch (e) {}"
                         "document.title = got;</script></body></html>";
    // The page's script reports through its title: the file's text if the read worked, or
    // "refused" if it threw or came back empty. The file does exist, so "refused" cannot come from
    // a missing target.
    writeText(pages / "reader.html", reader);
    auto screen = present([&](KPWebViewController& made) { made.setUrl(String(page("reader.html"))); });
    EXPECT_FALSE(screen->webView().allowFileAccessFromFileURLs());
    EXPECT_EQ(evaluate(*screen, "document.title"), "refused");
    counter.reset();
    screen->cancel();
    drain();

    // Only the address is set here, so the permission has to follow from the page being a help
    // page.
    auto help = present([&](KPWebViewController& made) {
        made.setUrl(URL::fileURLWithPath(KPWebViewController::helpPagePath("introduction"))->absoluteString());
    });
    EXPECT_TRUE(help->webView().allowFileAccessFromFileURLs());
}

TEST_F(WebScreen, DarkModeDrawsLocalPagesWhiteOnBlackOnly)
{
    // Set before the screen is made, so the first page is already drawn in the dark style. The
    // fixture's TearDown puts Light back.
    Appearance::setCurrentInterfaceStyle(InterfaceStyle::Dark);
    auto local = present([&](KPWebViewController& made) { made.setUrl(String(page("one.html"))); });
    // The page has no style of its own, so both colours must have come from the screen.
    EXPECT_EQ(evaluate(*local, "getComputedStyle(document.body).backgroundColor"), "rgb(0, 0, 0)");
    EXPECT_EQ(evaluate(*local, "getComputedStyle(document.body).color"), "rgb(255, 255, 255)");
    counter.reset();
    local->cancel();
    drain();

    auto web = present([&](KPWebViewController& made) {
        // The text is given directly, but its base address is on the web, so the page does not
        // count as a local file.
        made.setHtmlString("<html><body>web</body></html>");
        made.setBaseURL(URL::create("https://example.invalid/"));
    });
    EXPECT_FALSE(web->showingLocalFile());
    // Fully transparent is what a body has by default, which shows that no dark background was
    // added.
    EXPECT_EQ(evaluate(*web, "getComputedStyle(document.body).backgroundColor"), "rgba(0, 0, 0, 0)");
}

TEST_F(WebScreen, AFailingScriptShowsItsError)
{
    auto screen = present([&](KPWebViewController& made) {
        made.setUrl(String(page("one.html")));
        made.setEvaluateJavaScriptString("no.such.thing();");
    });
    // The script runs after the load that `present` waits for, so the alert may come later.
    ASSERT_TRUE(waitFor([&] { return presenter->lastAlert() != nullptr; }));
    EXPECT_EQ(presenter->lastAlert()->title(), "JavaScript Error");
    EXPECT_FALSE(presenter->lastAlert()->message().isEmpty());
    EXPECT_TRUE(waitFor([&] { return screen->title() == "One"; })) << "the page stays";
}

TEST(WebViewWithoutEngine, SaysPagesCannotBeShown)
{
    // The engine starts once per process, so each case runs in a fresh one.
    struct Case {
        const char* name;
        const char* environment;
        const char* reason;
    };
    // The middle column is handed to the env command: -u removes a variable and NAME=value sets
    // one. The second case names a display so that the missing module becomes the reason, not the
    // missing display.
    const Case cases[] = {
        { "no display", "-u DISPLAY -u WAYLAND_DISPLAY", "There is no display to show web pages on." },
        { "no web module", "DISPLAY=:99 ORVEX_MODULES=/nonexistent", "Web pages need the module liborvex-web.so, which is not installed." },
    };
    // This variable tells the two roles of the test apart. Without it the test starts itself once
    // for each case; with it the process is such a child and checks the named case.
    const char* running = std::getenv("ORVEX_TEST_WEB_CASE");
    if (!running) {
        for (const auto& testCase : cases) {
            SCOPED_TRACE(testCase.name);
            // The link is resolved here, because /proc/self/exe would mean another program inside
            // the shell. The case name is quoted for its space, the filter keeps the child to this
            // one test, and the final echo puts the exit status into the captured text.
            std::string command = std::string("env ") + testCase.environment + " ORVEX_TEST_WEB_CASE='" + testCase.name
                + "' " + std::filesystem::read_symlink("/proc/self/exe").string()
                + " --gtest_filter=WebViewWithoutEngine.SaysPagesCannotBeShown 2>&1; echo exit=$?";
            std::string output = OrvexTest::commandOutput(command);
            // Both checks are needed: this line shows that the test really ran, and the exit
            // status shows that the child also ended normally afterwards.
            EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
            EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
        }
        // The parent stops here and leaves the engine checks to its children.
        return;
    }
    // The result is used without a check for the end, so the variable must hold one of the names
    // above, as the parent's command ensures.
    const Case& testCase = *std::ranges::find_if(cases, [&](const Case& known) { return std::string(known.name) == running; });
    String reason;
    EXPECT_FALSE(WebView::canShowPages(&reason));
    EXPECT_EQ(reason, testCase.reason);
    // Nothing of the web engine was loaded into the process.
    EXPECT_EQ(OrvexTest::readFile("/proc/self/maps").find("webkit"), std::string::npos);
    // This test has no fixture, so it installs a presenter itself and has to clear it at the end.
    auto presenter = ScriptedPresenter::create();
    Presenter::setCurrent(presenter);
    // The screen is refused before anything is presented, so the caller gets null and the
    // presenter stays empty.
    EXPECT_FALSE(KPWebViewController::showWithURL("https://example.invalid/", presenter->rootViewController(), true, nullptr, "Page"));
    EXPECT_TRUE(presenter->presentedControllers().empty());

    auto view = make<WebView>();
    WebViewError failure;
    // Copies the error out, so that it can be compared after the callback has returned.
    struct Failures final : WebViewNavigationDelegate {
        WebViewError* out;
        void didFailNavigation(WebView&, const WebViewError& error) override { *out = error; }
    } failures;
    failures.out = &failure;
    view->setNavigationDelegate(&failures);
    view->loadRequest(*URL::create("https://example.invalid/"));
    // The failure comes through the run loop, so the description is awaited; a null one means that
    // nothing has been reported yet.
    OrvexTest::runLoopUntil(RunLoop::main(), [&] { return !failure.localizedDescription.isNull(); }, std::chrono::seconds(5));
    EXPECT_EQ(failure.localizedDescription, reason);
    Presenter::setCurrent(nullptr);
}
