/*
 * Tells a store whether, and which part of, its folder must be read again, by asking a
 * FolderWatcher that also posts the notification. needsReading compares change counts while
 * takeChanges collects changed folders; each keeps its own memory of what was already answered.
 * Without a working watcher both ask for a full reading every time.
 */
#include "fs/StoreFolderWatch.h"

#include "fs/FileSystem.h"
#include "fs/FolderWatcher.h"
#include "notify/NotificationCenter.h"
#include "runtime/Dictionary.h"

namespace Orvex {

StoreFolderWatch::StoreFolderWatch(const String& folder, unsigned depth, bool watch, const char* notification)
    : m_folder(folder)
{
    FileSystem::createDirectory(folder);
    if (watch) {
        m_watcher = std::make_unique<FolderWatcher>(folder, depth, [folder, notification] {
            NotificationCenter::defaultCenter().post(
                notification, Value(), Dictionary::create({ { "folder", folder } }, false));
        });
    }
}

StoreFolderWatch::~StoreFolderWatch() = default;

bool StoreFolderWatch::needsReading()
{
    // Read before the caller looks at the folder, so a change made during that reading still
    // counts as new next time.
    uint64_t changes = m_watcher ? m_watcher->changeCount() : 0;
    if (m_seenChanges && !m_watcher->hasChangedSince(*m_seenChanges))
        return false;
    if (m_watcher && m_watcher->isWatching())
        m_seenChanges = changes;
    FileSystem::createDirectory(m_folder);
    return true;
}

StoreFolderWatch::Changes StoreFolderWatch::takeChanges()
{
    Changes result;
    std::optional<std::set<std::string>> changed;
    if (m_watcher)
        changed = m_watcher->takeChangedFolders();
    // The first known set is dropped in favour of everything, since there is no earlier reading
    // for it to build on. The same happens once more after the changes were unknown.
    if (!changed || !m_hasTakenChanges) {
        m_hasTakenChanges = changed.has_value();
        result.everything = true;
        FileSystem::createDirectory(m_folder);
        return result;
    }
    std::string root = m_folder.utf8();
    for (const std::string& path : *changed) {
        // With root "/d/c", "/d/c/x" gives "x", while "/d/cx" fails the slash test.
        if (path == root)
            result.folders.insert(String::empty());
        else if (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/')
            result.folders.insert(String(std::string_view(path).substr(root.size() + 1)));
    }
    if (result.folders.count(String::empty()))
        FileSystem::createDirectory(m_folder);
    return result;
}

} // namespace Orvex
