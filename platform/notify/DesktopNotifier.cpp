/*
 * Hands desktop notifications to a C-style function table in a loadable module and turns its
 * answer into a bool and a text. The notifier is reached through a process-wide slot that callers
 * can replace.
 */
#include "notify/DesktopNotifier.h"

#include "core/InstalledInstance.h"

namespace Orvex {

namespace {

constinit InstalledInstance<DesktopNotifier, DesktopNotifier> installedNotifier;

} // namespace

RefPtr<DesktopNotifier> DesktopNotifier::current()
{
    return installedNotifier.get();
}

void DesktopNotifier::install(RefPtr<DesktopNotifier> notifier)
{
    installedNotifier.install(std::move(notifier));
}

bool DesktopNotifier::post(const DesktopNotification& notification, String* reason)
{
    String missing;
    const DesktopNotifyModule* module = loadModule<DesktopNotifyModule>(&missing);
    if (!module) {
        if (reason)
            *reason = missing;
        return false;
    }
    char* failure = nullptr;
    // The UTF-8 temporaries live until this call returns, so the module must not keep the
    // pointers.
    bool posted = module->post("Orvex", notification.title.utf8().c_str(), notification.body.utf8().c_str(), &failure);
    if (!posted && reason)
        *reason = String::fromUTF8(failure ? failure : "The notification service did not answer");
    // The text belongs to the module and goes back to its own function, after the reason was read
    // and also when the post succeeded.
    if (failure)
        module->freeReason(failure);
    return posted;
}

} // namespace Orvex
