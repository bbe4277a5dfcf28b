#include "notify/DesktopNotifier.h"

#include "core/InstalledInstance.h"
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <mutex>

namespace Orvex {

namespace {

constinit InstalledInstance<DesktopNotifier, DesktopNotifier> installedNotifier;

struct NotifyModuleStart {
    const DesktopNotifyModule* module { nullptr };
    String reason;
};

void* openNotifyModule(String& reason)
{
    if (const char* named = std::getenv("ORVEX_NOTIFY_MODULE"); named && *named) {
        void* handle = dlopen(named, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            reason = String::fromUTF8(dlerror());
        return handle;
    }
    Dl_info self {};
    if (dladdr(reinterpret_cast<void*>(&openNotifyModule), &self) && self.dli_fname) {
        std::filesystem::path beside = std::filesystem::path(self.dli_fname).parent_path() / DesktopNotifyModule::fileName;
        if (void* handle = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL))
            return handle;
    }
    if (void* handle = dlopen(DesktopNotifyModule::fileName, RTLD_NOW | RTLD_LOCAL))
        return handle;
    reason = String::fromUTF8(dlerror());
    return nullptr;
}

const NotifyModuleStart& startNotifyModule()
{
    static NotifyModuleStart start;
    static std::once_flag once;
    std::call_once(once, [] {
        String loadError;
        void* handle = openNotifyModule(loadError);
        using Entry = const DesktopNotifyModule* (*)();
        auto entry = handle ? reinterpret_cast<Entry>(dlsym(handle, DesktopNotifyModule::entryName)) : nullptr;
        const DesktopNotifyModule* module = entry ? entry() : nullptr;
        if (!module || module->version != DesktopNotifyModule::currentVersion) {
            start.reason = "The notification module is not installed" + (loadError.isNull() ? String() : ": " + loadError);
            return;
        }
        start.module = module;
    });
    return start;
}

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
    const auto& start = startNotifyModule();
    if (!start.module) {
        if (reason)
            *reason = start.reason;
        return false;
    }
    char* failure = nullptr;
    bool posted = start.module->post("Orvex", notification.title.utf8().c_str(), notification.body.utf8().c_str(), &failure);
    if (!posted && reason)
        *reason = String::fromUTF8(failure ? failure : "The notification service did not answer");
    if (failure)
        start.module->freeReason(failure);
    return posted;
}

} // namespace Orvex
