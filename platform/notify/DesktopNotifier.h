#pragma once

#include "core/RefCounted.h"
#include "modules/ModuleLoader.h"
#include "runtime/String.h"

namespace Orvex {

// One notification for the desktop's notification service.
struct DesktopNotification {
    String title;
    String body;
};

// Posts notifications to the desktop's notification service (org.freedesktop.Notifications on the
// session bus). The D-Bus client lives in the notify module, loaded at the first notification, so that
// processes that never notify do not load it. Tests install a recorder.
class DesktopNotifier : public RefCounted<DesktopNotifier> {
public:
    virtual ~DesktopNotifier() = default;

    static RefPtr<DesktopNotifier> current();
    // Null goes back to the module's notifier.
    static void install(RefPtr<DesktopNotifier>);

    // Answers whether the service took the notification, else why not in `reason`.
    virtual bool post(const DesktopNotification&, String* reason);
};

// What the notify module offers: the posting call; see modules/ModuleLoader.h.
struct DesktopNotifyModule {
    static constexpr ModuleLoader::Description description { "liborvex-notify.so", "orvexDesktopNotifyModule", 1,
        "Desktop notifications" };
    int version { 0 };
    // UTF-8 texts in; a reason (UTF-8, to be freed with `freeReason`) out when it answers false.
    bool (*post)(const char* applicationName, const char* title, const char* body, char** reason) { nullptr };
    void (*freeReason)(char*) { nullptr };
};

} // namespace Orvex
