// The web module: the one place that speaks to WebKitGTK and GTK. The platform loads it at the first
// web page (web/WebViewEngine.h), so that processes that show none never load those libraries.
#include "image/Bitmap.h"
#include "image/Image.h"
#include "loop/RunLoop.h"
#include "loop/Timer.h"
#include "runtime/WeakPtr.h"
#include "web/WebViewEngine.h"
#include <cstdlib>
#include <cstring>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace Orvex {

namespace {

bool startWebEngine(String* reason)
{
    // Off-screen drawing in software works on every display, virtual ones included; a user's own
    // setting of these variables wins.
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
    // The last argument 0 leaves a value that is already set. Both variables must be in place
    // before a web view exists, because WebKit's helper processes inherit the environment.
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
    // Unlike gtk_init, which ends the process when no display opens, this variant reports the
    // failure and lets the caller go on without web pages.
    if (!gtk_init_check(nullptr, nullptr)) {
        if (reason)
            *reason = "The display cannot be opened to show web pages.";
        return false;
    }
    return true;
}

// Keeps GLib's null apart from an empty text by answering a null String. The text stays the
// caller's to free where GLib hands over ownership.
String stringFromGLib(const char* text)
{
    return text ? String::fromUTF8(text) : String();
}

// Copies the surface's pixels into a bitmap of its own, so the caller may destroy the surface
// afterwards. Null stands for no surface, an unsuitable kind or format, or a bitmap that could not
// be created.
RefPtr<Image> imageFromSurface(cairo_surface_t* surface)
{
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE)
        return nullptr;
    // Pending drawing must reach the surface's memory before the pixels are read directly.
    cairo_surface_flush(surface);
    int width = cairo_image_surface_get_width(surface);
    int height = cairo_image_surface_get_height(surface);
    RefPtr<Bitmap> bitmap = Bitmap::create(width, height);
    if (!bitmap || cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32)
        return nullptr;
    const unsigned char* pixels = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    // Cairo's rows start stride bytes apart, which need not equal the width times 4, so each row's
    // start is computed from the stride. The multiplication is done in size_t so that a large
    // surface does not overflow int.
    for (int y = 0; y < height; ++y)
        std::memcpy(bitmap->row(y), pixels + static_cast<size_t>(stride) * y, bitmap->bytesPerRow());
    return Image::create(bitmap, 1);
}

// What one script evaluation carries to its answer. The view is held weakly, so a slow script does
// not keep it alive.
struct JavaScriptCall {
    WeakPtr<WebView> view;
    WebView::JavaScriptCompletion completion;
};

void javaScriptDone(GObject* source, GAsyncResult* result, gpointer data)
{
    // Takes back the object that evaluateJavaScript released, so it is freed however this function
    // ends.
    std::unique_ptr<JavaScriptCall> call(static_cast<JavaScriptCall*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    Value answer;
    String message;
    if (error) {
        message = stringFromGLib(error->message);
        g_error_free(error);
    } else if (value) {
        // Strings, booleans and numbers are carried over, numbers as doubles: the script 1 + 1
        // answers 2.0. Other results, such as undefined or an object, leave the answer an empty
        // Value with no message, so they do not look like errors.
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
    // The answer is dropped when the view has gone in the meantime. The engine itself is not
    // touched here, because it may be gone as well.
    if (call->completion && call->view.strongRef())
        call->completion(answer, message);
}

// The engine's off-screen window and web view for one WebView, and the serving of GLib's events from
// the main run loop while it lives.
class WebKitWebViewEngine final : public WebViewEngine {
public:
    explicit WebKitWebViewEngine(WebView& owner) : m_owner(&owner)
    {
        // An off-screen window lets the web view be laid out and drawn without anything appearing
        // on the display; the picture is fetched through snapshot.
        m_window = gtk_offscreen_window_new();
        m_view = WEBKIT_WEB_VIEW(webkit_web_view_new());
        WebKitSettings* settings = webkit_web_view_get_settings(m_view);
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
        gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_view));
        // The size is set before the widgets are shown, so the first layout already uses the
        // owner's bounds.
        resize(owner.bounds().size);
        gtk_widget_show_all(m_window);
        // The handlers get this as a plain pointer, which is why the destructor must disconnect
        // them before the object goes.
        g_signal_connect(m_view, "load-changed", G_CALLBACK(loadChanged), this);
        g_signal_connect(m_view, "load-failed", G_CALLBACK(loadFailed), this);
        g_signal_connect(m_view, "decide-policy", G_CALLBACK(decidePolicy), this);
        g_signal_connect(m_view, "notify::title", G_CALLBACK(titleChanged), this);
        // GLib has no loop of its own running here, so a repeating timer serves its events every 5
        // milliseconds. FALSE means never waiting for an event, and the limit of 256 in one turn
        // keeps a busy page from holding up the main run loop. Without this pump no signal, script
        // answer or snapshot would arrive.
        m_pump = RunLoop::main().scheduleTimer(std::chrono::milliseconds(5), true, [] {
            for (int served = 0; served < 256 && g_main_context_iteration(nullptr, FALSE); ++served) { }
        });
    }

    ~WebKitWebViewEngine() override
    {
        // The order matters: first no signal can reach this object any more, then the snapshot
        // under way is cancelled so that snapshotDone does not use it, and last the window is
        // destroyed, taking the web view inside it along.
        g_signal_handlers_disconnect_by_data(m_view, this);
        g_cancellable_cancel(m_cancellable);
        g_object_unref(m_cancellable);
        gtk_widget_destroy(m_window);
    }

    void resize(Size size) override
    {
        // GTK needs a size of at least 1 × 1, so an empty view of 0 × 0 is raised to that.
        // Fractions are cut off: 320.7 becomes 320.
        int width = std::max(1, static_cast<int>(size.width));
        int height = std::max(1, static_cast<int>(size.height));
        gtk_widget_set_size_request(GTK_WIDGET(m_view), width, height);
        gtk_window_resize(GTK_WINDOW(m_window), width, height);
    }

    void setAllowFileAccessFromFileURLs(bool allow) override
    {
        webkit_settings_set_allow_file_access_from_file_urls(webkit_web_view_get_settings(m_view), allow);
    }
    bool allowFileAccessFromFileURLs() const override
    {
        // Read from WebKit's settings rather than from a copy here, so the two cannot differ. The
        // constructor starts it off as not allowed.
        return webkit_settings_get_allow_file_access_from_file_urls(webkit_web_view_get_settings(m_view));
    }
    void loadURL(const String& url) override { webkit_web_view_load_uri(m_view, url.utf8().c_str()); }
    void loadHTMLString(const String& html, const String& baseURL) override
    {
        // A null and an empty base address are treated alike and passed as a null pointer, which
        // makes WebKit use about:blank. The string is kept in a local so that the pointer stays
        // valid during the call.
        std::string base = baseURL.isNull() ? std::string() : baseURL.utf8();
        webkit_web_view_load_html(m_view, html.utf8().c_str(), base.empty() ? nullptr : base.c_str());
    }
    void reload() override { webkit_web_view_reload(m_view); }
    void stopLoading() override { webkit_web_view_stop_loading(m_view); }
    bool isLoading() const override { return webkit_web_view_is_loading(m_view); }
    bool canGoBack() const override { return webkit_web_view_can_go_back(m_view); }
    bool canGoForward() const override { return webkit_web_view_can_go_forward(m_view); }
    void goBack() override { webkit_web_view_go_back(m_view); }
    void goForward() override { webkit_web_view_go_forward(m_view); }

    // The index counts from the current page: 0 is that page, -1 the one before, 1 the one after.
    // Where the list has no such entry the answer is nullopt, which differs from an entry with a
    // null address.
    std::optional<String> backForwardItemURL(int index) const override
    {
        WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(m_view);
        WebKitBackForwardListItem* item = webkit_back_forward_list_get_nth_item(list, index);
        if (!item)
            return std::nullopt;
        return stringFromGLib(webkit_back_forward_list_item_get_uri(item));
    }

    void goToBackForwardItem(int index) override
    {
        WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(m_view);
        // An index without an entry does nothing, and no error is reported.
        if (WebKitBackForwardListItem* item = webkit_back_forward_list_get_nth_item(list, index))
            webkit_web_view_go_to_back_forward_list_item(m_view, item);
    }

    String title() const override { return stringFromGLib(webkit_web_view_get_title(m_view)); }
    String url() const override { return stringFromGLib(webkit_web_view_get_uri(m_view)); }

    void evaluateJavaScript(const String& script, WebView::JavaScriptCompletion completion) override
    {
        std::string text = script.utf8();
        // The call travels through GLib as a plain pointer; javaScriptDone takes it back.
        auto call = std::make_unique<JavaScriptCall>(
            JavaScriptCall { WeakPtr<WebView>(RefPtr<WebView>(m_owner)), std::move(completion) });
        // Ownership passes to javaScriptDone with release. No cancellable is given, so destroying
        // the engine does not cancel the script, and the answer can arrive later; the weak view in
        // the call covers that case.
        webkit_web_view_evaluate_javascript(m_view, text.c_str(), static_cast<gssize>(text.size()), nullptr, nullptr,
            nullptr, javaScriptDone, call.release());
    }

private:
    static void loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data)
    {
        auto* engine = static_cast<WebKitWebViewEngine*>(data);
        if (event == WEBKIT_LOAD_STARTED) {
            // A new load starts with a clean record, so a failure of the previous page does not
            // hide this one's finish.
            engine->m_failed = false;
            engine->m_owner->engineDidStart();
        } else if (event == WEBKIT_LOAD_FINISHED && !engine->m_failed) {
            // WebKit reports a load as finished after a failure too; the m_failed test means the
            // owner hears either engineDidFail or engineDidFinish for a load, not both. The
            // snapshot is asked for here but arrives later, so engineDidDrawPage normally follows
            // engineDidFinish.
            engine->snapshot();
            engine->m_owner->engineDidFinish();
        }
    }

    static void titleChanged(GObject*, GParamSpec*, gpointer data)
    {
        // No text is passed along; the current one can be read through title.
        static_cast<WebKitWebViewEngine*>(data)->m_owner->engineDidChangeTitle();
    }

    static gboolean loadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer data)
    {
        auto* engine = static_cast<WebKitWebViewEngine*>(data);
        // Set before the owner is told, and read by loadChanged when the finish of this same load
        // comes in.
        engine->m_failed = true;
        WebViewError failure;
        // A cancelled load gets the platform's own code, so the owner can tell it from a real
        // failure; other errors keep the number GLib gave.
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
        // Other kinds of decision, such as new windows and responses, are left to WebKit: FALSE
        // lets its default handling run.
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
            return FALSE;
        auto* engine = static_cast<WebKitWebViewEngine*>(data);
        WebKitNavigationAction* action
            = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        // The owner is asked synchronously with the target address, and its answer settles the
        // decision before this returns. TRUE then tells WebKit that nothing more needs deciding.
        if (engine->m_owner->engineDecidePolicy(stringFromGLib(webkit_uri_request_get_uri(request))))
            webkit_policy_decision_use(decision);
        else
            webkit_policy_decision_ignore(decision);
        return TRUE;
    }

    void snapshot()
    {
        // Takes the visible part of the page, not its full length. The engine travels as a plain
        // pointer, so the cancellable is what tells snapshotDone that the engine has gone.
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
        // The pointer is used only after the cancelled case has returned, since by then it may
        // point to a destroyed engine. After another error the surface is null, so the owner is
        // still called, with a null image.
        auto* engine = static_cast<WebKitWebViewEngine*>(data);
        engine->m_owner->engineDidDrawPage(imageFromSurface(surface));
        if (surface)
            cairo_surface_destroy(surface);
    }

    // Not owned, and used without a check by the handlers, so the view must outlive its engine.
    WebView* m_owner;
    GtkWidget* m_window { nullptr };
    WebKitWebView* m_view { nullptr };
    // Shared by the engine's snapshots, so one cancel in the destructor reaches whichever are
    // still under way.
    GCancellable* m_cancellable { g_cancellable_new() };
    Timer m_pump;
    bool m_failed { false };
};

std::unique_ptr<WebViewEngine> createEngine(WebView& owner)
{
    return std::make_unique<WebKitWebViewEngine>(owner);
}

} // namespace

} // namespace Orvex

// The exported entry point, with C linkage so that it can be found by its plain name once the
// library is loaded.
extern "C" __attribute__((visibility("default"))) const Orvex::WebEngineModule* orvexWebEngineModule()
{
    // Made at the first call and valid as long as the library stays loaded; the caller does not
    // own it. The version comes first, then the two functions, in the order of WebEngineModule's
    // fields.
    static const Orvex::WebEngineModule module { Orvex::WebEngineModule::description.version, Orvex::startWebEngine,
        Orvex::createEngine };
    return &module;
}
