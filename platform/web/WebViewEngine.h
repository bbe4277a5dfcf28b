#pragma once

#include "modules/ModuleLoader.h"
#include "web/WebView.h"
#include <memory>
#include <optional>

namespace Orvex {

// The web engine behind one WebView. It lives in the web module (liborvex-web.so), the only code that
// speaks to WebKitGTK and GTK, which the platform loads at the first web page so that processes that
// show none never load those libraries. The engine reports to its WebView through its engineDid… calls.
class WebViewEngine {
public:
    virtual ~WebViewEngine() = default;

    virtual void resize(Size) = 0;
    virtual void setAllowFileAccessFromFileURLs(bool) = 0;
    virtual bool allowFileAccessFromFileURLs() const = 0;
    virtual void loadURL(const String&) = 0;
    // A null base leaves the page without one.
    virtual void loadHTMLString(const String& html, const String& baseURL) = 0;
    virtual void reload() = 0;
    virtual void stopLoading() = 0;
    virtual bool isLoading() const = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    virtual std::optional<String> backForwardItemURL(int index) const = 0;
    virtual void goToBackForwardItem(int index) = 0;
    virtual String title() const = 0;
    virtual String url() const = 0;
    virtual void evaluateJavaScript(const String& script, WebView::JavaScriptCompletion) = 0;
};

// What the web module offers; see modules/ModuleLoader.h.
struct WebEngineModule {
    static constexpr ModuleLoader::Description description { "liborvex-web.so", "orvexWebEngineModule", 1,
        "Web pages" };

    int version { 0 };
    // Starts the engine once, on the main thread; false with the reason when pages cannot be shown.
    bool (*start)(String* reason) { nullptr };
    std::unique_ptr<WebViewEngine> (*createEngine)(WebView&) { nullptr };
};

} // namespace Orvex
