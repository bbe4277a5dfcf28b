// Joining Wi-Fi networks through NetworkManager on the system bus (net/SystemBusModule.h).
#include "NetworkManagerWiFi.h"

#include <gio/gio.h>
#include <memory>
#include <string>

namespace Orvex {

namespace {

constexpr const char* managerName = "org.freedesktop.NetworkManager";
constexpr const char* managerPath = "/org/freedesktop/NetworkManager";
constexpr uint32_t wifiDeviceType = 2;
constexpr int callTimeout = 25000;

struct VariantDeleter {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using Variant = std::unique_ptr<GVariant, VariantDeleter>;

struct ConnectionDeleter {
    void operator()(GDBusConnection* connection) const { g_object_unref(connection); }
};
using Connection = std::unique_ptr<GDBusConnection, ConnectionDeleter>;

String messageOf(const char* what, GError* error)
{
    String message = String(what) + String(": ") + String(error ? error->message : "unknown error");
    g_clear_error(&error);
    return message;
}

// A property of an object of NetworkManager's, or null.
Variant property(GDBusConnection* bus, const char* path, const char* interface, const char* name)
{
    GVariant* answer = g_dbus_connection_call_sync(bus, managerName, path, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", interface, name), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, callTimeout, nullptr, nullptr);
    if (!answer)
        return nullptr;
    GVariant* value = nullptr;
    g_variant_get(answer, "(v)", &value);
    g_variant_unref(answer);
    return Variant(value);
}

// The system bus with NetworkManager on it, or null with why not.
Connection managerBus(String& reason)
{
    GError* error = nullptr;
    Connection bus(g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error));
    if (!bus) {
        reason = messageOf("Joining Wi-Fi networks needs the system bus, which cannot be reached", error);
        return nullptr;
    }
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
    if (!path || std::string_view(path) == "/")
        return {};
    Variant ssid = property(bus, path, "org.freedesktop.NetworkManager.AccessPoint", "Ssid");
    if (!ssid || !g_variant_is_of_type(ssid.get(), G_VARIANT_TYPE_BYTESTRING))
        return {};
    gsize length = 0;
    const auto* bytes = static_cast<const char*>(g_variant_get_fixed_array(ssid.get(), &length, 1));
    return std::string(bytes, length);
}

GVariant* bytes(const std::string& text)
{
    return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, text.data(), text.size(), 1);
}

// The connection settings NetworkManager is asked to add: the network, and its security when there is
// a passphrase (a WEP key given as a passphrase, or WPA's pre-shared key).
GVariant* settingsFor(const WiFiConfiguration::Network& network)
{
    std::string name = network.name.utf8();
    std::string passphrase = network.passphrase.isNull() ? std::string() : network.passphrase.utf8();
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
        g_variant_builder_add(&settings, "{sa{sv}}", "802-11-wireless-security", &security);
    }
    return g_variant_builder_end(&settings);
}

} // namespace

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
    GError* error = nullptr;
    GVariant* answer = g_dbus_connection_call_sync(bus.get(), managerName, managerPath, managerName, "AddAndActivateConnection",
        g_variant_new("(@a{sa{sv}}oo)", settingsFor(network), devices.front().c_str(), "/"), G_VARIANT_TYPE("(oo)"),
        G_DBUS_CALL_FLAGS_NONE, callTimeout, nullptr, &error);
    if (!answer) {
        // NetworkManager's own message, which never holds the passphrase.
        return completion(unavailable, messageOf("NetworkManager did not join the network", error));
    }
    g_variant_unref(answer);
    completion(0, String());
}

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
