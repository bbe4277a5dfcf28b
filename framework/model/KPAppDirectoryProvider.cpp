#include "model/KPAppDirectoryProvider.h"

#include <mutex>

using namespace Orvex;

namespace {

struct Installed {
    std::mutex mutex;
    RefPtr<KPAppDirectoryProvider> directory;
};

Installed& installed()
{
    static Installed instance;
    return instance;
}

} // namespace

RefPtr<KPAppDirectoryProvider> KPAppDirectoryProvider::appDirectory()
{
    auto& shared = installed();
    std::lock_guard lock(shared.mutex);
    if (!shared.directory)
        shared.directory = make<KPAppDirectoryProvider>();
    return shared.directory;
}

void KPAppDirectoryProvider::setAppDirectory(RefPtr<KPAppDirectoryProvider> directory)
{
    auto& shared = installed();
    std::lock_guard lock(shared.mutex);
    shared.directory = std::move(directory);
}

String KPAppDirectoryProvider::nameForURLTemplate(const String& urlTemplate) const
{
    int32_t colon = urlTemplate.find(u':');
    Value entry = entryByURLScheme(colon < 0 ? urlTemplate : urlTemplate.substring(0, colon));
    return entry ? name(entry) : String();
}
