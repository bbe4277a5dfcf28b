/*
 * Puts a page engine from a loadable module behind a view. The module is started once for the
 * process, by the first view or the first question whether pages can be shown, and a view then has
 * its own engine for life or none at all. Commands go down to the engine; its events come back
 * through the engineDid calls to the navigation delegate, and a drawn page arrives as an image
 * that drawRect paints. Without an engine, loads and scripts report the reason from the main run
 * loop.
 */
#include "web/WebView.h"

#include "image/GraphicsContext.h"
#include "image/Image.h"
#include "loop/RunLoop.h"
#include "modules/ModuleLoader.h"
#include "net/URL.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Log.h"
#include "runtime/WeakPtr.h"
#include "web/WebViewEngine.h"
#include <cstdlib>
#include <mutex>

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(WebView, "WKWebView")

namespace {

struct WebEngineStart {
    const WebEngineModule* module { nullptr };
    String reason;
};

const WebEngineStart& startWebEngine()
{
    // The outcome is kept for the life of the process, failure included: a display that appears
    // later changes nothing.
    static WebEngineStart start;
    static std::once_flag once;
    std::call_once(once, [] {
        // Without a display the module and its libraries are not even loaded.
        const char* x11 = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if ((!x11 || !*x11) && (!wayland || !*wayland)) {
            start.reason = "There is no display to show web pages on.";
            return;
        }
        const WebEngineModule* module = loadModule<WebEngineModule>(&start.reason);
        if (!module)
            return;
        // The module is published only after its start answered true, so a non-null module means
        // that engines can be made.
        if (module->start(&start.reason))
            start.module = module;
    });
    return start;
}

} // namespace

bool WebView::canShowPages(String* reason)
{
    const WebEngineStart& start = startWebEngine();
    if (reason)
        *reason = start.reason;
    return start.module;
}

WebView::WebView() : WebView(Rect { { 0, 0 }, { 320, 480 } }) { }

WebView::WebView(Rect frame) : View(frame)
{
    // The check comes first because the module pointer is null when the start failed.
    if (canShowPages())
        m_engine = startWebEngine().module->createEngine(*this);
}

// Defined here, where WebViewEngine is a complete type, as unique_ptr needs it to delete the
// engine; the header only declares the class.
WebView::~WebView() = default;

void WebView::setAllowFileAccessFromFileURLs(bool allow)
{
    if (m_engine)
        m_engine->setAllowFileAccessFromFileURLs(allow);
}

bool WebView::allowFileAccessFromFileURLs() const
{
    return m_engine && m_engine->allowFileAccessFromFileURLs();
}

void WebView::loadRequest(const URL& url)
{
    if (!m_engine) {
        String reason;
        canShowPages(&reason);
        // The failure is posted, so a delegate set right after this call still hears it. The weak
        // reference keeps a waiting failure from holding the view alive; if the view is gone by
        // then, nothing is reported.
        WeakPtr<WebView> weakSelf(RefPtr<WebView>(this));
        RunLoop::main().post([weakSelf, reason] {
            if (RefPtr<WebView> view = weakSelf.strongRef())
                view->engineDidFail({ 0, reason });
        });
        return;
    }
    m_engine->loadURL(url.absoluteString());
}

void WebView::loadFileURL(const URL& url, const URL&)
{
    // The engine gives file pages the files their settings allow; the folder is the caller's intent.
    loadRequest(url);
}

void WebView::loadHTMLString(const String& html, const URL* baseURL)
{
    if (!m_engine) {
        // With no engine this link is not loaded; it only leads into the failure path of
        // loadRequest.
        loadRequest(*URL::create("about:blank"));
        return;
    }
    m_engine->loadHTMLString(html, baseURL ? baseURL->absoluteString() : String());
}

void WebView::reload()
{
    if (m_engine)
        m_engine->reload();
}

void WebView::stopLoading()
{
    if (m_engine)
        m_engine->stopLoading();
}

bool WebView::isLoading() const
{
    return m_engine && m_engine->isLoading();
}

bool WebView::canGoBack() const
{
    return m_engine && m_engine->canGoBack();
}

bool WebView::canGoForward() const
{
    return m_engine && m_engine->canGoForward();
}

void WebView::goBack()
{
    if (m_engine)
        m_engine->goBack();
}

void WebView::goForward()
{
    if (m_engine)
        m_engine->goForward();
}

std::optional<String> WebView::backForwardItemURL(int index) const
{
    return m_engine ? m_engine->backForwardItemURL(index) : std::nullopt;
}

void WebView::goToBackForwardItem(int index)
{
    if (m_engine)
        m_engine->goToBackForwardItem(index);
}

String WebView::title() const
{
    return m_engine ? m_engine->title() : String();
}

String WebView::url() const
{
    return m_engine ? m_engine->url() : String();
}

void WebView::evaluateJavaScript(const String& script, JavaScriptCompletion completion)
{
    if (!m_engine) {
        String reason;
        canShowPages(&reason);
        // The completion is moved into the posted task and needs nothing of the view, so it runs
        // even when the view has gone in the meantime.
        if (completion)
            RunLoop::main().post([completion = std::move(completion), reason] { completion({}, reason); });
        return;
    }
    m_engine->evaluateJavaScript(script, std::move(completion));
}

void WebView::engineDidStart()
{
    if (m_navigationDelegate)
        m_navigationDelegate->didStartNavigation(*this);
}

bool WebView::engineDecidePolicy(const String& url)
{
    // Without a delegate every navigation goes ahead.
    return !m_navigationDelegate || m_navigationDelegate->decidePolicyForNavigation(*this, url);
}

void WebView::engineDidFinish()
{
    if (m_navigationDelegate)
        m_navigationDelegate->didFinishNavigation(*this);
}

void WebView::engineDidFail(const WebViewError& error)
{
    if (m_navigationDelegate)
        m_navigationDelegate->didFailNavigation(*this, error);
}

void WebView::engineDidChangeTitle()
{
    if (m_navigationDelegate)
        m_navigationDelegate->didChangeTitle(*this);
}

void WebView::engineDidDrawPage(RefPtr<Image> image)
{
    m_pageImage = std::move(image);
    setNeedsDisplay();
}

void WebView::layoutSubviews()
{
    if (m_engine)
        m_engine->resize(bounds().size);
}

void WebView::drawRect(GraphicsContext& context, Rect)
{
    if (m_pageImage)
        context.drawImage(*m_pageImage, bounds());
}

} // namespace Orvex
