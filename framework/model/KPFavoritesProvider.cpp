#include "model/KPFavoritesProvider.h"

#include "defaults/UserDefaults.h"
#include "fs/FileSystem.h"
#include "fs/PathText.h"
#include "fs/Paths.h"
#include "runtime/Data.h"
#include "runtime/Log.h"
#include "serialization/JSONWriter.h"
#include <mutex>

using namespace Orvex;

namespace {

constexpr const char* usageStatisticsFolder = "Statistics";
constexpr const char* actionUsageExtension = "actionUsage";

std::mutex favoritesProviderLock;
RefPtr<KPFavoritesProvider>& installedFavoritesProvider()
{
    static RefPtr<KPFavoritesProvider> provider;
    return provider;
}

RefPtr<Data> storedUsageData(const Value& stored)
{
    if (auto* data = stored.as<Data>())
        return RefPtr<Data>(data);
    auto json = JSONWriter::write(stored);
    return json ? Data::create(*json) : nullptr;
}

} // namespace

RefPtr<KPFavoritesProvider> KPFavoritesProvider::favorites()
{
    std::lock_guard lock(favoritesProviderLock);
    auto& provider = installedFavoritesProvider();
    if (!provider)
        provider = make<KPFavoritesProvider>();
    return provider;
}

void KPFavoritesProvider::setFavorites(RefPtr<KPFavoritesProvider> provider)
{
    std::lock_guard lock(favoritesProviderLock);
    installedFavoritesProvider() = std::move(provider);
}

bool KPFavoritesProvider::exportActionUsagesToFolder(const String& folder)
{
    auto suite = UserDefaults::suite(statisticsSuite);
    if (!suite)
        return false;
    String target = Paths::join(folder, usageStatisticsFolder);
    bool allWritten = true;
    for (const auto& key : suite->allKeys()) {
        if (!key.startsWith(actionUsagePrefix))
            continue;
        String uid = key.substring(String(actionUsagePrefix).length());
        String file = Paths::join(target, uid + "." + actionUsageExtension);
        auto data = storedUsageData(suite->objectForKey(key));
        if (!Paths::isPlainFileName(uid) || !data || !FileSystem::createDirectory(target)
            || !FileSystem::writeAtomically(file, data->span())) {
            Log::write("Unable to save action usages to file '%@'", { file });
            allWritten = false;
        }
    }
    return allWritten;
}

void KPFavoritesProvider::clearAllUsages()
{
    auto suite = UserDefaults::suite(statisticsSuite);
    if (!suite)
        return;
    suite->performTransaction([&] {
        for (const auto& key : suite->allKeys()) {
            if (key.startsWith(actionUsagePrefix))
                suite->removeObjectForKey(key);
        }
    });
}

void KPFavoritesProvider::reloadUsages()
{
    auto suite = UserDefaults::suite(statisticsSuite);
    String folder = Paths::join(Paths::documentsFolder(), usageStatisticsFolder);
    auto entries = FileSystem::subpathsOfDirectory(folder);
    if (!suite || !entries)
        return;
    for (const auto& entry : *entries) {
        if (entry.contains("/") || PathText::pathExtension(entry) != actionUsageExtension)
            continue;
        String path = Paths::join(folder, entry);
        auto data = FileSystem::readFile(path);
        if (data && suite->setObject(data, actionUsagePrefix + PathText::deletingPathExtension(entry)))
            FileSystem::removeItem(path);
    }
}

RefPtr<Array> KPFavoritesProvider::pinnedFavorites() const
{
    auto suite = UserDefaults::suite(sharedFavoritesSuite);
    auto list = suite ? suite->arrayForKey(pinnedFavoritesKey) : nullptr;
    return list ? list : Array::create();
}

void KPFavoritesProvider::setPinnedFavorites(const RefPtr<Array>& list)
{
    if (auto suite = UserDefaults::suite(sharedFavoritesSuite))
        suite->setObject(list ? list : Array::create(), pinnedFavoritesKey);
}
