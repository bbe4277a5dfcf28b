#pragma once

#include "runtime/String.h"
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace Orvex {

class Thread;

// Watches a folder (and its subfolders down to a depth) for files being added, rewritten, moved or
// removed, on a thread of its own that sleeps in the kernel between changes. A burst of changes is
// reported once, after no further change came for the settle time. The handler runs on the
// watcher's thread; it must not destroy the watcher. Destroying the watcher stops the thread.
class FolderWatcher {
public:
    using Handler = std::function<void()>;

    // The folder is made when missing. Depth 0 watches the folder alone, 1 its subfolders too.
    FolderWatcher(const String& folder, unsigned depth, Handler,
        std::chrono::milliseconds settle = std::chrono::milliseconds(100));
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;
    ~FolderWatcher();

    // NO when the system refused a watch (no inotify); changes are then not reported.
    bool isWatching() const { return m_isWatching; }

    // Whether anything may have changed since the caller last saw `count` (from changeCount(), read
    // before the caller looked at the folder): a change already counted, or one the kernel holds
    // for the watcher thread. Lets a store skip rereading an unchanged folder without missing a
    // change another process made a moment ago.
    uint64_t changeCount() const;
    bool hasChangedSince(uint64_t count) const;

    // The folders (full paths) in which an entry changed since the last call, the changes the kernel
    // holds for the watcher thread included; nothing when the changes are not known one by one (no
    // watch, or the kernel's queue overflowed): then anything may have changed. A change read here is
    // still reported to the handler.
    std::optional<std::set<std::string>> takeChangedFolders();

private:
    struct State;
    std::shared_ptr<State> m_state;
    std::unique_ptr<Thread> m_thread;
    bool m_isWatching { false };
};

} // namespace Orvex
