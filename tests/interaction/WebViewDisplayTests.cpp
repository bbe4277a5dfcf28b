// Web View showing real pages (WebKitGTK on an X server in memory), served by a loopback server: the card
// with its back button, title and script, and the full-screen screen with its Done and Cancel.
#include "InteractionTestSupport.h"
#include "engine/KPTaskPrompt.h"
#include "net/URL.h"
#include "services/KPWebViewController.h"
#include "support/LoopbackHTTPServer.h"
#include "support/WebPageDisplay.h"
#include "tasks/interaction/KPTask_WebView.h"
#include "ui/Button.h"
#include "ui/NavigationController.h"
#include "utilities/KPURL.h"
#include "web/WebView.h"
#include <cstdlib>

using namespace Orvex;
using namespace OrvexTest;

namespace {

// One Xvfb for the whole process: GTK keeps its display connection until the process ends.
class WebViewPages : public FlowTest {
protected:
    static void SetUpTestSuite() { useProcessVirtualDisplay(); }

    void SetUp() override
    {
        ORVEX_REQUIRE_WEB_PAGES();
        server.server().Get("/one.html", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<html><head><title>One</title></head><body><p>one</p></body></html>", "text/html");
        });
        server.server().Get("/two.html", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<html><head><title>Two</title></head><body><p>two</p></body></html>", "text/html");
        });
        server.start();
    }

    RefPtr<KPTask_WebView> pageTask(bool fullScreen)
    {
        auto task = KPTask::newTask<KPTask_WebView>(1);
        task->setFullScreen(fullScreen);
        task->setDefaultValue(Value(server.base() + "/one.html"));
        task->setLocalOutVariable("page");
        task->setEvaluateJavaScriptString("document.body.setAttribute('data-ran', 'yes'); 'done'");
        return task;
    }
    // The web process may be slow to start on a busy machine.
    template<typename Condition> static bool waitFor(Condition condition)
    {
        return runLoopUntil(RunLoop::main(), condition, std::chrono::seconds(30));
    }
    static std::string evaluate(WebView& view, const char* script)
    {
        std::optional<std::string> answer;
        view.evaluateJavaScript(script, [&](const Value& result, const String& error) {
            answer = error.isNull() ? (result.isString() ? result.string().utf8() : std::string("<not text>")) : "error: " + error.utf8();
        });
        EXPECT_TRUE(waitFor([&] { return answer.has_value(); }));
        return answer.value_or("<no answer>");
    }
    RefPtr<KPWebViewController> shownScreen()
    {
        RefPtr<KPWebViewController> shown;
        waitFor([&] {
            for (const auto& screen : scripted().presentedControllers()) {
                auto* navigation = dynamic_cast<NavigationController*>(screen.get());
                auto* top = navigation ? dynamic_cast<KPWebViewController*>(navigation->topViewController().get()) : nullptr;
                if (top && navigation->presentingViewController())
                    shown = top;
            }
            return bool(shown);
        });
        return shown;
    }

    LoopbackHTTPServer server;
};

} // namespace

// The card shows the page under its own title, runs the script after the first load only, offers Back
// once there is a page to go back to, and gives the page the person ended on.
TEST_F(WebViewPages, TheCardFollowsThePagesAndGivesTheLastOne)
{
    scripted();
    auto task = pageTask(false);
    task->setEvaluateJavaScriptOnce(true);
    scripted();
    auto run = startWithVariables(FlowTest::makeAction({ task }), {});
    RefPtr<KPTaskPrompt> card = readyCard(scripted());
    ASSERT_TRUE(card);
    RefPtr<WebView> page = task->webView();
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitFor([&] { return card->title() == String("One"); }));
    EXPECT_EQ(evaluate(*page, "document.body.getAttribute('data-ran') || 'no'"), "yes");
    ASSERT_TRUE(card->btnLeft());
    EXPECT_FALSE(card->btnLeft()->isHidden());
    EXPECT_FALSE(card->btnLeft()->isEnabled());

    evaluate(*page, "location.href = '/two.html'; 'going'");
    ASSERT_TRUE(waitFor([&] { return card->title() == String("Two"); }));
    EXPECT_EQ(evaluate(*page, "document.body.getAttribute('data-ran') || 'no'"), "no");
    EXPECT_TRUE(waitFor([&] { return card->btnLeft()->isEnabled(); }));

    answerCard(*card, {});
    ASSERT_TRUE(run->finish());
    EXPECT_EQ(int64_t(run->result().outcome.result), 0);
    Value written = run->result().variable("page");
    ASSERT_TRUE(written.as<URL>());
    EXPECT_EQ(written.as<URL>()->absoluteString(), server.base() + "/two.html");
}

// Full screen: Done gives the page as a link named by its title, Cancel gives 2 and nothing.
TEST_F(WebViewPages, TheFullScreenScreenGivesThePageOnDoneAndNothingOnCancel)
{
    scripted();
    for (bool done : { true, false }) {
        SCOPED_TRACE(done);
        auto task = pageTask(true);
        auto run = startWithVariables(FlowTest::makeAction({ task }), {});
        RefPtr<KPWebViewController> screen = shownScreen();
        ASSERT_TRUE(screen);
        ASSERT_TRUE(waitFor([&] { return screen->title() == String("One"); }));
        EXPECT_EQ(evaluate(screen->webView(), "document.body.getAttribute('data-ran') || 'no'"), "yes");
        if (done)
            screen->done();
        else
            screen->cancel();
        ASSERT_TRUE(run->finish());
        EXPECT_EQ(int64_t(run->result().outcome.result), done ? 0 : 2);
        Value written = run->result().variable("page");
        if (!done) {
            EXPECT_FALSE(written);
            continue;
        }
        auto* link = written.as<KPURL>();
        ASSERT_TRUE(link);
        EXPECT_EQ(link->name(), String("One"));
        EXPECT_EQ(link->absoluteString(), server.base() + "/one.html");
    }
}
