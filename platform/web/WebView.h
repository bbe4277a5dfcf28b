#pragma once

#include "image/Image.h"
#include "runtime/Value.h"
#include "ui/View.h"
#include <functional>
#include <memory>
#include <optional>

namespace Orvex {

class Image;
class URL;
class WebView;
class WebViewEngine;

// Why a navigation failed. A load that was cancelled (replaced by another, or stopped) has the code
// `cancelledCode`, as the platform's cancelled URL loads do.
struct WebViewError {
    static constexpr int64_t cancelledCode = -999;
    int64_t code { 0 };
    String localizedDescription;
};

// What a web view tells as pages load ("WKNavigationDelegate"); every method is optional.
class WebViewNavigationDelegate {
public:
    virtual ~WebViewNavigationDelegate() = default;
    virtual void didStartNavigation(WebView&) { }
    // Whether a navigation (a link followed, a load, a redirect) may go ahead.
    virtual bool decidePolicyForNavigation(WebView&, const String& /* url */) { return true; }
    virtual void didFinishNavigation(WebView&) { }
    virtual void didFailNavigation(WebView&, const WebViewError&) { }
    // The engine learns a page's title on its own time, before or after the navigation finished.
    virtual void didChangeTitle(WebView&) { }
};

// A web page shown by a real web engine (WebKitGTK, "WKWebView"): loads of links, file links and HTML
// text, the back-forward list, the page's title and link, and JavaScript. The engine draws off screen;
// the view shows the page as it was when its last load finished. Pages can be shown only where the
// process has a display: elsewhere (`canShowPages` answers NO and why) the view stays empty and every
// load fails at once with a description saying so. Main thread only; the engine's events are served
// by the main run loop.
class WebView final : public View {
    ORVEX_OBJECT(WebView, View)
public:
    using JavaScriptCompletion = std::function<void(const Value& result, const String& error)>;

    // Starts the engine on first use (on the main thread).
    static bool canShowPages(String* reason = nullptr);

    WebView();
    explicit WebView(Rect);
    ~WebView() override;

    // Not owned: the delegate outlives the view or clears itself first.
    WebViewNavigationDelegate* navigationDelegate() const { return m_navigationDelegate; }
    void setNavigationDelegate(WebViewNavigationDelegate* delegate) { m_navigationDelegate = delegate; }
    // Whether pages loaded from file links may read other files; off unless set.
    void setAllowFileAccessFromFileURLs(bool);
    bool allowFileAccessFromFileURLs() const;

    void loadRequest(const URL&);
    // A file link; the page may read the files of `readAccess` (a folder link).
    void loadFileURL(const URL&, const URL& readAccess);
    void loadHTMLString(const String& html, const URL* baseURL);
    void reload();
    void stopLoading();
    bool isLoading() const;

    bool canGoBack() const;
    bool canGoForward() const;
    void goBack();
    void goForward();
    // The link of the back-forward entry at the index (negative: back, 0: current, positive: forward);
    // nothing when the list holds no entry there.
    std::optional<String> backForwardItemURL(int index) const;
    void goToBackForwardItem(int index);

    // Null while no page has loaded.
    String title() const;
    String url() const;

    // Runs the script in the page; the completion gets the result (texts, numbers, booleans; nil for
    // anything else) or the error's description, on the main thread.
    void evaluateJavaScript(const String& script, JavaScriptCompletion = {});

    // The page as last drawn, at the view's size; null before the first load finished.
    RefPtr<Image> pageImage() const { return m_pageImage; }

    // For the engine: navigation events, and the drawn page.
    void engineDidStart();
    bool engineDecidePolicy(const String& url);
    void engineDidFinish();
    void engineDidFail(const WebViewError&);
    void engineDidChangeTitle();
    void engineDidDrawPage(RefPtr<Image>);

protected:
    void layoutSubviews() override;
    void drawRect(GraphicsContext&, Rect) override;

private:
    WebViewNavigationDelegate* m_navigationDelegate { nullptr };
    std::unique_ptr<WebViewEngine> m_engine;
    RefPtr<Image> m_pageImage;
};

} // namespace Orvex
