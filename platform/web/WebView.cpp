#include "web/WebView.h"

#include "image/GraphicsContext.h"
#include "image/Image.h"
#include "loop/RunLoop.h"
#include "net/URL.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Log.h"
#include "runtime/WeakPtr.h"
#include "web/WebViewEngine.h"
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <mutex>

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(WebView, "WKWebView")

namespace {

struct WebEngineStart {
    const WebEngineModule* module { nullptr };
    String reason;
};

// The web module named by $ORVEX_WEB_MODULE, else the one beside the library (or executable) that
// holds this code, else wherever the loader finds it. It stays loaded: GTK cannot be unloaded.
void* openWebModule(String& reason)
{
    if (const char* named = std::getenv("ORVEX_WEB_MODULE"); named && *named) {
        void* handle = dlopen(named, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            reason = String::fromUTF8(dlerror());
        return handle;
    }
    Dl_info self {};
    if (dladdr(reinterpret_cast<void*>(&openWebModule), &self) && self.dli_fname) {
        std::filesystem::path beside = std::filesystem::path(self.dli_fname).parent_path() / WebEngineModule::fileName;
        if (void* handle = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL))
            return handle;
        if (std::filesystem::exists(beside)) {
            reason = String::fromUTF8(dlerror());
            return nullptr;
        }
    }
    if (void* handle = dlopen(WebEngineModule::fileName, RTLD_NOW | RTLD_LOCAL))
        return handle;
    reason = String::fromUTF8(dlerror());
    return nullptr;
}

const WebEngineStart& startWebEngine()
{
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
        String loadError;
        void* handle = openWebModule(loadError);
        using Entry = const WebEngineModule* (*)();
        auto entry = handle ? reinterpret_cast<Entry>(dlsym(handle, WebEngineModule::entryName)) : nullptr;
        const WebEngineModule* module = entry ? entry() : nullptr;
        if (!module || module->version != WebEngineModule::currentVersion) {
            Log::write("The web engine cannot be loaded: %@", { loadError.isNull() ? String("a different version") : loadError });
            start.reason = "The web engine is not installed.";
            return;
        }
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
    if (canShowPages())
        m_engine = startWebEngine().module->createEngine(*this);
}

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
