/*
 * Moves usage records between the statistics defaults suite and one file per action, and reads and
 * writes the pinned favorites list in another suite. Export writes files below the given folder;
 * reloading goes the other way, from the documents folder, with the same key prefix and extension,
 * so exported files placed there can be taken back in. The storage methods look up their suite on
 * every call and keep no copy of the records.
 */
#include "model/KPFavoritesProvider.h"

#include "core/InstalledInstance.h"
#include "defaults/UserDefaults.h"
#include "fs/FileSystem.h"
#include "fs/PathText.h"
#include "fs/Paths.h"
#include "launcher/KPFavoritesDataSource.h"
#include "runtime/Data.h"
#include "runtime/Log.h"
#include "serialization/JSONWriter.h"
#include "services/KPStorageConstants.h"

using namespace Orvex;

namespace {

constexpr const char* usageStatisticsFolder = "Statistics";
constexpr const char* actionUsageExtension = "actionUsage";

constinit InstalledInstance<KPFavoritesProvider, KPFavoritesDataSource> s_favorites;

// Data passes through unchanged and other values are written as JSON; null means the value could
// not be written as JSON.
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
    return s_favorites.get();
}

void KPFavoritesProvider::setFavorites(RefPtr<KPFavoritesProvider> provider)
{
    s_favorites.install(std::move(provider));
}

bool KPFavoritesProvider::exportActionUsagesToFolder(const String& folder)
{
    auto suite = UserDefaults::suite(statisticsSuite);
    if (!suite)
        return false;
    String target = Paths::join(folder, usageStatisticsFolder);
    bool allWritten = true;
    for (const auto& key : suite->allKeys()) {
        if (!key.startsWith(PROP_APREFIX_ACTION_USAGE))
            continue;
        // The rest of the key names the file: "actionUsage.A1" becomes "A1.actionUsage" in the
        // target folder.
        String uid = key.substring(String(PROP_APREFIX_ACTION_USAGE).length());
        String file = Paths::join(target, uid + "." + actionUsageExtension);
        auto data = storedUsageData(suite->objectForKey(key));
        // The order matters: the uid and the data are checked before the disk is touched, and the
        // folder is created only once there is a record to write. A failed record does not stop
        // the others.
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
            if (key.startsWith(PROP_APREFIX_ACTION_USAGE))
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
        // The file is deleted only after its record was stored, so a failed one stays for the next
        // reload. An existing record under the same key is replaced.
        if (data && suite->setObject(data, PROP_APREFIX_ACTION_USAGE + PathText::deletingPathExtension(entry)))
            FileSystem::removeItem(path);
    }
}

RefPtr<Array> KPFavoritesProvider::pinnedFavorites() const
{
    auto suite = UserDefaults::suite(sharedFavoritesSuite);
    auto list = suite ? suite->arrayForKey(pinnedFavoritesKey) : nullptr;
    // A missing suite or list gives a new empty array, so callers need no null check.
    return list ? list : Array::create();
}

void KPFavoritesProvider::setPinnedFavorites(const RefPtr<Array>& list)
{
    if (auto suite = UserDefaults::suite(sharedFavoritesSuite))
        suite->setObject(list ? list : Array::create(), pinnedFavoritesKey);
}
