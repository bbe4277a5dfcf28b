/*
 * Shows a link, an HTML text or a bundled help page in a web view with its own title bar and
 * toolbar. The static show functions fill in a new screen and then present or push it; loading
 * waits until viewDidAppear, and later changes load at once only while the screen is visible. The
 * web view reports back through the navigation callbacks, which refresh the title and buttons,
 * restyle local pages and run the caller's script. Cancel and Done both end in close, which tells
 * the delegate after the dismissal.
 */
#include "services/KPWebViewController.h"

#include "engine/KPControllerRootView.h"
#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "loop/RunLoop.h"
#include "net/URL.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Log.h"
#include "runtime/WeakPtr.h"
#include "services/KPOrvexSupport.h"
#include "services/KPScreenCalls.h"
#include "services/KPWebViewControllerDelegate.h"
#include "ui/AlertAction.h"
#include "ui/AlertController.h"
#include "ui/Appearance.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/Storyboard.h"
#include "ui/SystemColors.h"
#include "utilities/UIColorExtended.h"
#include "utilities/UIStoryboardOrvexFramework.h"
#include <filesystem>
#include <mutex>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPWebViewController)

namespace {

// Height of both the title bar and the toolbar, and the amount each takes from the page's area.
constexpr double webBarHeight = 44;
// How far back Home looks for the oldest page.
constexpr int webHomeSearchLimit = 255;

// The bundle's help pages: the only pages that may read other local files.
bool isBundleHelpPage(const URL& url)
{
    if (!url.isFileURL())
        return false;
    // Both paths are made canonical before they are compared, so symbolic links and ".." are
    // resolved first. canonical fails for a path that does not exist, and a missing page therefore
    // counts as not a help page.
    std::error_code error;
    std::filesystem::path help
        = std::filesystem::canonical(std::filesystem::path(Paths::resourcesFolder().utf8()) / "Help", error);
    if (error)
        return false;
    std::filesystem::path page = std::filesystem::canonical(std::filesystem::path(url.path().utf8()), error);
    if (error)
        return false;
    auto [helpEnd, pageAt] = std::mismatch(help.begin(), help.end(), page.begin(), page.end());
    return helpEnd == help.end() && pageAt != page.end();
}

} // namespace

KPWebViewController::KPWebViewController() = default;

KPWebViewController::~KPWebViewController()
{
    // The web view is reference counted and may outlive the screen, so it must not keep a pointer
    // to a destroyed delegate.
    if (m_webView)
        m_webView->setNavigationDelegate(nullptr);
}

RefPtr<KPWebViewController> KPWebViewController::newInstance()
{
    // The storyboard needs the screen's factory before the first lookup; call_once registers it a
    // single time however many screens are made.
    static std::once_flag once;
    std::call_once(once, [] {
        UIStoryboardOrvexFramework::utilityStoryboard()->registerScreen(
            "webViewController", [] { return make<KPWebViewController>(); });
    });
    RefPtr<ViewController> made
        = UIStoryboardOrvexFramework::utilityStoryboard()->instantiateViewControllerWithIdentifier("webViewController");
    return RefPtr<KPWebViewController>(dynamic_cast<KPWebViewController*>(made.get()));
}

// Returns the screen only if it was really handed over: null also when there is no parent, the
// presentation is refused or there is no navigation controller to push on.
RefPtr<KPWebViewController> KPWebViewController::show(
    RefPtr<KPWebViewController> screen, RefPtr<ViewController> parent, bool present)
{
    String reason;
    if (!WebView::canShowPages(&reason)) {
        Log::write("Web page not shown: %@", { Value(reason) });
        return nullptr;
    }
    if (!parent)
        parent = KPOrvexSupport::orvexSupport()->rootViewController();
    if (!parent)
        return nullptr;
    if (present) {
        if (!parent->presentViewController(NavigationController::create(screen), true))
            return nullptr;
    } else {
        // The parent may sit inside a navigation controller or be one itself; both can take the
        // push.
        RefPtr<NavigationController> navigation = parent->navigationController();
        if (!navigation)
            navigation = RefPtr<NavigationController>(dynamic_cast<NavigationController*>(parent.get()));
        if (!navigation)
            return nullptr;
        navigation->pushViewController(screen, true);
    }
    return screen;
}

RefPtr<KPWebViewController> KPWebViewController::showWithURL(const String& url, RefPtr<ViewController> parent,
    bool present, KPWebViewControllerDelegate* delegate, const String& title)
{
    // The new screen is not visible yet, so these setters only store their values and the load
    // starts in viewDidAppear.
    RefPtr<KPWebViewController> screen = newInstance();
    screen->setDelegate(delegate);
    screen->setUrl(url);
    screen->setTitle(title);
    return show(screen, std::move(parent), present);
}

RefPtr<KPWebViewController> KPWebViewController::showWithHtmlString(const String& html, RefPtr<URL> baseURL,
    RefPtr<ViewController> parent, bool present, KPWebViewControllerDelegate* delegate, const String& title)
{
    RefPtr<KPWebViewController> screen = newInstance();
    screen->setDelegate(delegate);
    // The base URL can follow the text here because nothing loads yet. On a visible screen
    // setHtmlString loads at once with the base then in place, so there the base must be set
    // first.
    screen->setHtmlString(html);
    screen->setBaseURL(std::move(baseURL));
    screen->setTitle(title);
    return show(screen, std::move(parent), present);
}

String KPWebViewController::helpPagePath(const String& name)
{
    // The name must be a single path component, which keeps the file directly in Help: "intro"
    // gives Help/intro.html, "a/b" gives null.
    if (name.isEmpty() || name.contains("/") || name == "." || name == "..")
        return {};
    String path = Paths::join(Paths::join(Paths::resourcesFolder(), String("Help")), name + ".html");
    return FileSystem::fileExists(path) ? path : String();
}

RefPtr<KPWebViewController> KPWebViewController::showWithLocalFile(const String& name, const String& fragment,
    RefPtr<ViewController> parent, bool present, KPWebViewControllerDelegate* delegate)
{
    String path = helpPagePath(name);
    if (path.isNull())
        return nullptr;
    RefPtr<URL> url = URL::fileURLWithPath(path);
    if (!url)
        return nullptr;
    String text = url->absoluteString();
    if (!fragment.isEmpty())
        text = text + "#" + fragment;
    return showWithURL(text, std::move(parent), present, delegate, {});
}

WebView& KPWebViewController::webView()
{
    // Asking for the view runs loadView if needed, and that is where the web view is made; without
    // this call the pointer could still be null.
    view();
    return *m_webView;
}

String KPWebViewController::url() const
{
    // Reads the member and not webView(), so asking for the link does not build the view.
    String current = m_webView ? m_webView->url() : String();
    return current.isEmpty() ? m_url : current;
}

void KPWebViewController::setUrl(const String& url)
{
    m_url = url;
    if (m_visible)
        openURL();
}

void KPWebViewController::setHtmlString(const String& html)
{
    m_htmlString = html;
    if (m_visible)
        showHTMLString();
}

void KPWebViewController::setToolbarHidden(bool hidden)
{
    m_toolbarHidden = hidden;
    updateBars();
}

void KPWebViewController::setRightBarButtonItem(RefPtr<View> item)
{
    // The old item has to leave the view here, since after the assignment updateBars knows only
    // the new one.
    if (m_rightBarButtonItem)
        m_rightBarButtonItem->removeFromSuperview();
    m_rightBarButtonItem = std::move(item);
    updateBars();
}

bool KPWebViewController::isPushed() const
{
    RefPtr<NavigationController> navigation = navigationController();
    // A presented screen is the first in its own navigation controller, so a stack of [web] is not
    // pushed while [list, web] is. This decides between Cancel with Done and the Back button.
    return navigation && !navigation->viewControllers().empty() && navigation->viewControllers().front().get() != this;
}

void KPWebViewController::loadView()
{
    auto screen = make<KPControllerRootView>(KPScreenCalls::weakCall(*this, &KPWebViewController::layoutScreen));
    screen->setBackgroundColor(SystemColors::white());
    // The size is only a starting value; layoutScreen sets the real frame.
    m_webView = make<WebView>(Rect { { 0, 0 }, { 375, 600 } });
    m_webView->setAccessibilityIdentifier("webView");
    m_titleLabel = make<Label>();
    m_titleLabel->setTextAlignment(TextAlignment::Center);
    m_titleLabel->setFont(Font::named("System Bold", 17));
    m_titleLabel->setAccessibilityIdentifier("title");
    // Captures the local root view by reference, so it may be used only inside loadView.
    auto button = [&screen](const char* title, const char* identifier) {
        auto made = make<Button>();
        made->setTitle(title);
        made->setAccessibilityIdentifier(identifier);
        screen->addSubview(made);
        return made;
    };
    screen->addSubview(m_webView);
    screen->addSubview(m_titleLabel);
    m_cancelButton = button("Cancel", "cancel");
    m_doneButton = button("Done", "done");
    m_navigationBackButton = button("Back", "navigationBack");
    m_backButton = button("Back", "back");
    m_forwardButton = button("Forward", "forward");
    m_homeButton = button("Home", "home");

    // The screen owns the button and the button keeps its action, so a strong reference in the
    // action would form a cycle and the screen would never be freed.
    WeakPtr<KPWebViewController> weakSelf(RefPtr<KPWebViewController>(this));
    m_cancelButton->addTarget(
        KPScreenCalls::controlAction(*this, &KPWebViewController::cancel), ControlEvent::TouchUpInside);
    m_doneButton->addTarget(
        KPScreenCalls::controlAction(*this, &KPWebViewController::done), ControlEvent::TouchUpInside);
    m_backButton->addTarget(
        KPScreenCalls::controlAction(*this, &KPWebViewController::doBack), ControlEvent::TouchUpInside);
    m_forwardButton->addTarget(
        KPScreenCalls::controlAction(*this, &KPWebViewController::doForward), ControlEvent::TouchUpInside);
    m_homeButton->addTarget(
        KPScreenCalls::controlAction(*this, &KPWebViewController::doHome), ControlEvent::TouchUpInside);
    m_navigationBackButton->addTarget(
        [weakSelf](Control&) {
            // The strong reference keeps the screen alive while the pop removes it from the stack.
            RefPtr<KPWebViewController> screen = weakSelf.strongRef();
            if (RefPtr<NavigationController> navigation = screen ? screen->navigationController() : nullptr)
                navigation->popViewController(true);
        },
        ControlEvent::TouchUpInside);
    // Comes last, when the web view, label and buttons used by layout and viewDidLoad exist.
    setView(screen);
}

void KPWebViewController::layoutScreen()
{
    Rect area = view()->bounds();
    double width = area.size.width;
    double top = view()->safeAreaInsets().top;
    double bottom = area.size.height - view()->safeAreaInsets().bottom;
    // Cancel and Back share one frame, as do Done and the caller's item; updateBars shows just one
    // of each pair.
    m_cancelButton->setFrame({ { 8, top }, { 80, webBarHeight } });
    m_navigationBackButton->setFrame({ { 8, top }, { 80, webBarHeight } });
    m_doneButton->setFrame({ { width - 88, top }, { 80, webBarHeight } });
    if (m_rightBarButtonItem)
        m_rightBarButtonItem->setFrame({ { width - 88, top }, { 80, webBarHeight } });
    m_titleLabel->setFrame({ { 92, top }, { std::max(0.0, width - 184), webBarHeight } });
    top += webBarHeight;
    // For a 375 by 667 area with a top inset of 20 and no bottom inset, the bar spans 20 to 64 and
    // the page 64 to 623, 559 high. With the toolbar hidden the page runs to 667 and the hidden
    // buttons lie below it.
    double pageBottom = m_toolbarHidden ? bottom : bottom - webBarHeight;
    m_webView->setFrame({ { 0, top }, { width, std::max(1.0, pageBottom - top) } });
    double third = width / 3;
    m_backButton->setFrame({ { 0, pageBottom }, { third, webBarHeight } });
    m_forwardButton->setFrame({ { third, pageBottom }, { third, webBarHeight } });
    m_homeButton->setFrame({ { 2 * third, pageBottom }, { third, webBarHeight } });
}

void KPWebViewController::updateBars()
{
    // Setters may be called before the view is loaded. They have stored their values by then, and
    // viewWillAppear calls this again.
    if (!m_webView)
        return;
    bool pushed = isPushed();
    m_cancelButton->setHidden(pushed);
    m_navigationBackButton->setHidden(!pushed);
    m_doneButton->setHidden(pushed);
    if (m_rightBarButtonItem) {
        m_rightBarButtonItem->setHidden(!pushed);
        // The item joins the view only once the screen is pushed, and the check avoids adding it
        // again on later updates.
        if (pushed && m_rightBarButtonItem->superview() != view())
            view()->addSubview(m_rightBarButtonItem);
    }
    for (auto* button : { &m_backButton, &m_forwardButton, &m_homeButton })
        (*button)->setHidden(m_toolbarHidden);
    // Hiding or showing the toolbar changes the page's height, so the frames must be worked out
    // again.
    view()->setNeedsLayout();
}

void KPWebViewController::viewDidLoad()
{
    m_webView->setOpaque(false);
    m_webView->setNavigationDelegate(this);
    updateButtons();
}

void KPWebViewController::viewWillAppear(bool)
{
    // Makes sure the controls exist before the title label is used. The bars are chosen here
    // because by now the screen has its place in a navigation controller.
    view();
    updateBars();
    m_titleLabel->setText(title());
}

void KPWebViewController::viewDidAppear(bool)
{
    // Runs at each appearance, so returning to the screen loads the stored content again. A link
    // wins over HTML text, and an HTML text that is empty but not null is still shown.
    m_visible = true;
    if (!m_url.isEmpty())
        openURL();
    else if (!m_htmlString.isNull())
        showHTMLString();
}

void KPWebViewController::viewDidDisappear(bool)
{
    m_visible = false;
}

void KPWebViewController::openURL()
{
    if (m_url.isEmpty())
        return;
    RefPtr<URL> url = URL::create(m_url);
    if (!url) {
        // A link that cannot be parsed takes the same path as a failed load. Calling webView()
        // also makes sure the title label exists.
        didFailNavigation(webView(), { 0, "The link is not valid." });
        return;
    }
    // Pages that came from anywhere must not read the person's files: only our help pages may.
    webView().setAllowFileAccessFromFileURLs(isBundleHelpPage(*url));
    if (url->isFileURL()) {
        // Names the page's own folder, so read access covers files beside the page; if no URL can
        // be made for it, access falls back to the page alone.
        String folder = Paths::join(url->path(), String(".."));
        RefPtr<URL> readAccess = URL::fileURLWithPath(folder, true);
        webView().loadFileURL(*url, readAccess ? *readAccess : *url);
    } else {
        webView().loadRequest(*url);
    }
}

void KPWebViewController::showHTMLString()
{
    // HTML text is not a help page, whatever its base URL, and an earlier load may have left the
    // access on.
    webView().setAllowFileAccessFromFileURLs(false);
    webView().loadHTMLString(m_htmlString, m_baseURL.get());
}

bool KPWebViewController::showingLocalFile() const
{
    // Lower-cased first, so "FILE:" counts too. url() prefers the page now shown, so the answer
    // changes once the person follows a link to the web.
    return url().lowercased().startsWith("file:");
}

void KPWebViewController::updateButtons()
{
    if (!m_webView)
        return;
    m_backButton->setEnabled(m_webView->canGoBack());
    m_forwardButton->setEnabled(m_webView->canGoForward());
    // Home leads to an earlier page, so it is of use exactly when Back is.
    m_homeButton->setEnabled(m_webView->canGoBack());
}

void KPWebViewController::updateButtonsLater()
{
    WeakPtr<KPWebViewController> weakSelf(RefPtr<KPWebViewController>(this));
    // The back and forward list may not have changed yet when a navigation call returns, so the
    // buttons are read again after a quarter of a second. The weak reference lets the screen go
    // away in the meantime.
    m_buttonsTimer = RunLoop::main().scheduleTimer(std::chrono::milliseconds(250), false, [weakSelf] {
        if (RefPtr<KPWebViewController> screen = weakSelf.strongRef())
            screen->updateButtons();
    });
}

void KPWebViewController::doBack()
{
    webView().goBack();
    updateButtonsLater();
}

void KPWebViewController::doForward()
{
    webView().goForward();
    updateButtonsLater();
}

void KPWebViewController::doHome()
{
    if (webView().canGoBack()) {
        for (int index = -1; index >= -webHomeSearchLimit; --index) {
            // The first index without a page lies one past the oldest. With three earlier pages,
            // -1 to -3 have links and -4 has none, so the jump goes to -3. canGoBack was checked
            // first, so the search starts from an existing page.
            if (!webView().backForwardItemURL(index)) {
                webView().goToBackForwardItem(index + 1);
                break;
            }
        }
    }
    updateButtonsLater();
}

void KPWebViewController::close(bool finished)
{
    // Dismissing can drop the last other reference to the screen; this one, copied into the
    // completion, keeps it alive until the delegate is told.
    RefPtr<KPWebViewController> protect(this);
    auto tell = [protect, finished] {
        // The delegate is read when the dismissal is over, so one that cleared itself in the
        // meantime is not called.
        if (protect->m_delegate)
            protect->m_delegate->webViewControllerFinished(*protect, finished);
    };
    RefPtr<ViewController> shown = navigationController();
    if (!shown)
        shown = protect;
    shown->dismissViewController(true, tell);
}

void KPWebViewController::cancel()
{
    close(false);
}

void KPWebViewController::done()
{
    close(true);
}

void KPWebViewController::didStartNavigation(WebView&)
{
    updateButtons();
}

bool KPWebViewController::decidePolicyForNavigation(WebView&, const String&)
{
    // Nothing is turned away here. The question comes before the navigation happens, so the
    // buttons are refreshed after a delay and not at once.
    updateButtonsLater();
    return true;
}

void KPWebViewController::didFinishNavigation(WebView& page)
{
    setTitle(page.title());
    m_titleLabel->setText(title());
    // The colours are set on the loaded document and are lost with it, so they are applied after
    // each finished load.
    if (showingLocalFile() && Appearance::currentInterfaceStyle() == InterfaceStyle::Dark) {
        page.evaluateJavaScript("document.body.style.backgroundColor=\"black\";");
        page.evaluateJavaScript("document.body.style.color=\"white\";");
    }
    if (!m_evaluateJavaScriptOnce || !m_evaluated) {
        // Set even when there is no script: with the once flag on, the first finished load uses up
        // the single run, so the script must be set before it.
        m_evaluated = true;
        if (!m_evaluateJavaScriptString.isEmpty()) {
            WeakPtr<KPWebViewController> weakSelf(RefPtr<KPWebViewController>(this));
            page.evaluateJavaScript(m_evaluateJavaScriptString, [weakSelf](const Value&, const String& error) {
                // The result arrives later, when the screen may be gone. A null error means the
                // script ran.
                RefPtr<KPWebViewController> screen = weakSelf.strongRef();
                if (!screen || error.isNull())
                    return;
                auto alert = AlertController::create("JavaScript Error", error);
                alert->addAction(AlertAction::create("OK", AlertAction::Style::Cancel));
                screen->presentViewController(alert, true);
            });
        }
    }
    updateButtons();
}

void KPWebViewController::didChangeTitle(WebView& page)
{
    // Only a title the page has: a failed load keeps the link as the title.
    if (page.title().isEmpty())
        return;
    setTitle(page.title());
    m_titleLabel->setText(title());
}

void KPWebViewController::didFailNavigation(WebView&, const WebViewError& error)
{
    setTitle(m_url);
    if (m_titleLabel)
        m_titleLabel->setText(m_url);
    updateButtons();
    // A cancelled load, such as one replaced by a newer one, changes the title but raises no
    // alert.
    if (error.code == WebViewError::cancelledCode)
        return;
    // Said by an alert over the screen.
    auto alert = AlertController::create("Unable to Load URL", error.localizedDescription);
    alert->addAction(AlertAction::create("OK", AlertAction::Style::Cancel));
    presentViewController(alert, true);
}

void KPWebViewController::appearanceChanged()
{
    if (!m_webView || !showingLocalFile())
        return;
    RefPtr<Color> background = Appearance::currentInterfaceStyle() == InterfaceStyle::Dark
        ? UIColorExtended::colorWithRGBHex(0x2C2C2E)
        : SystemColors::white();
    m_webView->setBackgroundColor(background);
    view()->setBackgroundColor(background);
    // Loading again drops the colours set on the old document and leads back to
    // didFinishNavigation, which sets them anew only in dark mode.
    m_webView->reload();
}
