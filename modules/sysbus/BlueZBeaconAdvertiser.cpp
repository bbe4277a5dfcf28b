// iBeacon advertising through BlueZ on the system bus (net/SystemBusModule.h).
#include "BlueZBeaconAdvertiser.h"

#include "loop/RunLoop.h"
#include <charconv>
#include <deque>
#include <functional>
#include <gio/gio.h>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace Orvex {

namespace {

constexpr const char* bluezName = "org.bluez";
constexpr const char* advertisementPath = "/org/orvex/beacon";
// In milliseconds: ten seconds for each call on the bus.
constexpr int callTimeout = 10000;
// Signal strength at one metre, in dBm, as receivers use it to estimate distance. It is sent as a
// two's complement byte: -59 becomes 256 - 59 = 197, or 0xC5.
constexpr int8_t measuredPower = -59;

// What the exported object declares to BlueZ. The property getter in startOnLoop() tells these
// names apart and treats what is neither Type nor LocalName as ManufacturerData, so a property
// added here needs a branch there.
const char* const advertisementInterface = R"(<node>
  <interface name="org.bluez.LEAdvertisement1">
    <method name="Release"/>
    <property name="Type" type="s" access="read"/>
    <property name="ManufacturerData" type="a{qv}" access="read"/>
    <property name="LocalName" type="s" access="read"/>
  </interface>
</node>)";

// Takes over the error and frees it, so the caller must not use its pointer afterwards. A null
// error is allowed.
String messageOf(const char* what, GError* error)
{
    String message = String(what) + String(": ") + String(error ? error->message : "unknown error");
    g_clear_error(&error);
    return message;
}

} // namespace

// Everything that the loop's thread and its callbacks work on. Callbacks hold plain pointers to
// it, so the destructor ends the loop before this is freed.
struct BlueZBeaconAdvertiser::State {
    GMainContext* context { nullptr };
    GMainLoop* loop { nullptr };
    std::thread thread;
    GDBusNodeInfo* node { nullptr };
    // The loop's thread alone reads and writes these.
    GDBusConnection* bus { nullptr };
    std::string adapter;
    guint subscription { 0 };
    // The exported object's id, or 0 when nothing is offered to BlueZ.
    guint registration { 0 };
    // Raised by every stop, so that the answer to a start that was stopped meanwhile changes nothing.
    uint64_t generation { 0 };
    std::vector<uint8_t> data;
    std::string localName;
    // Any thread.
    std::mutex lock;
    StateHandler handler;
    // The work for the loop's thread, oldest first, under `lock`: what it captures is handed over under a
    // lock ThreadSanitizer sees (glib's own locks are futexes it cannot).
    std::deque<std::function<void()>> work;

    void report(int64_t state)
    {
        // The handler is copied under the lock and called later on the main loop with no lock
        // held, so it may itself call open(). A state already posted still goes to the handler
        // that was set at that time.
        StateHandler copy;
        {
            std::lock_guard guard(lock);
            copy = handler;
        }
        if (copy)
            RunLoop::main().post([copy, state] { copy(state); });
    }

    // Runs the work on the loop's thread, in the order given: the bus calls wait there, never on the
    // caller's thread, and the signals and BlueZ's calls into the exported object are served there.
    void onLoop(std::function<void()> item)
    {
        {
            std::lock_guard guard(lock);
            work.push_back(std::move(item));
        }
        // One call for each item queued, each running the oldest item.
        g_main_context_invoke(context, [](gpointer data) -> gboolean {
            static_cast<State*>(data)->runNextOnLoop();
            return G_SOURCE_REMOVE;
        }, this);
    }

    void runNextOnLoop()
    {
        std::function<void()> next;
        {
            std::lock_guard guard(lock);
            if (work.empty())
                return;
            // Taken out under the lock but run after it is released, since the work may call
            // report(), which takes the same lock.
            next = std::move(work.front());
            work.pop_front();
        }
        next();
    }

    void openOnLoop();
    void startOnLoop(StartCompletion);
    void stopOnLoop();
    // Runs on the loop's thread, and once more in the destructor after that thread has ended.
    void dropBus();
};

namespace {

// Posts even the errors that are known at once, so a completion never runs inside
// startAdvertising(). An empty error means success.
void completeOnMain(const BeaconAdvertiser::StartCompletion& completion, String error)
{
    RunLoop::main().post([completion, error = std::move(error)] { completion(error); });
}

} // namespace

BlueZBeaconAdvertiser::BlueZBeaconAdvertiser()
    : m_state(std::make_unique<State>())
{
    m_state->context = g_main_context_new();
    m_state->loop = g_main_loop_new(m_state->context, false);
    m_state->thread = std::thread([loop = m_state->loop, context = m_state->context] {
        // GDBus delivers signals, answers and calls into exported objects to the context that is
        // the thread's default when they are set up. Without this they would go to the global
        // context, which this loop does not run.
        g_main_context_push_thread_default(context);
        g_main_loop_run(loop);
        g_main_context_pop_thread_default(context);
    });
    m_state->node = g_dbus_node_info_new_for_xml(advertisementInterface, nullptr);
}

BlueZBeaconAdvertiser::~BlueZBeaconAdvertiser()
{
    // Queued like any other work, so it runs before the quit below and withdraws an advertisement
    // that is still on the air.
    stopAdvertising();
    // Quitting at idle priority comes after the work queued before it; through the loop's own context it
    // also ends a loop that has not started running yet.
    GSource* quit = g_idle_source_new();
    g_source_set_callback(quit, [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
    }, m_state->loop, nullptr);
    g_source_attach(quit, m_state->context);
    g_source_unref(quit);
    if (m_state->thread.joinable())
        m_state->thread.join();
    // The loop's thread has ended, so its fields may be touched here. The loop and context go
    // last, as the thread used both until the join.
    m_state->dropBus();
    if (m_state->node)
        g_dbus_node_info_unref(m_state->node);
    g_main_loop_unref(m_state->loop);
    g_main_context_unref(m_state->context);
}

// Builds the 23 bytes of an iBeacon: a 2-byte prefix, 16 of UUID, 2 each of major and minor, and 1
// of power. The prefix's 0x15 is 21, the number of bytes after it. Gives nullopt when the UUID is
// null or malformed.
std::optional<std::vector<uint8_t>> BlueZBeaconAdvertiser::manufacturerData(const Beacon& beacon)
{
    std::string text = beacon.proximityUUID.isNull() ? std::string() : beacon.proximityUUID.utf8();
    std::vector<uint8_t> data { 0x02, 0x15 };
    // The first hex digit of a pair, or -1 between pairs. For "E2" it holds 14, and the second
    // digit makes 14 << 4 | 2 = 0xE2.
    int high = -1;
    for (char c : text) {
        if (c == '-')
            continue;
        int value = 0;
        if (std::from_chars(&c, &c + 1, value, 16).ec != std::errc())
            return std::nullopt;
        if (high < 0) {
            high = value;
            continue;
        }
        data.push_back(uint8_t(high << 4 | value));
        high = -1;
    }
    // 2 prefix bytes and 16 of UUID. The second test catches an odd digit left over: 33 digits
    // also give 18 bytes but leave one waiting.
    if (data.size() != 18 || high >= 0)
        return std::nullopt;
    // High byte first: a major of 258 is sent as 0x01, 0x02.
    data.push_back(uint8_t(beacon.major >> 8));
    data.push_back(uint8_t(beacon.major & 0xFF));
    data.push_back(uint8_t(beacon.minor >> 8));
    data.push_back(uint8_t(beacon.minor & 0xFF));
    data.push_back(uint8_t(measuredPower));
    return data;
}

void BlueZBeaconAdvertiser::open(StateHandler handler)
{
    {
        // Stored before the work is queued, so that the report from openOnLoop() finds the new
        // handler.
        std::lock_guard guard(m_state->lock);
        m_state->handler = std::move(handler);
    }
    State* state = m_state.get();
    state->onLoop([state] { state->openOnLoop(); });
}

void BlueZBeaconAdvertiser::State::dropBus()
{
    if (!bus)
        return;
    // The signal callback holds a pointer to this state, so it is removed before the connection is
    // let go.
    if (subscription)
        g_dbus_connection_signal_unsubscribe(bus, subscription);
    subscription = 0;
    g_object_unref(bus);
    bus = nullptr;
}

// Connects if needed, looks for an adapter that can advertise, watches its power and reports the
// state it found. The calls block, but only this loop's thread. Any missing piece on the way is
// reported as unsupported.
void BlueZBeaconAdvertiser::State::openOnLoop()
{
    // The bus may have gone away since the last open. Dropping the dead connection also resets the
    // subscription, so it is made anew on the next one.
    if (bus && g_dbus_connection_is_closed(bus))
        dropBus();
    if (!bus) {
        // A connection of its own: the process's shared one ends the process when the bus goes away.
        GError* error = nullptr;
        char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
        if (address)
            bus = g_dbus_connection_new_for_address_sync(address,
                GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, &error);
        g_free(address);
        g_clear_error(&error);
    }
    if (!bus)
        return report(stateUnsupported);
    // BlueZ lists its objects with their interfaces and properties. Null covers every failure,
    // such as BlueZ not running or a reply of another type.
    GVariant* objects = g_dbus_connection_call_sync(bus, bluezName, "/", "org.freedesktop.DBus.ObjectManager", "GetManagedObjects",
        nullptr, G_VARIANT_TYPE("(a{oa{sa{sv}}})"), G_DBUS_CALL_FLAGS_NONE, callTimeout, nullptr, nullptr);
    if (!objects)
        return report(stateUnsupported);
    GVariantIter* paths = nullptr;
    g_variant_get(objects, "(a{oa{sa{sv}}})", &paths);
    const char* path = nullptr;
    GVariant* interfaces = nullptr;
    gboolean powered = false;
    adapter.clear();
    // Stops at the first object that is both an adapter and an advertising manager. Testing the
    // adapter first matters: otherwise one more entry would be fetched after the match and its
    // reference never released.
    while (adapter.empty() && g_variant_iter_next(paths, "{&o@a{sa{sv}}}", &path, &interfaces)) {
        GVariant* adapterProperties = g_variant_lookup_value(interfaces, "org.bluez.Adapter1", G_VARIANT_TYPE("a{sv}"));
        GVariant* manager = g_variant_lookup_value(interfaces, "org.bluez.LEAdvertisingManager1", G_VARIANT_TYPE("a{sv}"));
        if (adapterProperties && manager) {
            // The path is borrowed from the reply, so it is copied before the reply is released
            // below.
            adapter = path;
            g_variant_lookup(adapterProperties, "Powered", "b", &powered);
        }
        if (adapterProperties)
            g_variant_unref(adapterProperties);
        if (manager)
            g_variant_unref(manager);
        g_variant_unref(interfaces);
    }
    g_variant_iter_free(paths);
    g_variant_unref(objects);
    if (adapter.empty())
        return report(stateUnsupported);
    // One subscription for each connection: a repeated open() must not make every change arrive
    // twice.
    if (!subscription) {
        subscription = g_dbus_connection_signal_subscribe(bus, bluezName, "org.freedesktop.DBus.Properties", "PropertiesChanged",
            adapter.c_str(), "org.bluez.Adapter1", G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters, gpointer data) {
                GVariant* changed = nullptr;
                g_variant_get(parameters, "(&s@a{sv}@as)", nullptr, &changed, nullptr);
                gboolean on = false;
                // The signal carries only the properties that changed, so one without Powered
                // reports nothing.
                if (changed && g_variant_lookup(changed, "Powered", "b", &on))
                    static_cast<State*>(data)->report(on ? statePoweredOn : statePoweredOff);
                if (changed)
                    g_variant_unref(changed);
            },
            this, nullptr);
    }
    report(powered ? statePoweredOn : statePoweredOff);
}

void BlueZBeaconAdvertiser::startAdvertising(const Beacon& beacon, StartCompletion completion)
{
    // Checked before anything is queued, so a malformed UUID leaves a running advertisement as it
    // is.
    auto data = manufacturerData(beacon);
    if (!data)
        return completeOnMain(completion, "The beacon's proximity UUID is not a UUID.");
    State* state = m_state.get();
    std::string name = beacon.localName.isNull() ? std::string() : beacon.localName.utf8();
    // Stopping, replacing the data and starting are one piece of work, so no other queued call can
    // come between them. The data changes on the loop's thread, the same one that serves BlueZ's
    // reads of it.
    state->onLoop([state, data = std::move(*data), name = std::move(name), completion = std::move(completion)]() mutable {
        state->stopOnLoop();
        state->data = std::move(data);
        state->localName = std::move(name);
        state->startOnLoop(std::move(completion));
    });
}

// Exports the advertisement object and then asks BlueZ to register it; the completion comes with
// BlueZ's answer. It relies on openOnLoop() having found the bus and the adapter.
void BlueZBeaconAdvertiser::State::startOnLoop(StartCompletion completion)
{
    if (!bus || adapter.empty())
        return completeOnMain(completion, "Bluetooth LE advertising needs BlueZ with an adapter that advertises, and there is none on this machine.");
    static const GDBusInterfaceVTable table {
        [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*, GDBusMethodInvocation* invocation, gpointer) {
            // Release is the only method declared, so every call gets the same empty reply.
            g_dbus_method_invocation_return_value(invocation, nullptr);
        },
        [](GDBusConnection*, const char*, const char*, const char*, const char* name, GError**, gpointer data) -> GVariant* {
            auto& owner = *static_cast<State*>(data);
            std::string_view property(name);
            if (property == "Type")
                return g_variant_new_string("broadcast");
            if (property == "LocalName")
                return g_variant_new_string(owner.localName.c_str());
            GVariantBuilder builder;
            // A dictionary with a single entry, from a 16-bit manufacturer id to the bytes made by
            // manufacturerData(). The bytes are copied into the variant.
            g_variant_builder_init(&builder, G_VARIANT_TYPE("a{qv}"));
            g_variant_builder_add(&builder, "{qv}", guint16(0x004C),
                g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, owner.data.data(), owner.data.size(), 1));
            return g_variant_builder_end(&builder);
        },
        nullptr,
        {},
    };
    GError* error = nullptr;
    // Must come before the call below, because BlueZ reads the object's properties while it
    // handles that call.
    registration = g_dbus_connection_register_object(bus, advertisementPath, node->interfaces[0], &table, this, nullptr, &error);
    if (!registration)
        return completeOnMain(completion, messageOf("The beacon could not be offered to BlueZ", error));
    // What the answer needs, along with the generation at the time of the start. The callback
    // takes ownership and frees it on every path.
    struct Pending {
        State* state;
        uint64_t generation;
        StartCompletion completion;
    };
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
    // BlueZ reads the advertisement's properties before it answers: the call must not block this loop,
    // which serves them.
    g_dbus_connection_call(bus, bluezName, adapter.c_str(), "org.bluez.LEAdvertisingManager1", "RegisterAdvertisement",
        g_variant_new("(oa{sv})", advertisementPath, &options), nullptr, G_DBUS_CALL_FLAGS_NONE, callTimeout, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            GError* error = nullptr;
            GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
            if (answer) {
                g_variant_unref(answer);
                return completeOnMain(pending->completion, String());
            }
            State& owner = *pending->state;
            // Only the start that is still current may withdraw the object. If start A was sent at
            // generation 1 and start B raised it to 2, a late failure of A finds 1 against 2 and
            // leaves B's object alone.
            if (pending->generation == owner.generation && owner.registration) {
                g_dbus_connection_unregister_object(owner.bus, owner.registration);
                owner.registration = 0;
            }
            completeOnMain(pending->completion, messageOf("BlueZ did not start advertising", error));
        },
        new Pending { this, generation, std::move(completion) });
}

void BlueZBeaconAdvertiser::stopAdvertising()
{
    State* state = m_state.get();
    state->onLoop([state] { state->stopOnLoop(); });
}

void BlueZBeaconAdvertiser::State::stopOnLoop()
{
    // Raised even when there is nothing to withdraw, so an earlier start's answer is always
    // recognised as outdated.
    ++generation;
    if (!bus || !registration)
        return;
    // Sent without waiting for an answer: the result would change nothing here.
    g_dbus_connection_call(bus, bluezName, adapter.c_str(), "org.bluez.LEAdvertisingManager1", "UnregisterAdvertisement",
        g_variant_new("(o)", advertisementPath), nullptr, G_DBUS_CALL_FLAGS_NONE, callTimeout, nullptr, nullptr, nullptr);
    // Every start exports at the same path, so the old object has to go before the next one can be
    // registered.
    g_dbus_connection_unregister_object(bus, registration);
    registration = 0;
}

} // namespace Orvex
