#pragma once

#include "ui/ViewController.h"
#include "loop/Timer.h"
#include "web/WebView.h"

namespace Orvex {
class Button;
class Label;
class URL;
} // namespace Orvex

class KPWebViewControllerDelegate;

// The shared screen that shows a web page, HTML text or a help page of the bundle: back, forward and
// home buttons, a script run after loads, local pages drawn white on black in dark mode, and Done and
// Cancel, which report to the delegate once the screen is gone. Only the bundle's own help pages may
// read other local files. Main thread only.
class KPWebViewController final : public Orvex::ViewController, public Orvex::WebViewNavigationDelegate {
    ORVEX_OBJECT(KPWebViewController, Orvex::ViewController)
public:
    KPWebViewController();
    ~KPWebViewController() override;

    // The screen of the "Utility" storyboard.
    static Orvex::RefPtr<KPWebViewController> newInstance();
    // Presented in a navigation controller, or pushed on the parent's (null parent: the host's root
    // screen). Null when the web engine cannot show pages here; nothing is shown then.
    static Orvex::RefPtr<KPWebViewController> showWithURL(const Orvex::String& url,
        Orvex::RefPtr<Orvex::ViewController> parent, bool present, KPWebViewControllerDelegate*, const Orvex::String& title);
    static Orvex::RefPtr<KPWebViewController> showWithHtmlString(const Orvex::String& html, Orvex::RefPtr<Orvex::URL> baseURL,
        Orvex::RefPtr<Orvex::ViewController> parent, bool present, KPWebViewControllerDelegate*, const Orvex::String& title);
    // The bundle's help page "Help/<name>.html" at the fragment; null when there is no such page.
    static Orvex::RefPtr<KPWebViewController> showWithLocalFile(const Orvex::String& name, const Orvex::String& fragment,
        Orvex::RefPtr<Orvex::ViewController> parent, bool present, KPWebViewControllerDelegate*);
    // The file of the bundle's help page; null when there is none.
    static Orvex::String helpPagePath(const Orvex::String& name);

    // Not owned: the delegate outlives the screen or clears itself first.
    KPWebViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(KPWebViewControllerDelegate* delegate) { m_delegate = delegate; }
    // The page's current link once one is shown, else the link set.
    Orvex::String url() const;
    // Loads at once while the screen is visible, else when it appears.
    void setUrl(const Orvex::String&);
    const Orvex::String& htmlString() const { return m_htmlString; }
    void setHtmlString(const Orvex::String&);
    Orvex::RefPtr<Orvex::URL> baseURL() const { return m_baseURL; }
    void setBaseURL(Orvex::RefPtr<Orvex::URL> url) { m_baseURL = std::move(url); }
    const Orvex::String& evaluateJavaScriptString() const { return m_evaluateJavaScriptString; }
    void setEvaluateJavaScriptString(const Orvex::String& script) { m_evaluateJavaScriptString = script; }
    bool evaluateJavaScriptOnce() const { return m_evaluateJavaScriptOnce; }
    void setEvaluateJavaScriptOnce(bool flag) { m_evaluateJavaScriptOnce = flag; }
    bool toolbarHidden() const { return m_toolbarHidden; }
    void setToolbarHidden(bool);
    // Shown at the right of a pushed screen's bar, in place of Done.
    Orvex::RefPtr<Orvex::View> rightBarButtonItem() const { return m_rightBarButtonItem; }
    void setRightBarButtonItem(Orvex::RefPtr<Orvex::View>);

    Orvex::WebView& webView();
    bool isVisible() const { return m_visible; }

    void doBack();
    void doForward();
    void doHome();
    void cancel();
    void done();
    void updateButtons();
    void updateButtonsLater();
    void openURL();
    void showHTMLString();
    bool showingLocalFile() const;

    void viewDidLoad() override;
    void viewWillAppear(bool) override;
    void viewDidAppear(bool) override;
    void viewDidDisappear(bool) override;

    void didStartNavigation(Orvex::WebView&) override;
    bool decidePolicyForNavigation(Orvex::WebView&, const Orvex::String&) override;
    void didFinishNavigation(Orvex::WebView&) override;
    void didFailNavigation(Orvex::WebView&, const Orvex::WebViewError&) override;
    void didChangeTitle(Orvex::WebView&) override;
    // Redraws a local page for the appearance now in force.
    void appearanceChanged();

protected:
    void loadView() override;

private:
    class ScreenView;
    static Orvex::RefPtr<KPWebViewController> show(Orvex::RefPtr<KPWebViewController>, Orvex::RefPtr<Orvex::ViewController> parent,
        bool present);
    bool isPushed() const;
    void close(bool finished);
    void layoutScreen();
    void updateBars();

    KPWebViewControllerDelegate* m_delegate { nullptr };
    Orvex::String m_url;
    Orvex::String m_htmlString;
    Orvex::RefPtr<Orvex::URL> m_baseURL;
    Orvex::String m_evaluateJavaScriptString;
    bool m_evaluateJavaScriptOnce { false };
    bool m_evaluated { false };
    bool m_toolbarHidden { false };
    bool m_visible { false };
    Orvex::RefPtr<Orvex::View> m_rightBarButtonItem;
    Orvex::Timer m_buttonsTimer;

    Orvex::RefPtr<Orvex::WebView> m_webView;
    Orvex::RefPtr<Orvex::Label> m_titleLabel;
    Orvex::RefPtr<Orvex::Button> m_cancelButton;
    Orvex::RefPtr<Orvex::Button> m_doneButton;
    Orvex::RefPtr<Orvex::Button> m_navigationBackButton;
    Orvex::RefPtr<Orvex::Button> m_backButton;
    Orvex::RefPtr<Orvex::Button> m_forwardButton;
    Orvex::RefPtr<Orvex::Button> m_homeButton;
};
