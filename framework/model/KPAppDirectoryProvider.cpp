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
