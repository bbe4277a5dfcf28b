// The notify module: the only code that speaks D-Bus to the desktop's notification service.

#include "notify/DesktopNotifier.h"

#include <gio/gio.h>

namespace {

// Sends one notification over the session bus and waits for the answer. On failure it returns
// false and stores a newly allocated message in reason, which the caller must give back to
// freeDesktopNotifyReason; on success reason is not written. Both functions are reached through
// the static notifyModule table.
bool postDesktopNotification(const char* applicationName, const char* title, const char* body, char** reason)
{
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        *reason = g_strdup_printf("There is no session bus: %s", error ? error->message : "unknown error");
        g_clear_error(&error);
        return false;
    }
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    // The call consumes the two empty builders and blocks for at most 5000 milliseconds. Id 0 asks
    // for a new notification, and -1 leaves its display time to the desktop.
    GVariant* answer = g_dbus_connection_call_sync(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
        "org.freedesktop.Notifications", "Notify",
        g_variant_new("(susssasa{sv}i)", applicationName, 0u, "", title, body, &actions, &hints, -1),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    g_object_unref(bus);
    if (!answer) {
        *reason = g_strdup_printf("The desktop has no notification service: %s", error ? error->message : "unknown error");
        g_clear_error(&error);
        return false;
    }
    g_variant_unref(answer);
    return true;
}

// The message comes from GLib's allocator, so it must be released with g_free.
void freeDesktopNotifyReason(char* reason)
{
    g_free(reason);
}

const Orvex::DesktopNotifyModule notifyModule { Orvex::DesktopNotifyModule::description.version, &postDesktopNotification,
    &freeDesktopNotifyReason };

} // namespace

extern "C" __attribute__((visibility("default"))) const Orvex::DesktopNotifyModule* orvexDesktopNotifyModule()
{
    return &notifyModule;
}
