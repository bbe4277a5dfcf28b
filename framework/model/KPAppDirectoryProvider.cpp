/*
 * Holds the installed app directory and moves the user's entries between the action store's
 * defaults and a file, as bytes it does not parse. storeUserAppDirectory copies them out to a
 * folder, and load brings in a file left in the legacy folder.
 */
#include "model/KPAppDirectoryProvider.h"

#include "core/InstalledInstance.h"
#include "defaults/UserDefaults.h"
#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "model/KPActionDataSource.h"
#include "runtime/Data.h"
#include "runtime/Log.h"
#include "services/KPStorageConstants.h"

using namespace Orvex;

namespace {

constinit InstalledInstance<KPAppDirectoryProvider, KPAppDirectoryProvider> s_appDirectory;

} // namespace

RefPtr<KPAppDirectoryProvider> KPAppDirectoryProvider::appDirectory()
{
    return s_appDirectory.get();
}

void KPAppDirectoryProvider::setAppDirectory(RefPtr<KPAppDirectoryProvider> directory)
{
    s_appDirectory.install(std::move(directory));
}

String KPAppDirectoryProvider::nameForURLTemplate(const String& urlTemplate) const
{
    // "maps:place" gives the scheme "maps"; a text without a colon is taken as a scheme whole.
    int32_t colon = urlTemplate.find(u':');
    Value entry = entryByURLScheme(colon < 0 ? urlTemplate : urlTemplate.substring(0, colon));
    return entry ? name(entry) : String();
}

bool KPAppDirectoryProvider::storeUserAppDirectory(const String& folder) const
{
    auto suite = KPActionDataSource::userDefaults();
    auto data = suite ? suite->dataForKey(ACTION_DATA_SOURCE_KEY_USER_APP_DIRECTORY) : nullptr;
    // No suite or no stored entries means there is nothing to back up, which counts as success.
    if (!data)
        return true;
    String path = Paths::join(folder, userAppDirectoryFile);
    String error;
    if (FileSystem::createDirectory(folder, &error) && FileSystem::writeAtomically(path, data->span(), &error))
        return true;
    Log::write("Unable to save the user's app directory: %@", { error });
    return false;
}

void KPAppDirectoryProvider::load()
{
    String legacy = Paths::join(KPActionDataSource::legacyActionsFolder(), userAppDirectoryFile);
    if (!FileSystem::fileExists(legacy))
        return;
    auto suite = KPActionDataSource::userDefaults();
    auto data = FileSystem::readFile(legacy);
    // The file is removed only after its bytes are stored, so a failed read or store leaves it for
    // the next load.
    if (suite && data && suite->setObject(data, ACTION_DATA_SOURCE_KEY_USER_APP_DIRECTORY))
        FileSystem::removeItem(legacy);
}
