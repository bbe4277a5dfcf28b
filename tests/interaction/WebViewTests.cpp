/*
 * Checks how a web view task decides what to show and how it hands a link to the browser. The
 * first test asks the task for its page directly, without running it, and compares the link or
 * HTML it chose. The others run the task in browser mode: one gives a link that is not a web link
 * and expects an alert and a failure, the other installs a host that records the links it is asked
 * to open and accepts or refuses them.
 */
#include "InteractionTestSupport.h"
#include "engine/KPRuntimeActionContext.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "tasks/interaction/KPTask_WebView.h"
#include "services/KPOrvexSupport.h"
#include "ui/AlertController.h"

using namespace Orvex;
using namespace OrvexTest;

namespace {

class WebViewTask : public FlowTest { };

// A host whose opener takes the links it is given, or refuses them.
class BrowserHost final : public KPOrvexSupport {
public:
    // The link is recorded before the answer is given, so a refused link can be checked as well as
    // an opened one.
    bool openURL(const URL* url) override
    {
        opened.push_back(url ? url->absoluteString() : String());
        return opens;
    }
    std::vector<String> opened;
    bool opens { true };
};

} // namespace

// One rule for every mode: the task's own text is expanded once, outside text is read as it stands, then
// a text with a scheme is a link and anything else HTML.
TEST_F(WebViewTask, ThePageIsALinkOrHTMLTheSameWayInEveryMode)
{
    // Each row sets either link or html and leaves the other null, which selects the checks made
    // below. A null own text leaves the task's default value unset.
    struct Case {
        const char* name;
        Value input;
        const char* own;
        const char* link;
        const char* html;
    };
    const Case cases[] = {
        { "own text with a macro becomes the expanded link", Value(), "https://$(host)/a", "https://example.org/a", nullptr },
        { "own text without a scheme is expanded HTML", Value(), "<p>$(host)</p>", nullptr, "<p>example.org</p>" },
        { "outside text is never expanded", Value("<p>$(secret)</p>"), "ignored", nullptr, "<p>$(secret)</p>" },
        { "an outside link stays as written", Value("https://x.example/$(secret)"), nullptr, "https://x.example/$(secret)", nullptr },
        { "a list gives its first link", Value(Array::create({ Value(URL::create("https://first.example/")) })), nullptr,
            "https://first.example/", nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto task = KPTask::newTask<KPTask_WebView>(1);
        if (c.own)
            task->setDefaultValue(Value(c.own));
        auto context = KPRuntimeActionContext::initWithAction(FlowTest::makeAction({ task }));
        context->setValueForVariable("host", Value("example.org"));
        context->setValueForVariable("secret", Value("hidden"));
        // With no input the variable stays unset, and the task falls back on its own text; a given
        // input wins even where own text is present, as the row with "ignored" shows.
        if (c.input)
            context->setValueForVariable("$current", c.input);
        // Both modes ask the same task and context, so the first call must not leave anything
        // behind that changes the second answer.
        for (bool fullScreen : { true, false }) {
            task->setFullScreen(fullScreen);
            auto page = task->pageForRun(*context);
            if (c.link) {
                ASSERT_TRUE(page.link);
                EXPECT_EQ(page.link->absoluteString(), String(c.link));
                EXPECT_TRUE(page.html.isEmpty());
            } else {
                EXPECT_FALSE(page.link);
                EXPECT_EQ(page.html, String(c.html));
            }
        }
    }
}

TEST_F(WebViewTask, TheBrowserTakesWebLinksOnly)
{
    auto task = KPTask::newTask<KPTask_WebView>(1);
    task->setSafariView(true);
    task->setFullScreen(false);
    task->setLocalOutVariable("page");
    // The answer to the alert is scripted beforehand because the next call comes back only with a
    // finished run.
    scripted().tapActionWithTitle("OK");
    auto run = runWithVariables(FlowTest::makeAction({ task }), { { "$current", Value("ftp://files.example/a") } });
    EXPECT_EQ(int64_t(run->outcome.result), 1);
    ASSERT_TRUE(scripted().lastAlert());
    EXPECT_EQ(scripted().lastAlert()->title(), String("Error"));
    EXPECT_FALSE(run->variable("page"));
    EXPECT_TRUE(task->isVoidTaskFunction());
}

// The browser stands in for the web sheet: the page is handed to it and the run goes on with 0, the
// output untouched, also where nothing can be shown; a browser that cannot open it fails the task.
TEST_F(WebViewTask, TheBrowserOpensTheLinkAndTheRunGoesOn)
{
    auto host = make<BrowserHost>();
    KPOrvexSupport::setOrvexSupport(host);
    // The host is set for the whole process. A destructor puts it back even when a failed ASSERT
    // leaves the test early.
    struct Restore {
        ~Restore() { KPOrvexSupport::setOrvexSupport(nullptr); }
    } restore;
    for (bool opens : { true, false }) {
        SCOPED_TRACE(opens ? "opened" : "refused");
        host->opens = opens;
        host->opened.clear();
        auto task = KPTask::newTask<KPTask_WebView>(1);
        task->setSafariView(true);
        task->setLocalOutVariable("page");
        // Lets the action go on after a failure, so the second task runs in both rounds and two
        // ended tasks are recorded even when the browser refuses.
        task->setStopActionOnFail(false);
        FlowTrace after;
        auto run = runWithVariables(FlowTest::makeAction({ task, after.mark("after") }),
            { { "$current", Value("https://example.org/a") }, { "page", Value("before") } });
        ASSERT_EQ(run->recorder.ended.size(), 2u);
        EXPECT_EQ(run->recorder.ended[0].second, opens ? 0 : 1);
        EXPECT_EQ(*after, std::vector<String> { "after" });
        EXPECT_EQ(host->opened, std::vector<String> { "https://example.org/a" });
        EXPECT_EQ(run->variable("page"), Value("before"));
        if (!opens)
            EXPECT_EQ(run->context->failMessage(), String("No browser could open https://example.org/a"));
    }
}
