// Joining Wi-Fi networks through NetworkManager on the system bus (net/SystemBusModule.h).
#include "NetworkManagerWiFi.h"

#include <algorithm>
#include <gio/gio.h>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace Orvex {

namespace {

// Joins a Wi-Fi network through blocking D-Bus calls to NetworkManager and lists the networks the
// machine is on. A join opens a bus connection, finds the Wi-Fi devices, stops early if one of
// them is on the network, updates and activates the saved profile with that SSID or adds a new
// one, then waits on a private GLib context for the outcome. The helpers share only the bus
// connection passed to them, which must outlive the calls and signal subscriptions made on it.
constexpr const char* managerName = "org.freedesktop.NetworkManager";
constexpr const char* managerPath = "/org/freedesktop/NetworkManager";
constexpr const char* settingsPath = "/org/freedesktop/NetworkManager/Settings";
constexpr const char* activeInterface = "org.freedesktop.NetworkManager.Connection.Active";
constexpr uint32_t wifiDeviceType = 2;
// In milliseconds, so a single call gives up after 25 seconds. It does not bound a whole join,
// which makes several calls in a row and then waits for the activation under a separate limit.
constexpr int callTimeout = 25000;
// NetworkManager's own limit for joining (association, keys, addresses) is below this.
constexpr guint activationTimeoutSeconds = 90;
// NetworkManager numbers an active connection's states in the order they are passed through, so a
// wait can end at this value or above: 1 is still activating, 2 is up, 3 and 4 are going down and
// gone.
constexpr uint32_t activeStateActivated = 2;
constexpr uint32_t activeStateDeactivated = 4;

// Drops one full reference, so a Variant must be given one it owns, such as the result of a
// synchronous call. A floating value meant for a call that consumes it has to stay a raw pointer.
struct VariantDeleter {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using Variant = std::unique_ptr<GVariant, VariantDeleter>;

struct ConnectionDeleter {
    void operator()(GDBusConnection* connection) const { g_object_unref(connection); }
};
using Connection = std::unique_ptr<GDBusConnection, ConnectionDeleter>;

// Takes over the error: its text is copied before it is freed, and the caller's own pointer is
// stale afterwards. A null error is allowed.
String messageOf(const char* what, GError* error)
{
    String message = String(what) + String(": ") + String(error ? error->message : "unknown error");
    g_clear_error(&error);
    return message;
}

// A property of an object of NetworkManager's, or null.
Variant property(GDBusConnection* bus, const char* path, const char* interface, const char* name)
{
    // No error is asked for, since a failed read and a missing property both come back as null.
    // The "(v)" reply type checks only the outer shape, so callers test the type of the value
    // inside before they read it.
    GVariant* answer = g_dbus_connection_call_sync(bus, managerName, path, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", interface, name), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, callTimeout, nullptr, nullptr);
    if (!answer)
        return nullptr;
    GVariant* value = nullptr;
    g_variant_get(answer, "(v)", &value);
    g_variant_unref(answer);
    return Variant(value);
}

// A connection of its own to the system bus with NetworkManager on it, or null with why not. Not the
// process's shared one, which ends the process when the bus goes away.
Connection managerBus(String& reason)
{
    GError* error = nullptr;
    // Connecting by address is what gives a private connection. The flags make this side
    // authenticate as a client and greet the message bus, which must happen before the bus accepts
    // other calls.
    char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    Connection bus(address ? g_dbus_connection_new_for_address_sync(address,
                                 GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                 nullptr, nullptr, &error)
                           : nullptr);
    g_free(address);
    // The address lookup and the connection write to the same error, so one message covers both.
    // On success the error is still null and can be passed to the next call.
    if (!bus) {
        reason = messageOf("Joining Wi-Fi networks needs the system bus, which cannot be reached", error);
        return nullptr;
    }
    // The bus itself is asked who owns the name, which tells a service that is not running from a
    // call that failed; each gets its own reason.
    GVariant* owned = g_dbus_connection_call_sync(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", managerName), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, callTimeout, nullptr, &error);
    if (!owned) {
        reason = messageOf("Joining Wi-Fi networks needs NetworkManager, which cannot be asked", error);
        return nullptr;
    }
    gboolean running = false;
    g_variant_get(owned, "(b)", &running);
    g_variant_unref(owned);
    if (!running) {
        reason = "Joining Wi-Fi networks needs NetworkManager, which is not running on this machine.";
        return nullptr;
    }
    return bus;
}

// Gives object paths in NetworkManager's order, and a join uses the first. A failed GetDevices
// call gives an empty list, just as a machine without Wi-Fi does, and a device whose type cannot
// be read is left out.
std::vector<std::string> wifiDevices(GDBusConnection* bus)
{
    std::vector<std::string> devices;
    GVariant* answer = g_dbus_connection_call_sync(bus, managerName, managerPath, managerName, "GetDevices", nullptr,
        G_VARIANT_TYPE("(ao)"), G_DBUS_CALL_FLAGS_NONE, callTimeout, nullptr, nullptr);
    if (!answer)
        return devices;
    GVariantIter* paths = nullptr;
    g_variant_get(answer, "(ao)", &paths);
    const char* path = nullptr;
    while (g_variant_iter_next(paths, "&o", &path)) {
        Variant type = property(bus, path, "org.freedesktop.NetworkManager.Device", "DeviceType");
        if (type && g_variant_is_of_type(type.get(), G_VARIANT_TYPE_UINT32) && g_variant_get_uint32(type.get()) == wifiDeviceType)
            devices.emplace_back(path);
    }
    g_variant_iter_free(paths);
    g_variant_unref(answer);
    return devices;
}

// The name of the network the device is on, or empty.
std::string currentNetwork(GDBusConnection* bus, const std::string& device)
{
    Variant point = property(bus, device.c_str(), "org.freedesktop.NetworkManager.Device.Wireless", "ActiveAccessPoint");
    if (!point || !g_variant_is_of_type(point.get(), G_VARIANT_TYPE_OBJECT_PATH))
        return {};
    const char* path = g_variant_get_string(point.get(), nullptr);
    // D-Bus has no null object path, so "/" stands for a device that is on no access point.
    if (!path || std::string_view(path) == "/")
        return {};
    Variant ssid = property(bus, path, "org.freedesktop.NetworkManager.AccessPoint", "Ssid");
    if (!ssid || !g_variant_is_of_type(ssid.get(), G_VARIANT_TYPE_BYTESTRING))
        return {};
    // An SSID is raw bytes with a length and no terminator, so the string is built from both.
    gsize length = 0;
    const auto* bytes = static_cast<const char*>(g_variant_get_fixed_array(ssid.get(), &length, 1));
    return std::string(bytes, length);
}

// Copies the text into a byte array, the type an SSID has on the bus. The result is floating, and
// the builder it is added to takes it over.
GVariant* bytes(const std::string& text)
{
    return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, text.data(), text.size(), 1);
}

// Settings are a dictionary of groups that are dictionaries themselves. A profile that is not for
// Wi-Fi lacks the group and gives an empty string, as does a value of another type.
std::string ssidOf(GVariant* settings)
{
    Variant wireless(g_variant_lookup_value(settings, "802-11-wireless", G_VARIANT_TYPE("a{sv}")));
    Variant ssid(wireless ? g_variant_lookup_value(wireless.get(), "ssid", G_VARIANT_TYPE_BYTESTRING) : nullptr);
    if (!ssid)
        return {};
    gsize length = 0;
    const auto* data = static_cast<const char*>(g_variant_get_fixed_array(ssid.get(), &length, 1));
    return std::string(data, length);
}

// The saved connection profile of the network, with its settings (secrets left out), or none.
std::pair<std::string, Variant> savedConnection(GDBusConnection* bus, const std::string& name)
{
    // One call lists the profiles and one more reads each of them until an SSID matches, so the
    // first match in NetworkManager's order wins. A list that cannot be had counts as no saved
    // profile, and a profile that cannot be read is passed over.
    Variant list(g_dbus_connection_call_sync(bus, managerName, settingsPath, "org.freedesktop.NetworkManager.Settings", "ListConnections",
        nullptr, G_VARIANT_TYPE("(ao)"), G_DBUS_CALL_FLAGS_NONE, callTimeout, nullptr, nullptr));
    if (!list)
        return {};
    Variant paths(g_variant_get_child_value(list.get(), 0));
    for (gsize index = 0; index < g_variant_n_children(paths.get()); ++index) {
        Variant path(g_variant_get_child_value(paths.get(), index));
        const char* connection = g_variant_get_string(path.get(), nullptr);
        Variant answer(g_dbus_connection_call_sync(bus, managerName, connection, "org.freedesktop.NetworkManager.Settings.Connection",
            "GetSettings", nullptr, G_VARIANT_TYPE("(a{sa{sv}})"), G_DBUS_CALL_FLAGS_NONE, callTimeout, nullptr, nullptr));
        if (!answer)
            continue;
        Variant settings(g_variant_get_child_value(answer.get(), 0));
        // The pair copies the path into a std::string while `path`, which owns the characters, is
        // still alive.
        if (ssidOf(settings.get()) == name)
            return { connection, std::move(settings) };
    }
    return {};
}

// The security settings of the network: a WEP key given as a passphrase, or WPA's pre-shared key; none
// for an open network.
void addSecurity(GVariantBuilder& settings, const WiFiConfiguration::Network& network)
{
    // A null and an empty passphrase both mean an open network, for which no security group is
    // added at all.
    std::string passphrase = network.passphrase.isNull() ? std::string() : network.passphrase.utf8();
    if (!passphrase.empty()) {
        GVariantBuilder security;
        g_variant_builder_init(&security, G_VARIANT_TYPE("a{sv}"));
        if (network.isWEP) {
            g_variant_builder_add(&security, "{sv}", "key-mgmt", g_variant_new_string("none"));
            g_variant_builder_add(&security, "{sv}", "wep-key0", g_variant_new_string(passphrase.c_str()));
            g_variant_builder_add(&security, "{sv}", "wep-key-type", g_variant_new_uint32(2));
        } else {
            g_variant_builder_add(&security, "{sv}", "key-mgmt", g_variant_new_string("wpa-psk"));
            g_variant_builder_add(&security, "{sv}", "psk", g_variant_new_string(passphrase.c_str()));
        }
        // Adding a builder by pointer ends it and moves its contents into the outer one, so the
        // inner builder needs no cleanup.
        g_variant_builder_add(&settings, "{sa{sv}}", "802-11-wireless-security", &security);
    }
}

// The connection settings NetworkManager is asked to add: the network and its security.
GVariant* settingsFor(const WiFiConfiguration::Network& network)
{
    // The same bytes become the profile's visible name and its SSID. The SSID is what
    // savedConnection compares, so the next join finds this profile.
    std::string name = network.name.utf8();
    GVariantBuilder settings;
    g_variant_builder_init(&settings, G_VARIANT_TYPE("a{sa{sv}}"));

    GVariantBuilder connection;
    g_variant_builder_init(&connection, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&connection, "{sv}", "type", g_variant_new_string("802-11-wireless"));
    g_variant_builder_add(&connection, "{sv}", "id", g_variant_new_string(name.c_str()));
    g_variant_builder_add(&settings, "{sa{sv}}", "connection", &connection);

    GVariantBuilder wireless;
    g_variant_builder_init(&wireless, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&wireless, "{sv}", "ssid", bytes(name));
    g_variant_builder_add(&wireless, "{sv}", "mode", g_variant_new_string("infrastructure"));
    g_variant_builder_add(&settings, "{sa{sv}}", "802-11-wireless", &wireless);

    addSecurity(settings, network);
    return g_variant_builder_end(&settings);
}

// A saved profile's settings with the security asked for now in place of its own; the rest (its
// identity, addresses, other options) as saved.
GVariant* updatedSettings(GVariant* saved, const WiFiConfiguration::Network& network)
{
    // Update replaces the whole profile, so whatever must survive is copied group by group; a
    // group left out here is lost from the saved profile.
    GVariantBuilder settings;
    g_variant_builder_init(&settings, G_VARIANT_TYPE("a{sa{sv}}"));
    GVariantIter groups;
    g_variant_iter_init(&groups, saved);
    const char* group = nullptr;
    GVariant* values = nullptr;
    bool secured = !network.passphrase.isEmpty();
    while (g_variant_iter_next(&groups, "{&s@a{sv}}", &group, &values)) {
        std::string_view name(group);
        // Dropped whole because its replacement is added after the loop, and keeping it could
        // leave two groups of one name. The skip needs its own unref, as the iterator hands out a
        // new reference at each step.
        if (name == "802-11-wireless-security") {
            g_variant_unref(values);
            continue;
        }
        GVariantBuilder kept;
        g_variant_builder_init(&kept, G_VARIANT_TYPE("a{sv}"));
        GVariantIter entries;
        g_variant_iter_init(&entries, values);
        const char* key = nullptr;
        GVariant* value = nullptr;
        while (g_variant_iter_next(&entries, "{&sv}", &key, &value)) {
            // Older profiles name their security group here; an open network has none.
            if (!(name == "802-11-wireless" && std::string_view(key) == "security" && !secured))
                g_variant_builder_add(&kept, "{sv}", key, value);
            g_variant_unref(value);
        }
        g_variant_builder_add(&settings, "{s@a{sv}}", group, g_variant_builder_end(&kept));
        g_variant_unref(values);
    }
    addSecurity(settings, network);
    return g_variant_builder_end(&settings);
}

// Waits on the caller's thread until the active connection is activated (true) or has gone down, or
// NetworkManager's time for it has passed (false with why).
bool waitForActivation(GDBusConnection* bus, const char* active, String& reason)
{
    // The callbacks write to this stack object through a pointer. They run only while this thread
    // iterates the context, so no lock is needed, but they must be gone before the function
    // returns.
    struct Watch {
        uint32_t state { 0 };
        bool timedOut { false };
    } watch;
    // GDBus delivers signals to the context that was the thread's default when the subscription
    // was made, so this one is pushed first. Being private, it keeps the wait from running
    // unrelated sources of the caller's loop.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    // Subscribed before the state is read, so that no change between the two is lost.
    guint stateChanges = g_dbus_connection_signal_subscribe(bus, managerName, activeInterface, "StateChanged", active, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters, gpointer data) {
            if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)")))
                g_variant_get(parameters, "(uu)", &static_cast<Watch*>(data)->state, nullptr);
        },
        &watch, nullptr);
    // State is watched through the general property signal as well, so the wait moves on with
    // whichever of the two reports the change. Signals about other properties leave the state
    // alone.
    guint propertyChanges = g_dbus_connection_signal_subscribe(bus, managerName, "org.freedesktop.DBus.Properties", "PropertiesChanged",
        active, activeInterface, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters, gpointer data) {
            GVariant* changed = nullptr;
            g_variant_get(parameters, "(&s@a{sv}@as)", nullptr, &changed, nullptr);
            uint32_t state = 0;
            if (changed && g_variant_lookup(changed, "State", "u", &state))
                static_cast<Watch*>(data)->state = state;
            if (changed)
                g_variant_unref(changed);
        },
        &watch, nullptr);
    // The activation may have finished before the subscriptions existed; no signal would follow,
    // and only this read ends the wait.
    if (Variant state = property(bus, active, activeInterface, "State"); state && g_variant_is_of_type(state.get(), G_VARIANT_TYPE_UINT32))
        watch.state = std::max(watch.state, g_variant_get_uint32(state.get()));
    GSource* timeout = g_timeout_source_new_seconds(activationTimeoutSeconds);
    g_source_set_callback(timeout, [](gpointer data) -> gboolean {
        static_cast<Watch*>(data)->timedOut = true;
        return G_SOURCE_REMOVE;
    }, &watch, nullptr);
    g_source_attach(timeout, context);
    // Each blocking pass returns after a source has run. The timeout source makes the loop end
    // even if NetworkManager stays silent.
    while (watch.state < activeStateActivated && !watch.timedOut)
        g_main_context_iteration(context, true);
    g_source_destroy(timeout);
    g_source_unref(timeout);
    g_dbus_connection_signal_unsubscribe(bus, stateChanges);
    g_dbus_connection_signal_unsubscribe(bus, propertyChanges);
    // Callbacks already queued for the subscriptions are dropped with the context.
    while (g_main_context_iteration(context, false)) { }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    // The loop also ends at 3 or 4, so the state has to be exactly 2 for success.
    if (watch.state == activeStateActivated)
        return true;
    reason = watch.timedOut ? String("NetworkManager did not join the network in time.")
                            : String("NetworkManager could not join the network.");
    return false;
}

} // namespace

// Runs the join step by step and calls the completion once on whichever path it leaves. It can
// block for long: the time of each call, then up to 90 seconds for the activation.
void NetworkManagerWiFi::apply(const Network& network, Completion completion)
{
    String reason;
    Connection bus = managerBus(reason);
    if (!bus)
        return completion(unavailable, reason);
    auto devices = wifiDevices(bus.get());
    if (devices.empty())
        return completion(unavailable, "Joining Wi-Fi networks needs a Wi-Fi device, and NetworkManager knows none on this machine.");
    std::string name = network.name.utf8();
    for (const auto& device : devices) {
        if (currentNetwork(bus.get(), device) == name)
            return completion(alreadyAssociated, "The machine is already on that network.");
    }
    // A network joined before keeps its one saved profile, brought up to date, instead of gaining another.
    GError* error = nullptr;
    auto [saved, savedSettings] = savedConnection(bus.get(), name);
    Variant answer;
    if (!saved.empty()) {
        // When Update fails, activation is not tried and `answer` stays null, so the error
        // reported below is Update's. Activating anyway would use the old security settings.
        Variant updated(g_dbus_connection_call_sync(bus.get(), managerName, saved.c_str(), "org.freedesktop.NetworkManager.Settings.Connection",
            "Update", g_variant_new("(@a{sa{sv}})", updatedSettings(savedSettings.get(), network)), nullptr, G_DBUS_CALL_FLAGS_NONE,
            callTimeout, nullptr, &error));
        if (updated)
            answer.reset(g_dbus_connection_call_sync(bus.get(), managerName, managerPath, managerName, "ActivateConnection",
                g_variant_new("(ooo)", saved.c_str(), devices.front().c_str(), "/"), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE,
                callTimeout, nullptr, &error));
    } else {
        // The "/" names no access point and leaves that choice to NetworkManager, which also fills
        // in the settings a partial profile lacks.
        answer.reset(g_dbus_connection_call_sync(bus.get(), managerName, managerPath, managerName, "AddAndActivateConnection",
            g_variant_new("(@a{sa{sv}}oo)", settingsFor(network), devices.front().c_str(), "/"), G_VARIANT_TYPE("(oo)"),
            G_DBUS_CALL_FLAGS_NONE, callTimeout, nullptr, &error));
    }
    if (!answer) {
        // NetworkManager's own message, which never holds the passphrase.
        return completion(unavailable, messageOf("NetworkManager did not join the network", error));
    }
    // The answer comes as the activation starts; the join is over once the connection is up.
    Variant active(g_variant_get_child_value(answer.get(), g_variant_n_children(answer.get()) - 1));
    // ActivateConnection answers with the active connection alone, AddAndActivateConnection with
    // the new profile and then the active connection. Taking the last child suits both: index 0 of
    // one, index 1 of two.
    if (!waitForActivation(bus.get(), g_variant_get_string(active.get(), nullptr), reason))
        return completion(unavailable, reason);
    completion(0, String());
}

// Failures give an empty list, the same as being on no network. Names are gathered per device, so
// two devices on one network give its name twice.
std::vector<String> NetworkManagerWiFi::currentNetworkNames()
{
    std::vector<String> names;
    String reason;
    Connection bus = managerBus(reason);
    if (!bus)
        return names;
    for (const auto& device : wifiDevices(bus.get())) {
        std::string name = currentNetwork(bus.get(), device);
        if (!name.empty())
            names.push_back(String(name));
    }
    return names;
}

} // namespace Orvex
