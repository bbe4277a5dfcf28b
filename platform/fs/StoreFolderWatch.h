#pragma once

#include "runtime/String.h"
#include <cstdint>
#include <memory>
#include <optional>
#include <set>

namespace Orvex {

class FolderWatcher;

// What the folder-backed stores (contacts, calendars) keep of their folder's changes. The folder is made
// when missing; when watched, a notification (the folder under "folder" in the user information) is
// posted once a burst of changes, by this process or another, has settled.
class StoreFolderWatch final {
public:
    // Depth 0 watches the folder alone, 1 its subfolders too. `watch` NO watches nothing.
    StoreFolderWatch(const String& folder, unsigned depth, bool watch, const char* notification);
    StoreFolderWatch(const StoreFolderWatch&) = delete;
    StoreFolderWatch& operator=(const StoreFolderWatch&) = delete;
    ~StoreFolderWatch();

    // Whether the store must read its folder again: NO only while the watcher runs and has seen no
    // change since the last YES. On YES the folder is made again when it went missing.
    bool needsReading();

    // What the store must read again: everything (the first time, and whenever the changes are not
    // known one by one), else the folders in which an entry changed, by their path below the folder
    // ("" for the folder itself); none when nothing changed.
    struct Changes {
        bool everything { false };
        std::set<String> folders;
        bool isEmpty() const { return !everything && folders.empty(); }
    };
    Changes takeChanges();

private:
    String m_folder;
    std::unique_ptr<FolderWatcher> m_watcher;
    // The watcher's change count when the folder was last read.
    std::optional<uint64_t> m_seenChanges;
    bool m_hasTakenChanges { false };
};

} // namespace Orvex
