/*
 * Shows a link or HTML text in one of three places: the desktop's browser, a card in the task
 * prompt, or a full screen. pageForRun decides what to show and perform picks the place. The card
 * and the screen hold the run until they are closed, while the browser does not. Results come back
 * through callbacks: fromForm stores the card's address, and webViewControllerFinished stores the
 * screen's page and releases the run. The navigation callbacks keep the card's back button and
 * title current and run the task's JavaScript.
 */
#include "tasks/interaction/KPTask_WebView.h"

#include "engine/KPActionContext.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTaskPrompt.h"
#include "image/Image.h"
#include "loop/RunLoop.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "net/URL.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "services/KPBundleImage.h"
#include "services/KPOrvexSupport.h"
#include "services/KPWebViewController.h"
#include "tasks/interaction/KPInteractionSupport.h"
#include "ui/AlertController.h"
#include "ui/Button.h"
#include "ui/Presenter.h"
#include "ui/ViewController.h"
#include "utilities/KPURL.h"
#include "utilities/NSURLExtended.h"
#include "utilities/UIAlertControllerExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_WebView,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Web View", .taskFunctionName = "webView" });
    using Row = KPPropertyRecipe;
    table.field<&KPTask_WebView::m_fullScreen>("fullScreen");
    table.field<&KPTask_WebView::m_safariView>("safariView");
    table.field<&KPTask_WebView::m_evaluateJavaScriptString>("evaluateJavaScriptString").expanded();
    table.field<&KPTask_WebView::m_evaluateJavaScriptOnce>("evaluateJavaScriptOnce");
    table.redescribe(Row("defaultValue", "URL or HTML", KPEditors::note("URL or HTML text", 2)).ofClass("NSString"));
    table.hide({ "alwaysPrompt", "mandatory" });
    table.group();
    table.describe(Row("safariView", "Safari View", KPEditors::boolean()).ofClass("NSNumber"));
    table.describe(Row("fullScreen", "Full-screen View", KPEditors::boolean()).ofClass("NSNumber"));
    table.group("Evaluate JavaScript", "Note: JavaScript evaluation is not available for Safari View");
    table.describe(Row("evaluateJavaScriptString", "JavaScript", KPEditors::note("text", 2)));
    table.describe(Row("evaluateJavaScriptOnce", "Evaluate Once", KPEditors::boolean()).ofClass("NSNumber"));
    b.conforms(KPTaskPromptDelegate::protocolName))

KPTask_WebView::KPTask_WebView() = default;
KPTask_WebView::~KPTask_WebView() = default;

void KPTask_WebView::initializeNewTask(int64_t tasksType)
{
    KPTask::initializeNewTask(tasksType);
    // These are on for newly created tasks only, set after the base class has done its own part.
    m_fullScreen = true;
    m_evaluateJavaScriptOnce = true;
}

RefPtr<KPVariableClass> KPTask_WebView::primaryVariableType() const
{
    // Safari View gives nothing back, so there is no result type to offer; descriptionMarkup
    // leaves out the assignment for the same reason.
    return m_safariView ? nullptr : KPVariableClass::variableClass(&URL::staticClass());
}

String KPTask_WebView::descriptionMarkup() const
{
    String fallback = defaultValue().isString() ? defaultValue().string() : String();
    String page = fallback.isEmpty() ? taggedVariable(Value(inVariableTitle())) : taggedVariable(inVariableTitle(), Value(fallback));
    String markup = format("View %@ web content", { page });
    if (m_safariView)
        return markup;
    return format("%@ and assign result to %@", { markup, taggedVariable(Value(outVariableTitle())) });
}

// Gives a page with either a link or HTML, never both. The input comes first, and the task's own
// text is used only if the input has no value. Both fields stay empty if there is nothing to show,
// which perform checks for.
KPTask_WebView::Page KPTask_WebView::pageForRun(KPActionContext& context)
{
    Value input = context.valueForVariable(inVariable());
    String text;
    if (!input) {
        String own = defaultValue().isString() ? defaultValue().string() : defaultValue().description();
        // Only the task's own text is expanded as a template; a string from the input is used as
        // it stands.
        text = own.isNull() ? String() : context.expandMacro(own, true);
    } else if (input.isString()) {
        text = input.string();
    } else {
        // A value that is not a string can only become a link. If no URL comes of it, the page is
        // empty.
        return { NSURLExtended::urlForValue(input), String() };
    }
    Page page;
    if (text.isNull())
        return page;
    RefPtr<URL> link = URL::create(text.trimmed());
    // The scheme decides: text that parses as a URL but has none, such as a single word, is
    // treated as HTML. The HTML keeps its original spacing, since trimming applies to the link
    // attempt alone.
    if (link && !link->scheme().isEmpty())
        page.link = link;
    else
        page.html = text;
    return page;
}

KPTaskResult KPTask_WebView::perform(const RefPtr<KPActionContext>& context, const Value& parent)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    // Success is set in advance because the card and the screen return the run's own result, which
    // a callback may change while they are open.
    run->setTaskResult(KPTaskResult::Success);
    m_evaluatedJavaScript = false;
    Page page = pageForRun(*run);
    if (!page.link && page.html.isEmpty()) {
        showMessageWithTitleAndWait(String(), "Nothing to show: the input is neither a link nor HTML");
        return KPTaskResult::Failed;
    }
    // The browser is a program of its own: handing it the page waits for nobody.
    if (m_safariView && page.html.isEmpty())
        return openInBrowser(*run, page);
    if (!KPInteractionSupport::canAsk(*this)) {
        Log::write("Web View '%@': nothing can show the page here", { displayTitle() });
        return KPTaskResult::Failed;
    }
    // The card needs both options off. HTML with Safari View on is thus shown full screen even if
    // Full-screen View is off.
    if (!m_fullScreen && !m_safariView)
        return showInCard(*run, page, parent);
    return showFullScreen(*run, page, parent);
}

KPTaskResult KPTask_WebView::showInCard(KPRuntimeActionContext& run, const Page& page, const Value& parent)
{
    String reason;
    // Asked before a web view is made, so that the reason can be logged and no empty card appears.
    if (!WebView::canShowPages(&reason)) {
        Log::write("Web View '%@': %@", { displayTitle(), reason });
        return KPTaskResult::Failed;
    }
    RefPtr<View> content;
    RunLoop::performOnMainAndWait([&] {
        m_webView = make<WebView>();
        m_webView->setAccessibilityIdentifier("webView");
        // The delegate is set before loading starts, so the first page's navigation callbacks
        // reach the task.
        m_webView->setNavigationDelegate(this);
        m_webView->setFrame(Rect { { 0, 0 }, { 320, 400 } });
        if (!page.html.isEmpty())
            m_webView->loadHTMLString(page.html, nullptr);
        else
            m_webView->loadRequest(*page.link);
        content = m_webView;
    });
    RefPtr<ViewController> over(parent.as<ViewController>());
    auto outcome = KPTaskPrompt::showAndWait(this, RefPtr<KPRuntimeActionContext>(&run), content, this, over);
    RunLoop::performOnMainAndWait([&] {
        // content still holds the view until this method returns, so the delegate is cleared
        // explicitly instead of relying on the view's end.
        if (m_webView)
            m_webView->setNavigationDelegate(nullptr);
        m_webView = nullptr;
        m_taskPrompt = nullptr;
    });
    if (outcome == Presenter::Outcome::CannotPresent)
        return KPTaskResult::Failed;
    return run.taskResult();
}

KPTaskResult KPTask_WebView::showFullScreen(KPRuntimeActionContext& run, const Page& page, const Value& parent)
{
    // The block below copies its captures, page included, and this reference keeps the task alive
    // as long as the block exists.
    RefPtr<KPTask_WebView> self(this);
    RefPtr<ViewController> over(parent.as<ViewController>());
    String title = displayTitle();
    // The script is expanded here, while the run is at hand, and only for a link; with HTML text
    // it stays empty and the screen gets none.
    String script = page.html.isEmpty() ? run.expandMacro(m_evaluateJavaScriptString, true) : String();
    bool once = m_evaluateJavaScriptOnce;
    auto outcome = Presenter::presentAndWait(run.condition(), [=](Presenter::Done done) -> RefPtr<ViewController> {
        // Stored before the screen is created, so webViewControllerFinished can end the wait
        // however soon it is called.
        self->m_screenDone = done;
        RefPtr<KPWebViewController> screen = page.html.isEmpty()
            ? KPWebViewController::showWithURL(page.link->absoluteString(), over, true, self.get(), title)
            : KPWebViewController::showWithHtmlString(page.html, nullptr, over, true, self.get(), title);
        if (!screen)
            return nullptr;
        if (!script.isEmpty()) {
            screen->setEvaluateJavaScriptString(script);
            screen->setEvaluateJavaScriptOnce(once);
        }
        // If the screen sits in a navigation controller, that is what was presented, so that one
        // is checked for a presenter and returned.
        RefPtr<ViewController> shown = screen->navigationController() ? RefPtr<ViewController>(screen->navigationController()) : RefPtr<ViewController>(screen);
        return shown->presentingViewController() ? shown : nullptr;
    });
    // Cleared so that a late call of webViewControllerFinished does not signal a wait that is
    // already over.
    m_screenDone = nullptr;
    if (outcome == Presenter::Outcome::CannotPresent) {
        Log::write("Web View '%@': the page cannot be shown here", { displayTitle() });
        return KPTaskResult::Failed;
    }
    return run.taskResult();
}

// The desktop's browser stands in for the system's web sheet: web links only, and nothing comes back.
// It is a window of its own that the run cannot see closed, so the run goes on once the page is handed
// over, as it does once the sheet is closed.
KPTaskResult KPTask_WebView::openInBrowser(KPRuntimeActionContext& run, const Page& page)
{
    // Lowercasing makes "HTTPS" pass as "https". A missing link gives an empty scheme and is
    // turned down with the others.
    String scheme = page.link ? page.link->scheme().lowercased() : String();
    if (scheme != String("http") && scheme != String("https")) {
        showMessageWithTitleAndWait(String(), format("Only http and https links can be shown: %@",
            { page.link ? page.link->absoluteString() : String("no link") }));
        return KPTaskResult::Failed;
    }
    bool opened = false;
    RefPtr<URL> link = page.link;
    // The block writes to a local by reference, which works because the call waits for it to
    // finish.
    RunLoop::performOnMainAndWait([&] { opened = KPOrvexSupport::orvexSupport()->openURL(link.get()); });
    if (!opened) {
        String message = format("No browser could open %@", { link->absoluteString() });
        // The message is kept in the run as its reason for failing as well as shown.
        run.setFailMessage(message);
        showMessageWithTitleAndWait(String(), message);
        return KPTaskResult::Failed;
    }
    run.setTaskResult(KPTaskResult::Success);
    return KPTaskResult::Success;
}

void KPTask_WebView::cleanupAfterPerform()
{
    // Reset here as well as at the start of perform, so no run starts with the flag of the one
    // before.
    m_evaluatedJavaScript = false;
    KPTask::cleanupAfterPerform();
}

void KPTask_WebView::toForm(KPTaskPrompt& prompt)
{
    m_taskPrompt = &prompt;
    if (auto back = prompt.btnLeft()) {
        back->setImage(KPBundleImage::named("arrow-left"));
        // There is no history when the card opens; updateBackButton enables the button once the
        // view can go back.
        back->setEnabled(false);
    }
}

void KPTask_WebView::taskPromptWillAppear(KPTaskPrompt& prompt)
{
    m_taskPrompt = &prompt;
    if (auto back = prompt.btnLeft())
        back->setHidden(false);
}

bool KPTask_WebView::buttonTapped(Button& button, KPTaskPrompt& prompt)
{
    // Only the left button belongs to this task. False leaves any other button to the prompt.
    if (&button != prompt.btnLeft().get())
        return false;
    if (m_webView)
        m_webView->goBack();
    return true;
}

void KPTask_WebView::fromForm(KPTaskPrompt&)
{
    // This is the address the view is at when the card is confirmed, which may differ from the one
    // it started with. Without an address the output is set to an empty value.
    String current = m_webView ? m_webView->url() : String();
    setValueForOutVariable(current.isEmpty() ? Value() : Value(URL::create(current)));
}

void KPTask_WebView::webViewControllerFinished(KPWebViewController& screen, bool finished)
{
    // The result and the output must be in place before m_screenDone is called, since that
    // releases the run, which then reads its result. A screen closed without finishing marks the
    // run as cancelled and leaves the output alone.
    if (auto context = runtimeContext()) {
        context->setTaskResult(finished ? KPTaskResult::Success : KPTaskResult::Cancelled);
        if (finished) {
            auto page = KPURL::create(screen.url());
            if (page)
                page->setName(screen.title());
            setValueForOutVariable(page ? Value(page) : Value());
        }
    }
    if (m_screenDone)
        m_screenDone();
}

void KPTask_WebView::updateBackButton()
{
    // Called when a navigation starts and when it finishes. With full-screen display there is no
    // prompt, so nothing happens.
    if (m_taskPrompt && m_taskPrompt->btnLeft())
        m_taskPrompt->btnLeft()->setEnabled(m_webView && m_webView->canGoBack());
}

void KPTask_WebView::didStartNavigation(WebView&)
{
    updateBackButton();
}

void KPTask_WebView::showPageTitle(WebView& view)
{
    // The page's title is used only if the task has none of its own, and an empty page title never
    // replaces what the card shows.
    if (m_taskPrompt && title().isEmpty() && !view.title().isEmpty())
        m_taskPrompt->setTitle(view.title());
}

// The engine may learn a page's title only after its load has finished.
void KPTask_WebView::didChangeTitle(WebView& view)
{
    showPageTitle(view);
}

void KPTask_WebView::didFinishNavigation(WebView& view)
{
    updateBackButton();
    showPageTitle(view);
    auto context = actionContext();
    String script = context ? context->expandMacro(m_evaluateJavaScriptString, true) : String();
    // With Evaluate Once on, the script runs for the first page that finishes loading and is
    // skipped for later ones; with it off, it runs after each finished load.
    if (script.isEmpty() || (m_evaluatedJavaScript && m_evaluateJavaScriptOnce))
        return;
    // Set before the script starts, so that a navigation caused by the script itself does not run
    // it again when it should run once.
    m_evaluatedJavaScript = true;
    // The callback captures nothing, so it does not depend on the task or the card still being
    // there when the answer arrives.
    view.evaluateJavaScript(script, [](const Value&, const String& error) {
        if (!error.isEmpty())
            UIAlertControllerExtended::showWithTitle("JavaScript Error", error, {});
    });
}
