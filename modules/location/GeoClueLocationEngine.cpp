// The location module: the one place that speaks to GeoClue and GIO (location/LocationModule.h).
#include "location/LocationModule.h"

#include "loop/RunLoop.h"
#include "runtime/Clock.h"
#include "runtime/Log.h"
#include <atomic>
#include <geoclue.h>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace Orvex {

namespace {

constexpr const char* geoClueServiceName = "org.freedesktop.GeoClue2";
constexpr int busCallTimeoutMilliseconds = 2000;

String glibErrorMessage(GError* error)
{
    return error && error->message ? String(error->message) : String("unknown error");
}

// Asks the bus daemon about GeoClue in one of two ways: NameHasOwner takes the name and asks
// whether it is owned now, while ListActivatableNames takes nothing and returns the names the bus
// can start, which are searched here. `replyType` has to fit `method`. False with `error` set
// means the call itself failed.
bool busHasService(GDBusConnection* bus, const char* method, const char* replyType, GError** error)
{
    GVariant* reply
        = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            method, std::string_view(method) == "NameHasOwner" ? g_variant_new("(s)", geoClueServiceName) : nullptr,
            G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE, busCallTimeoutMilliseconds, nullptr, error);
    if (!reply)
        return false;
    bool found = false;
    if (std::string_view(method) == "NameHasOwner")
        g_variant_get(reply, "(b)", &found);
    else {
        GVariantIter* names = nullptr;
        g_variant_get(reply, "(as)", &names);
        const char* name = nullptr;
        while (!found && g_variant_iter_loop(names, "&s", &name))
            found = std::string_view(name) == geoClueServiceName;
        g_variant_iter_free(names);
    }
    g_variant_unref(reply);
    return found;
}

} // namespace

// The desktop's location service (GeoClue over the system D-Bus), as GeoClueLocationSource describes it.
class GeoClueLocationEngine final : public LocationSource {
public:
    explicit GeoClueLocationEngine(const char* desktopID) : m_desktopID(desktopID), m_channel(make<Channel>()) { }
    ~GeoClueLocationEngine() override;

    String unavailableReason() override;
    bool isDenied() override;
    void start(Handler) override;
    void stop() override;
    void refresh() override;

    // What the service thread hands fixes through: it outlives the source while a fix is on its way.
    struct Channel;
    struct Session;

private:
    // Kept as a bare pointer that the service thread reads later, so the text must outlive the
    // engine.
    const char* m_desktopID;
    RefPtr<Channel> m_channel;
    // Serialises `start` and `stop`, which replace `m_session`. It is taken before the channel's
    // mutex, and the session's thread does not take it, so that thread does not wait on a lock its
    // joiner holds.
    std::mutex m_sessionMutex;
    std::unique_ptr<Session> m_session;
};

struct GeoClueLocationEngine::Channel : RefCounted<Channel> {
    std::mutex mutex;
    Handler handler;
    // Goes up with each start and stop, and a fix carries the number of its session. A fix sent
    // under 1 that reaches the main loop after `stop` has made it 2 is dropped.
    uint64_t generation { 0 };
    std::optional<LocationFix> last;
    // Set on the service thread and read by `isDenied` without the mutex, hence atomic. Nothing
    // here resets it, so a refusal holds for the engine's life.
    std::atomic<bool> denied { false };

    void failed(const String& reason, bool wasDenied)
    {
        if (wasDenied)
            denied = true;
        Log::write("The location service gives no position: %@", { reason });
    }

    // Called on the service thread or from `refresh`; the fix is delivered on the main run loop.
    // The posted function holds its own reference to the channel, which may by then be all that
    // keeps it alive.
    void received(const LocationFix& fix, uint64_t fixGeneration)
    {
        RunLoop::main().post([protectedThis = RefPtr(this), fix, fixGeneration] {
            Handler current;
            {
                std::lock_guard lock(protectedThis->mutex);
                if (fixGeneration != protectedThis->generation)
                    return;
                protectedThis->last = fix;
                current = protectedThis->handler;
            }
            // The handler is called through a copy with the mutex released, so it can itself call
            // `stop` or `refresh`, which lock the same mutex. A refresh after `stop` finds it
            // empty and calls nothing.
            if (current)
                current(fix);
        });
    }
};

// One GeoClue client, driven by a GLib main loop on its own thread from start to stop.
struct GeoClueLocationEngine::Session {
    RefPtr<Channel> channel;
    uint64_t generation;
    const char* desktopID;
    GMainContext* context { g_main_context_new() };
    // Has to stay declared after `context`: members are initialised in declaration order and the
    // loop is built on it.
    GMainLoop* loop { g_main_loop_new(context, FALSE) };
    GCancellable* cancellable { g_cancellable_new() };
    GClueSimple* simple { nullptr };
    std::thread thread;

    Session(RefPtr<Channel> sessionChannel, uint64_t sessionGeneration, const char* sessionDesktopID)
        : channel(std::move(sessionChannel))
        , generation(sessionGeneration)
        , desktopID(sessionDesktopID)
    {
        thread = std::thread([this] { run(); });
    }

    ~Session()
    {
        g_cancellable_cancel(cancellable);
        g_main_context_invoke(
            context,
            [](gpointer loop) {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            loop);
        // The thread works with the GLib objects and with this session, so they are released only
        // after it has ended.
        thread.join();
        if (simple)
            g_object_unref(simple);
        g_object_unref(cancellable);
        g_main_loop_unref(loop);
        g_main_context_unref(context);
    }

    void run()
    {
        // Makes this context the thread's default before the client is requested, so that
        // `created` and later signals arrive in the loop run here rather than in the process's
        // default context.
        g_main_context_push_thread_default(context);
        gclue_simple_new(desktopID, GCLUE_ACCURACY_LEVEL_EXACT, cancellable, &Session::created, this);
        g_main_loop_run(loop);
        g_main_context_pop_thread_default(context);
    }

    static void created(GObject*, GAsyncResult* result, gpointer data)
    {
        auto* session = static_cast<Session*>(data);
        GError* error = nullptr;
        GClueSimple* simple = gclue_simple_new_finish(result, &error);
        if (!simple) {
            // Cancellation comes from the destructor and is no failure, so it is neither logged
            // nor counted as a denial.
            if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
                bool denied = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED);
                session->channel->failed(glibErrorMessage(error), denied);
            }
            g_clear_error(&error);
            return;
        }
        session->simple = simple;
        g_signal_connect(simple, "notify::location", G_CALLBACK(&Session::locationChanged), session);
        // The signal tells only of changes after it is connected, so a location the client already
        // has is fetched by hand.
        locationChanged(simple, nullptr, session);
    }

    static void locationChanged(GClueSimple* simple, GParamSpec*, gpointer data)
    {
        auto* session = static_cast<Session*>(data);
        GClueLocation* location = gclue_simple_get_location(simple);
        if (!location)
            return;
        LocationFix fix;
        fix.coordinate = { gclue_location_get_latitude(location), gclue_location_get_longitude(location) };
        fix.horizontalAccuracy = gclue_location_get_accuracy(location);
        fix.speed = gclue_location_get_speed(location);
        fix.timestamp = Clock::now();
        if (GVariant* stamp = gclue_location_get_timestamp(location)) {
            guint64 seconds = 0, microseconds = 0;
            g_variant_get(stamp, "(tt)", &seconds, &microseconds);
            // The service's stamp replaces the time of arrival when it has one: 1700000000 seconds
            // and 500000 microseconds give 1700000000.5. Zero seconds count as no stamp and keep
            // the current time.
            if (seconds)
                fix.timestamp = Date::fromUnixTime(static_cast<double>(seconds) + microseconds / 1e6);
        }
        session->channel->received(fix, session->generation);
    }
};

GeoClueLocationEngine::~GeoClueLocationEngine()
{
    stop();
}

bool GeoClueLocationEngine::isDenied()
{
    return m_channel->denied;
}

String GeoClueLocationEngine::unavailableReason()
{
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (!bus) {
        String reason = "No system bus for the location service: " + glibErrorMessage(error);
        g_clear_error(&error);
        return reason;
    }
    // A service that is not running but can be started on demand counts as available. The second
    // question is skipped if the first call failed, so `error` is still empty when it is passed
    // again and keeps the first cause.
    bool found = busHasService(bus, "NameHasOwner", "(b)", &error)
        || (!error && busHasService(bus, "ListActivatableNames", "(as)", &error));
    g_object_unref(bus);
    if (found)
        return {};
    String reason = error ? "The location service cannot be reached: " + glibErrorMessage(error)
                          : String("No location service (GeoClue) on this system");
    g_clear_error(&error);
    return reason;
}

void GeoClueLocationEngine::start(Handler handler)
{
    std::lock_guard sessionLock(m_sessionMutex);
    // The old session's thread is joined before the new one starts.
    m_session.reset();
    uint64_t generation;
    {
        // The new generation is set after the old session is gone and before the new one is
        // created, which must carry it; fixes of the old session still queued no longer match.
        std::lock_guard lock(m_channel->mutex);
        m_channel->handler = std::move(handler);
        generation = ++m_channel->generation;
    }
    m_session = std::make_unique<Session>(m_channel, generation, m_desktopID);
}

// The service reports only when the position changes, so a new listener gets the last one it reported.
void GeoClueLocationEngine::refresh()
{
    std::optional<LocationFix> last;
    uint64_t generation;
    {
        std::lock_guard lock(m_channel->mutex);
        last = m_channel->last;
        generation = m_channel->generation;
    }
    if (last)
        m_channel->received(*last, generation);
}

void GeoClueLocationEngine::stop()
{
    std::lock_guard sessionLock(m_sessionMutex);
    {
        std::lock_guard lock(m_channel->mutex);
        // Handler and generation change first, so queued fixes are void before the session is torn
        // down. `last` is kept for a later `refresh`. A second call, as from the destructor, finds
        // no session and the reset does nothing.
        m_channel->handler = nullptr;
        ++m_channel->generation;
    }
    m_session.reset();
}

namespace {

RefPtr<LocationSource> createDesktopSource(const char* desktopID)
{
    return make<GeoClueLocationEngine>(desktopID);
}

} // namespace

} // namespace Orvex

extern "C" __attribute__((visibility("default"))) const Orvex::LocationModule* orvexLocationModule()
{
    static const Orvex::LocationModule module { Orvex::LocationModule::description.version,
        Orvex::createDesktopSource };
    return &module;
}
