// iBeacon advertising through BlueZ on the system bus (net/SystemBusModule.h).
#include "BlueZBeaconAdvertiser.h"

#include "loop/RunLoop.h"
#include <charconv>
#include <gio/gio.h>
#include <mutex>
#include <string>
#include <thread>

namespace Orvex {

namespace {

constexpr const char* bluezName = "org.bluez";
constexpr const char* advertisementPath = "/org/orvex/beacon";
constexpr int callTimeout = 10000;
constexpr int8_t measuredPower = -59;

const char* const advertisementInterface = R"(<node>
  <interface name="org.bluez.LEAdvertisement1">
    <method name="Release"/>
    <property name="Type" type="s" access="read"/>
    <property name="ManufacturerData" type="a{qv}" access="read"/>
    <property name="LocalName" type="s" access="read"/>
  </interface>
</node>)";

String messageOf(const char* what, GError* error)
{
    String message = String(what) + String(": ") + String(error ? error->message : "unknown error");
    g_clear_error(&error);
    return message;
}

} // namespace

struct BlueZBeaconAdvertiser::State {
    GMainContext* context { nullptr };
    GMainLoop* loop { nullptr };
    std::thread thread;
    GDBusConnection* bus { nullptr };
    std::string adapter;
    guint subscription { 0 };
    guint registration { 0 };
    GDBusNodeInfo* node { nullptr };
    std::mutex lock;
    StateHandler handler;
    std::vector<uint8_t> data;
    std::string localName;

    void report(int64_t state)
    {
        StateHandler copy;
        {
            std::lock_guard guard(lock);
            copy = handler;
        }
        if (copy)
            RunLoop::main().post([copy, state] { copy(state); });
    }

    // Runs `work` with the loop's context as the thread's default, so that the signal subscriptions
    // and exported objects it makes are served there.
    template<typename Work> void inLoopContext(const Work& work)
    {
        g_main_context_push_thread_default(context);
        work();
        g_main_context_pop_thread_default(context);
    }
};

BlueZBeaconAdvertiser::BlueZBeaconAdvertiser()
    : m_state(std::make_unique<State>())
{
    m_state->context = g_main_context_new();
    m_state->loop = g_main_loop_new(m_state->context, false);
    m_state->thread = std::thread([loop = m_state->loop, context = m_state->context] {
        g_main_context_push_thread_default(context);
        g_main_loop_run(loop);
        g_main_context_pop_thread_default(context);
    });
    m_state->node = g_dbus_node_info_new_for_xml(advertisementInterface, nullptr);
}

BlueZBeaconAdvertiser::~BlueZBeaconAdvertiser()
{
    stopAdvertising();
    if (m_state->bus && m_state->subscription)
        g_dbus_connection_signal_unsubscribe(m_state->bus, m_state->subscription);
    // Quitting through the loop's own context also ends a loop that has not started running yet.
    GSource* quit = g_idle_source_new();
    g_source_set_callback(quit, [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
    }, m_state->loop, nullptr);
    g_source_attach(quit, m_state->context);
    g_source_unref(quit);
    if (m_state->thread.joinable())
        m_state->thread.join();
    if (m_state->bus)
        g_object_unref(m_state->bus);
    if (m_state->node)
        g_dbus_node_info_unref(m_state->node);
    g_main_loop_unref(m_state->loop);
    g_main_context_unref(m_state->context);
}

std::optional<std::vector<uint8_t>> BlueZBeaconAdvertiser::manufacturerData(const Beacon& beacon)
{
    std::string text = beacon.proximityUUID.isNull() ? std::string() : beacon.proximityUUID.utf8();
    std::vector<uint8_t> data { 0x02, 0x15 };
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
    if (data.size() != 18 || high >= 0)
        return std::nullopt;
    data.push_back(uint8_t(beacon.major >> 8));
    data.push_back(uint8_t(beacon.major & 0xFF));
    data.push_back(uint8_t(beacon.minor >> 8));
    data.push_back(uint8_t(beacon.minor & 0xFF));
    data.push_back(uint8_t(measuredPower));
    return data;
}

void BlueZBeaconAdvertiser::open(StateHandler handler)
{
    State& state = *m_state;
    {
        std::lock_guard guard(state.lock);
        state.handler = std::move(handler);
    }
    if (!state.bus) {
        GError* error = nullptr;
        state.bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
        g_clear_error(&error);
    }
    if (!state.bus)
        return state.report(stateUnsupported);
    GVariant* objects = g_dbus_connection_call_sync(state.bus, bluezName, "/", "org.freedesktop.DBus.ObjectManager", "GetManagedObjects",
        nullptr, G_VARIANT_TYPE("(a{oa{sa{sv}}})"), G_DBUS_CALL_FLAGS_NONE, callTimeout, nullptr, nullptr);
    if (!objects)
        return state.report(stateUnsupported);
    GVariantIter* paths = nullptr;
    g_variant_get(objects, "(a{oa{sa{sv}}})", &paths);
    const char* path = nullptr;
    GVariant* interfaces = nullptr;
    bool powered = false;
    state.adapter.clear();
    while (state.adapter.empty() && g_variant_iter_next(paths, "{&o@a{sa{sv}}}", &path, &interfaces)) {
        GVariant* adapter = g_variant_lookup_value(interfaces, "org.bluez.Adapter1", G_VARIANT_TYPE("a{sv}"));
        GVariant* manager = g_variant_lookup_value(interfaces, "org.bluez.LEAdvertisingManager1", G_VARIANT_TYPE("a{sv}"));
        if (adapter && manager) {
            state.adapter = path;
            g_variant_lookup(adapter, "Powered", "b", &powered);
        }
        if (adapter)
            g_variant_unref(adapter);
        if (manager)
            g_variant_unref(manager);
        g_variant_unref(interfaces);
    }
    g_variant_iter_free(paths);
    g_variant_unref(objects);
    if (state.adapter.empty())
        return state.report(stateUnsupported);
    if (!state.subscription) {
        state.inLoopContext([&] {
            state.subscription = g_dbus_connection_signal_subscribe(state.bus, bluezName, "org.freedesktop.DBus.Properties",
                "PropertiesChanged", state.adapter.c_str(), "org.bluez.Adapter1", G_DBUS_SIGNAL_FLAGS_NONE,
                [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters, gpointer data) {
                    GVariant* changed = nullptr;
                    g_variant_get(parameters, "(&s@a{sv}@as)", nullptr, &changed, nullptr);
                    gboolean on = false;
                    if (changed && g_variant_lookup(changed, "Powered", "b", &on))
                        static_cast<State*>(data)->report(on ? statePoweredOn : statePoweredOff);
                    if (changed)
                        g_variant_unref(changed);
                },
                &state, nullptr);
        });
    }
    state.report(powered ? statePoweredOn : statePoweredOff);
}

String BlueZBeaconAdvertiser::startAdvertising(const Beacon& beacon)
{
    State& state = *m_state;
    if (!state.bus || state.adapter.empty())
        return "Bluetooth LE advertising needs BlueZ with an adapter that advertises, and there is none on this machine.";
    auto data = manufacturerData(beacon);
    if (!data)
        return "The beacon's proximity UUID is not a UUID.";
    stopAdvertising();
    state.data = std::move(*data);
    state.localName = beacon.localName.isNull() ? std::string() : beacon.localName.utf8();

    static const GDBusInterfaceVTable table {
        [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*, GDBusMethodInvocation* invocation, gpointer) {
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
            g_variant_builder_init(&builder, G_VARIANT_TYPE("a{qv}"));
            g_variant_builder_add(&builder, "{qv}", guint16(0x004C),
                g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, owner.data.data(), owner.data.size(), 1));
            return g_variant_builder_end(&builder);
        },
        nullptr,
        {},
    };
    GError* error = nullptr;
    state.inLoopContext([&] {
        state.registration = g_dbus_connection_register_object(state.bus, advertisementPath, state.node->interfaces[0], &table, &state, nullptr, &error);
    });
    if (!state.registration)
        return messageOf("The beacon could not be offered to BlueZ", error);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
    GVariant* answer = g_dbus_connection_call_sync(state.bus, bluezName, state.adapter.c_str(), "org.bluez.LEAdvertisingManager1",
        "RegisterAdvertisement", g_variant_new("(oa{sv})", advertisementPath, &options), nullptr, G_DBUS_CALL_FLAGS_NONE, callTimeout,
        nullptr, &error);
    if (!answer) {
        g_dbus_connection_unregister_object(state.bus, state.registration);
        state.registration = 0;
        return messageOf("BlueZ did not start advertising", error);
    }
    g_variant_unref(answer);
    return String();
}

void BlueZBeaconAdvertiser::stopAdvertising()
{
    State& state = *m_state;
    if (!state.bus || !state.registration)
        return;
    GVariant* answer = g_dbus_connection_call_sync(state.bus, bluezName, state.adapter.c_str(), "org.bluez.LEAdvertisingManager1",
        "UnregisterAdvertisement", g_variant_new("(o)", advertisementPath), nullptr, G_DBUS_CALL_FLAGS_NONE, callTimeout, nullptr, nullptr);
    if (answer)
        g_variant_unref(answer);
    g_dbus_connection_unregister_object(state.bus, state.registration);
    state.registration = 0;
}

} // namespace Orvex
