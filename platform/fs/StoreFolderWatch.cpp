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
    uint64_t changes = m_watcher ? m_watcher->changeCount() : 0;
    if (m_seenChanges && !m_watcher->hasChangedSince(*m_seenChanges))
        return false;
    if (m_watcher && m_watcher->isWatching())
        m_seenChanges = changes;
    FileSystem::createDirectory(m_folder);
    return true;
}

} // namespace Orvex
