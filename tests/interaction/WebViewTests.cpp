#include "InteractionTestSupport.h"
#include "engine/KPRuntimeActionContext.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "tasks/interaction/KPTask_WebView.h"
#include "ui/AlertController.h"

using namespace Orvex;
using namespace OrvexTest;

namespace {

class WebViewTask : public FlowTest { };

} // namespace

// One rule for every mode: the task's own text is expanded once, outside text is read as it stands, then
// a text with a scheme is a link and anything else HTML.
TEST_F(WebViewTask, ThePageIsALinkOrHTMLTheSameWayInEveryMode)
{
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
        if (c.input)
            context->setValueForVariable("$current", c.input);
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
    scripted().tapActionWithTitle("OK");
    auto run = runWithVariables(FlowTest::makeAction({ task }), { { "$current", Value("ftp://files.example/a") } });
    EXPECT_EQ(int64_t(run->outcome.result), 1);
    ASSERT_TRUE(scripted().lastAlert());
    EXPECT_EQ(scripted().lastAlert()->title(), String("Error"));
    EXPECT_FALSE(run->variable("page"));
    EXPECT_TRUE(task->isVoidTaskFunction());
}
