/*
 * Loads the built-in and the user's app entries, indexes them, and answers lookups by uid, scheme,
 * link and host. Public operations take the lock, load on first use and then work on the lists and
 * indexes. The methods named Locked, with ensureLoaded, index, unindex and userEntriesData, expect
 * the lock to be held already. The lock is not recursive, so code that holds it must not call a
 * public lookup. Edits stay in memory until storeUserAppDirectory is called, while icon files are
 * written and removed at once.
 */
#include "services/KPAppDirectory.h"

#include "core/InstalledInstance.h"
#include "defaults/UserDefaults.h"
#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "image/Image.h"
#include "model/KPActionDataSource.h"
#include "model/KPActionDirectory.h"
#include "model/KPIconDataSource.h"
#include "model/KPJSONSerializer.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Data.h"
#include "runtime/Exception.h"
#include "runtime/Log.h"
#include "services/KPAppDirectoryEntry.h"
#include "services/KPStorageConstants.h"
#include "utilities/UIImageExtended.h"
#include <algorithm>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPAppDirectory)

namespace {

using Entries = std::vector<RefPtr<KPAppDirectoryEntry>>;

constinit InstalledInstance<KPAppDirectory, KPAppDirectory> s_appDirectory;

// Missing data, or data that is no array, gives an empty list, and elements of other types are
// skipped.
Entries readEntries(const Data* data, bool builtIn)
{
    Entries entries;
    if (!data)
        return entries;
    try {
        Value list = KPJSONSerializer().deSerializeFromNSData(data);
        auto* array = list.as<Array>();
        if (!array)
            return entries;
        for (const Value& element : *array) {
            if (RefPtr<KPAppDirectoryEntry> entry = element.asRef<KPAppDirectoryEntry>()) {
                // The origin follows from the source being read, whatever the stored record says.
                entry->setBuiltIn(builtIn);
                entries.push_back(std::move(entry));
            }
        }
    } catch (const Exception& exception) {
        Log::exception(exception);
        // A failure part way drops the entries read so far, so the result is the whole list or
        // nothing.
        entries.clear();
    } catch (const std::exception& exception) {
        Log::exception(exception);
        entries.clear();
    }
    return entries;
}

// The uid names the icon file, so one that is no plain file name gets a null path. Callers take
// that as having no icon file.
String iconPath(const KPAppDirectoryEntry& entry)
{
    String uid = entry.uid();
    return Paths::isPlainFileName(uid) ? KPIconDataSource::resolveIconPath(uid, KPActionIconTypeAppIcon, true) : String();
}

} // namespace

RefPtr<KPAppDirectory> KPAppDirectory::appDirectory()
{
    return s_appDirectory.get();
}

void KPAppDirectory::releaseAppDirectory()
{
    // Those who still hold the former directory keep it alive, but its changes no longer reach the
    // one that appDirectory returns.
    s_appDirectory.install(nullptr);
}

String KPAppDirectory::mainAppDirectoryPath()
{
    return Paths::join(KPActionDirectory::actionDirectoryFolder(), mainAppDirectoryFile);
}

String KPAppDirectory::formerUserAppDirectoryPath()
{
    String folder = KPActionDataSource::actionsFolder();
    return folder.isNull() ? String() : Paths::join(folder, userAppDirectoryFile);
}

void KPAppDirectory::ensureLoaded()
{
    // Calls loadLocked and not load, which would take the held lock again.
    if (!m_loaded)
        loadLocked();
}

void KPAppDirectory::load()
{
    std::lock_guard lock(m_lock);
    loadLocked();
}

void KPAppDirectory::loadLocked()
{
    m_byScheme.clear();
    m_byUID.clear();
    m_byHost.clear();
    m_mainEntries = readEntries(FileSystem::readFile(mainAppDirectoryPath()).get(), true);

    auto defaults = KPActionDataSource::userDefaults();
    RefPtr<Data> userData;
    String former = formerUserAppDirectoryPath();
    // While the former file exists, it is read in place of the defaults.
    if (!former.isNull() && FileSystem::fileExists(former)) {
        userData = FileSystem::readFile(former);
        // The file goes only after the defaults have accepted its data; otherwise it stays and is
        // tried again at the next load.
        if (userData && defaults->setObject(Value(userData), ACTION_DATA_SOURCE_KEY_USER_APP_DIRECTORY))
            FileSystem::removeItem(former);
    } else {
        userData = defaults->dataForKey(ACTION_DATA_SOURCE_KEY_USER_APP_DIRECTORY);
    }
    m_userEntries = readEntries(userData.get(), false);

    // Built-in entries are indexed first so that user entries overwrite them. If both have the
    // scheme "maps", the lookup gives the user's.
    for (const auto& entry : m_mainEntries)
        index(entry);
    for (const auto& entry : m_userEntries)
        index(entry);
    // Set even if both lists came out empty, so a failed read is not repeated until load is
    // called.
    m_loaded = true;
}

// Assignment replaces an earlier entry under the same key. Schemes and uids are lowercased here
// and again in the lookups; the host is kept as written, so its case must match.
void KPAppDirectory::index(const RefPtr<KPAppDirectoryEntry>& entry)
{
    for (const String& scheme : entry->urlSchemes())
        m_byScheme[scheme.lowercased()] = entry;
    String uid = entry->uid();
    if (!uid.isNull())
        m_byUID[uid.lowercased()] = entry;
    String host = entry->host();
    if (!host.isNull())
        m_byHost[host] = entry;
}

void KPAppDirectory::unindex(const KPAppDirectoryEntry& entry)
{
    for (const String& scheme : entry.urlSchemes())
        m_byScheme.erase(scheme.lowercased());
    String uid = entry.uid();
    if (!uid.isNull())
        m_byUID.erase(uid.lowercased());
    String host = entry.host();
    if (!host.isNull())
        m_byHost.erase(host);
}

Entries KPAppDirectory::mainAppDirectoryEntries()
{
    std::lock_guard lock(m_lock);
    ensureLoaded();
    return m_mainEntries;
}

Entries KPAppDirectory::userAppDirectoryEntries()
{
    std::lock_guard lock(m_lock);
    ensureLoaded();
    return m_userEntries;
}

RefPtr<KPAppDirectoryEntry> KPAppDirectory::entryByUIDLocked(const String& uid) const
{
    if (uid.isNull())
        return nullptr;
    auto found = m_byUID.find(uid.lowercased());
    return found == m_byUID.end() ? nullptr : found->second;
}

RefPtr<KPAppDirectoryEntry> KPAppDirectory::entryByUID(const String& uid)
{
    std::lock_guard lock(m_lock);
    ensureLoaded();
    return entryByUIDLocked(uid);
}

RefPtr<KPAppDirectoryEntry> KPAppDirectory::entryByURLSchemeLocked(const String& schemes) const
{
    if (schemes.isNull())
        return nullptr;
    // For "Foo,bar" it looks up "foo" and then "bar", and the first hit wins.
    for (const String& scheme : schemes.lowercased().split(",")) {
        auto found = m_byScheme.find(scheme);
        if (found != m_byScheme.end())
            return found->second;
    }
    return nullptr;
}

RefPtr<KPAppDirectoryEntry> KPAppDirectory::entryByURLScheme(const String& schemes)
{
    std::lock_guard lock(m_lock);
    ensureLoaded();
    return entryByURLSchemeLocked(schemes);
}

RefPtr<KPAppDirectoryEntry> KPAppDirectory::entryByURL(const String& text)
{
    RefPtr<URL> url;
    try {
        url = text.isNull() ? nullptr : URL::create(text);
    } catch (const Exception&) {
        // Text that cannot be parsed as a link counts as not found, and the exception goes no
        // further.
        return nullptr;
    }
    if (!url || url->scheme().isEmpty())
        return nullptr;
    return entryByURLScheme(url->scheme().lowercased());
}

RefPtr<KPAppDirectoryEntry> KPAppDirectory::entryByHost(const String& host)
{
    if (host.isNull())
        return nullptr;
    std::lock_guard lock(m_lock);
    ensureLoaded();
    if (auto found = m_byHost.find(host); found != m_byHost.end())
        return found->second;
    std::vector<String> labels = host.split(".");
    // Parent domains down to two labels, longest first; never the last label alone.
    for (size_t first = 1; labels.size() >= 3 && first + 2 <= labels.size(); ++first) {
        String suffix = labels[first];
        for (size_t label = first + 1; label < labels.size(); ++label)
            suffix = suffix + "." + labels[label];
        if (auto found = m_byHost.find(suffix); found != m_byHost.end())
            return found->second;
    }
    return nullptr;
}

Entries KPAppDirectory::appDirectoryEntriesWithURLScheme()
{
    Entries result;
    {
        std::lock_guard lock(m_lock);
        ensureLoaded();
        for (const Entries* list : { &m_mainEntries, &m_userEntries }) {
            for (const auto& entry : *list) {
                if (!entry->urlScheme().isEmpty())
                    result.push_back(entry);
            }
        }
    }
    // The sort is stable, so a built-in entry stays ahead of a user entry with the same name. It
    // works on the local copy, after the lock is released.
    std::stable_sort(result.begin(), result.end(), [](const auto& a, const auto& b) { return a->name() < b->name(); });
    return result;
}

void KPAppDirectory::addEntry(const RefPtr<KPAppDirectoryEntry>& entry, const Image* icon)
{
    if (!entry)
        return;
    {
        std::lock_guard lock(m_lock);
        ensureLoaded();
        // Checked under the same lock as the append, so two threads cannot both add one uid. A
        // null uid is never found and therefore passes.
        if (entryByUIDLocked(entry->uid()))
            return;
        m_userEntries.push_back(entry);
        index(entry);
    }
    // Done after the lock is released, so resizing and writing the image do not hold up lookups.
    if (icon)
        storeIcon(*entry, icon);
}

void KPAppDirectory::updateEntry(const RefPtr<KPAppDirectoryEntry>& entry)
{
    if (!entry)
        return;
    std::lock_guard lock(m_lock);
    ensureLoaded();
    if (RefPtr<KPAppDirectoryEntry> known = entryByUIDLocked(entry->uid())) {
        if (known->builtIn())
            return;
        std::erase(m_userEntries, known);
        // The old entry's keys go before the new ones are indexed. If a new object has only the
        // scheme "a" where the old one had "a" and "b", "b" no longer leads to the replaced entry.
        unindex(*known);
    }
    m_userEntries.push_back(entry);
    index(entry);
}

void KPAppDirectory::removeEntry(const RefPtr<KPAppDirectoryEntry>& entry)
{
    if (!entry)
        return;
    RefPtr<KPAppDirectoryEntry> known;
    {
        std::lock_guard lock(m_lock);
        ensureLoaded();
        // The match is by uid, so the caller may pass another object than the one in the list. The
        // listed one is removed, and its uid gives the icon's path.
        known = entryByUIDLocked(entry->uid());
        if (!known || known->builtIn())
            return;
        std::erase(m_userEntries, known);
        unindex(*known);
    }
    String path = iconPath(*known);
    if (!path.isNull() && FileSystem::fileExists(path))
        FileSystem::removeItem(path);
}

void KPAppDirectory::removeUserAppDirectoryEntries()
{
    // Loops over a returned copy, as removeEntry erases from the list itself. The lock is taken
    // anew for each entry, so other threads can get in between.
    for (const auto& entry : userAppDirectoryEntries())
        removeEntry(entry);
}

void KPAppDirectory::storeIcon(const KPAppDirectoryEntry& entry, const Image* icon)
{
    String path = iconPath(entry);
    if (!icon || path.isNull())
        return;
    RefPtr<Image> fitted = UIImageExtended::resizeImageToFit(RefPtr<Image>(const_cast<Image*>(icon)), { 120, 120 }, 1);
    // If the resize gives no image, nothing is stored and an existing file stays as it is.
    if (fitted)
        KPIconDataSource::storeIcon(*fitted, path, KPActionIconTypeAppIcon);
}

RefPtr<Data> KPAppDirectory::userEntriesData() const
{
    auto list = Array::create();
    for (const auto& entry : m_userEntries)
        list->append(entry);
    return KPJSONSerializer().serializeToNSData(Value(list), false, {});
}

bool KPAppDirectory::storeUserAppDirectory()
{
    RefPtr<Data> data;
    {
        std::lock_guard lock(m_lock);
        // Loading first matters: storing before the first lookup would otherwise write an empty
        // list over the saved entries.
        ensureLoaded();
        data = userEntriesData();
    }
    // The data is built under the lock but written after it, so the write does not block other
    // threads.
    return data && KPActionDataSource::userDefaults()->setObject(Value(data), ACTION_DATA_SOURCE_KEY_USER_APP_DIRECTORY);
}

bool KPAppDirectory::storeUserAppDirectory(const String& folder)
{
    RefPtr<Data> data;
    {
        std::lock_guard lock(m_lock);
        ensureLoaded();
        data = userEntriesData();
    }
    String error;
    if (data && FileSystem::writeAtomically(Paths::join(folder, userAppDirectoryFile), data->span(), &error))
        return true;
    // Also reached when serializing gave no data; the error text is then still unset.
    Log::write("Unable to save the app directory to '%@': %@", { folder, error });
    return false;
}
