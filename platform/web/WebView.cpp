// The one file that speaks to WebKitGTK and GTK: their headers stay out of every other file.
#include "web/WebView.h"

#include "image/Bitmap.h"
#include "image/GraphicsContext.h"
#include "image/Image.h"
#include "loop/RunLoop.h"
#include "loop/Timer.h"
#include "net/URL.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Log.h"
#include "runtime/WeakPtr.h"
#include <cstdlib>
#include <cstring>
#include <gtk/gtk.h>
#include <mutex>
#include <webkit2/webkit2.h>

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(WebView, "WKWebView")

namespace {

struct WebEngineStart {
    bool available { false };
    String reason;
};

const WebEngineStart& startWebEngine()
{
    static WebEngineStart start;
    static std::once_flag once;
    std::call_once(once, [] {
        const char* x11 = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if ((!x11 || !*x11) && (!wayland || !*wayland)) {
            start.reason = "There is no display to show web pages on.";
            return;
        }
        // Off-screen drawing in software works on every display, virtual ones included; a user's own
        // setting of these variables wins.
        setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
        setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
        if (!gtk_init_check(nullptr, nullptr)) {
            start.reason = "The display cannot be opened to show web pages.";
            return;
        }
        start.available = true;
    });
    return start;
}

String stringFromGLib(const char* text)
{
    return text ? String::fromUTF8(text) : String();
}

RefPtr<Image> imageFromSurface(cairo_surface_t* surface)
{
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE)
        return nullptr;
    cairo_surface_flush(surface);
    int width = cairo_image_surface_get_width(surface);
    int height = cairo_image_surface_get_height(surface);
    RefPtr<Bitmap> bitmap = Bitmap::create(width, height);
    if (!bitmap || cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32)
        return nullptr;
    const unsigned char* pixels = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y)
        std::memcpy(bitmap->row(y), pixels + static_cast<size_t>(stride) * y, bitmap->bytesPerRow());
    return Image::create(bitmap, 1);
}

} // namespace

// The engine's off-screen window and web view for one WebView, and the serving of GLib's events from
// the main run loop while it lives.
class WebViewEngine {
public:
    explicit WebViewEngine(WebView& owner) : m_owner(&owner)
    {
        m_window = gtk_offscreen_window_new();
        m_view = WEBKIT_WEB_VIEW(webkit_web_view_new());
        WebKitSettings* settings = webkit_web_view_get_settings(m_view);
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
        gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_view));
        resize(owner.bounds().size);
        gtk_widget_show_all(m_window);
        g_signal_connect(m_view, "load-changed", G_CALLBACK(loadChanged), this);
        g_signal_connect(m_view, "load-failed", G_CALLBACK(loadFailed), this);
        g_signal_connect(m_view, "decide-policy", G_CALLBACK(decidePolicy), this);
        g_signal_connect(m_view, "notify::title", G_CALLBACK(titleChanged), this);
        m_pump = RunLoop::main().scheduleTimer(std::chrono::milliseconds(5), true, [] {
            for (int served = 0; served < 256 && g_main_context_iteration(nullptr, FALSE); ++served) { }
        });
    }

    ~WebViewEngine()
    {
        g_signal_handlers_disconnect_by_data(m_view, this);
        g_cancellable_cancel(m_cancellable);
        g_object_unref(m_cancellable);
        gtk_widget_destroy(m_window);
    }

    WebKitWebView* view() const { return m_view; }
    GCancellable* cancellable() const { return m_cancellable; }

    void resize(Size size)
    {
        int width = std::max(1, static_cast<int>(size.width));
        int height = std::max(1, static_cast<int>(size.height));
        gtk_widget_set_size_request(GTK_WIDGET(m_view), width, height);
        gtk_window_resize(GTK_WINDOW(m_window), width, height);
    }

private:
    static void loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data)
    {
        auto* engine = static_cast<WebViewEngine*>(data);
        if (event == WEBKIT_LOAD_STARTED) {
            engine->m_failed = false;
            engine->m_owner->engineDidStart();
        } else if (event == WEBKIT_LOAD_FINISHED && !engine->m_failed) {
            engine->snapshot();
            engine->m_owner->engineDidFinish();
        }
    }

    static void titleChanged(GObject*, GParamSpec*, gpointer data)
    {
        static_cast<WebViewEngine*>(data)->m_owner->engineDidChangeTitle();
    }

    static gboolean loadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer data)
    {
        auto* engine = static_cast<WebViewEngine*>(data);
        engine->m_failed = true;
        WebViewError failure;
        failure.code = g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)
            ? WebViewError::cancelledCode
            : error->code;
        failure.localizedDescription = stringFromGLib(error->message);
        engine->m_owner->engineDidFail(failure);
        // No error page: the screen tells the person itself.
        return TRUE;
    }

    static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data)
    {
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
            return FALSE;
        auto* engine = static_cast<WebViewEngine*>(data);
        WebKitNavigationAction* action
            = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        if (engine->m_owner->engineDecidePolicy(stringFromGLib(webkit_uri_request_get_uri(request))))
            webkit_policy_decision_use(decision);
        else
            webkit_policy_decision_ignore(decision);
        return TRUE;
    }

    void snapshot()
    {
        webkit_web_view_get_snapshot(m_view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
            m_cancellable, snapshotDone, this);
    }

    static void snapshotDone(GObject* source, GAsyncResult* result, gpointer data)
    {
        GError* error = nullptr;
        cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (error) {
            // A cancelled snapshot belongs to an engine that is gone.
            bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
            g_error_free(error);
            if (cancelled)
                return;
        }
        auto* engine = static_cast<WebViewEngine*>(data);
        engine->m_owner->engineDidDrawPage(imageFromSurface(surface));
        if (surface)
            cairo_surface_destroy(surface);
    }

    WebView* m_owner;
    GtkWidget* m_window { nullptr };
    WebKitWebView* m_view { nullptr };
    GCancellable* m_cancellable { g_cancellable_new() };
    Timer m_pump;
    bool m_failed { false };
};

bool WebView::canShowPages(String* reason)
{
    const WebEngineStart& start = startWebEngine();
    if (reason)
        *reason = start.reason;
    return start.available;
}

WebView::WebView() : WebView(Rect { { 0, 0 }, { 320, 480 } }) { }

WebView::WebView(Rect frame) : View(frame)
{
    if (canShowPages())
        m_engine = std::make_unique<WebViewEngine>(*this);
}

WebView::~WebView() = default;

void WebView::setAllowFileAccessFromFileURLs(bool allow)
{
    if (m_engine)
        webkit_settings_set_allow_file_access_from_file_urls(webkit_web_view_get_settings(m_engine->view()), allow);
}

bool WebView::allowFileAccessFromFileURLs() const
{
    return m_engine && webkit_settings_get_allow_file_access_from_file_urls(webkit_web_view_get_settings(m_engine->view()));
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
    webkit_web_view_load_uri(m_engine->view(), url.absoluteString().utf8().c_str());
}

void WebView::loadFileURL(const URL& url, const URL&)
{
    // WebKitGTK gives file pages the files their settings allow; the folder is the caller's intent.
    loadRequest(url);
}

void WebView::loadHTMLString(const String& html, const URL* baseURL)
{
    if (!m_engine) {
        loadRequest(*URL::create("about:blank"));
        return;
    }
    std::string base = baseURL ? baseURL->absoluteString().utf8() : std::string();
    webkit_web_view_load_html(m_engine->view(), html.utf8().c_str(), base.empty() ? nullptr : base.c_str());
}

void WebView::reload()
{
    if (m_engine)
        webkit_web_view_reload(m_engine->view());
}

void WebView::stopLoading()
{
    if (m_engine)
        webkit_web_view_stop_loading(m_engine->view());
}

bool WebView::isLoading() const
{
    return m_engine && webkit_web_view_is_loading(m_engine->view());
}

bool WebView::canGoBack() const
{
    return m_engine && webkit_web_view_can_go_back(m_engine->view());
}

bool WebView::canGoForward() const
{
    return m_engine && webkit_web_view_can_go_forward(m_engine->view());
}

void WebView::goBack()
{
    if (m_engine)
        webkit_web_view_go_back(m_engine->view());
}

void WebView::goForward()
{
    if (m_engine)
        webkit_web_view_go_forward(m_engine->view());
}

std::optional<String> WebView::backForwardItemURL(int index) const
{
    if (!m_engine)
        return std::nullopt;
    WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(m_engine->view());
    WebKitBackForwardListItem* item = webkit_back_forward_list_get_nth_item(list, index);
    if (!item)
        return std::nullopt;
    return stringFromGLib(webkit_back_forward_list_item_get_uri(item));
}

void WebView::goToBackForwardItem(int index)
{
    if (!m_engine)
        return;
    WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(m_engine->view());
    if (WebKitBackForwardListItem* item = webkit_back_forward_list_get_nth_item(list, index))
        webkit_web_view_go_to_back_forward_list_item(m_engine->view(), item);
}

String WebView::title() const
{
    return m_engine ? stringFromGLib(webkit_web_view_get_title(m_engine->view())) : String();
}

String WebView::url() const
{
    return m_engine ? stringFromGLib(webkit_web_view_get_uri(m_engine->view())) : String();
}

namespace {

struct JavaScriptCall {
    WeakPtr<WebView> view;
    WebView::JavaScriptCompletion completion;
};

void javaScriptDone(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<JavaScriptCall> call(static_cast<JavaScriptCall*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    Value answer;
    String message;
    if (error) {
        message = stringFromGLib(error->message);
        g_error_free(error);
    } else if (value) {
        if (jsc_value_is_string(value)) {
            char* text = jsc_value_to_string(value);
            answer = Value(stringFromGLib(text));
            g_free(text);
        } else if (jsc_value_is_boolean(value)) {
            answer = Value(static_cast<bool>(jsc_value_to_boolean(value)));
        } else if (jsc_value_is_number(value)) {
            answer = Value(jsc_value_to_double(value));
        }
    }
    if (value)
        g_object_unref(value);
    if (call->completion && call->view.strongRef())
        call->completion(answer, message);
}

} // namespace

void WebView::evaluateJavaScript(const String& script, JavaScriptCompletion completion)
{
    if (!m_engine) {
        String reason;
        canShowPages(&reason);
        if (completion)
            RunLoop::main().post([completion = std::move(completion), reason] { completion({}, reason); });
        return;
    }
    std::string text = script.utf8();
    // The call travels through GLib as a plain pointer; javaScriptDone takes it back.
    auto call = std::make_unique<JavaScriptCall>(JavaScriptCall { WeakPtr<WebView>(RefPtr<WebView>(this)), std::move(completion) });
    webkit_web_view_evaluate_javascript(m_engine->view(), text.c_str(), static_cast<gssize>(text.size()), nullptr,
        nullptr, nullptr, javaScriptDone, call.release());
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
