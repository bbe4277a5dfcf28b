/*
 * Watches a folder, and its subfolders down to a given depth, through inotify. A thread polls the
 * kernel's queue, notes which folders had events and calls the handler once no more come for the
 * settle time. Callers may read the same queue early to learn what changed, under the same lock,
 * and then kick the thread so that the handler still runs.
 */
#include "fs/FolderWatcher.h"

#include "fs/FileSystem.h"
#include "loop/Thread.h"
#include "runtime/Log.h"
#include "runtime/Value.h"
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <dirent.h>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>

namespace Orvex {

namespace {

// Content written to a file counts when the writer closes it, not at each write. IN_ONLYDIR
// refuses anything but a folder, so entries of unknown type can be tried.
constexpr uint32_t watchMask
    = IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_ONLYDIR;

}

struct FolderWatcher::State {
    int inotify { -1 };
    int wake { -1 };
    // Written when a caller read the kernel's queue, so that the thread reports the burst.
    int kick { -1 };
    unsigned depth { 0 };
    std::chrono::milliseconds settle;
    Handler handler;
    // Counted before and after the kernel's queue is read, so that a reader never sees the queue
    // drained with the count unchanged.
    std::atomic<uint64_t> changes { 0 };
    // Guards the kernel's queue, the folders and what changed: the thread and callers both read the queue.
    std::mutex lock;
    // Watch descriptor to the folder's path and its depth below the watched folder.
    std::unordered_map<int, std::pair<std::string, unsigned>> folders;
    std::set<std::string> changedFolders;
    // Set when the kernel dropped events, which leaves `changedFolders` incomplete.
    bool overflowed { false };

    ~State()
    {
        if (inotify >= 0)
            ::close(inotify);
        if (wake >= 0)
            ::close(wake);
        if (kick >= 0)
            ::close(kick);
    }

    // The watch comes before the listing, so a subfolder made in between is found by one or the
    // other. With a depth of 1, the folder (level 0) is listed and its subfolders (level 1) are
    // watched but not listed.
    void addWatch(const std::string& path, unsigned level)
    {
        int descriptor = ::inotify_add_watch(inotify, path.c_str(), watchMask);
        if (descriptor < 0)
            return;
        folders[descriptor] = { path, level };
        if (level >= depth)
            return;
        DIR* directory = ::opendir(path.c_str());
        if (!directory)
            return;
        while (struct dirent* entry = ::readdir(directory)) {
            if (entry->d_name[0] == '.' || (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN))
                continue;
            addWatch(path + "/" + entry->d_name, level + 1);
        }
        ::closedir(directory);
    }

    // Reads what the kernel queued, under the lock; answers NO when the watcher is to stop.
    bool drain()
    {
        // From 4 the count goes to 5 before the read and to 6 after it, so whoever noted 4 sees a
        // difference once events start leaving the queue.
        ++changes;
        bool keepGoing = drainQueue();
        ++changes;
        return keepGoing;
    }

    bool drainQueue()
    {
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            ssize_t length = ::read(inotify, buffer, sizeof(buffer));
            // EAGAIN means the queue is empty. After EINTR, whatever is left keeps the descriptor
            // readable for the next poll.
            if (length <= 0)
                return !(length < 0 && errno != EAGAIN && errno != EINTR);
            for (char* cursor = buffer; cursor < buffer + length;) {
                auto* event = reinterpret_cast<inotify_event*>(cursor);
                cursor += sizeof(inotify_event) + event->len;
                if (event->mask & IN_Q_OVERFLOW) {
                    overflowed = true;
                    continue;
                }
                if (auto folder = folders.find(event->wd); folder != folders.end())
                    changedFolders.insert(folder->second.first);
                // The kernel has dropped this watch, as it does when the folder is deleted. The
                // path was noted above, before the entry that holds it goes.
                if (event->mask & IN_IGNORED) {
                    folders.erase(event->wd);
                    continue;
                }
                if ((event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO)) && event->len) {
                    auto folder = folders.find(event->wd);
                    if (folder != folders.end() && folder->second.second < depth)
                        addWatch(folder->second.first + "/" + event->name, folder->second.second + 1);
                }
            }
        }
    }

    // Each event restarts the wait: with a settle time of 200 ms, events at 0 and 150 ms give one
    // handler call at about 350 ms.
    void run()
    {
        bool pending = false;
        for (;;) {
            pollfd descriptors[3] = { { wake, POLLIN, 0 }, { inotify, POLLIN, 0 }, { kick, POLLIN, 0 } };
            int timeout = pending ? static_cast<int>(settle.count()) : -1;
            int ready = ::poll(descriptors, 3, timeout);
            if (ready < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (descriptors[0].revents)
                return;
            if (ready == 0) {
                pending = false;
                handler();
                continue;
            }
            if (descriptors[2].revents) {
                // Reading sets the eventfd back to zero; otherwise poll would return at once
                // forever.
                uint64_t count;
                (void)!::read(kick, &count, sizeof(count));
                pending = true;
            }
            if (descriptors[1].revents) {
                bool keepGoing;
                {
                    // Held only while draining, so the handler can call `takeChangedFolders`
                    // without a deadlock.
                    std::lock_guard guard(lock);
                    keepGoing = drain();
                }
                if (!keepGoing)
                    return;
                pending = true;
            }
        }
    }
};

// On failure no thread starts and `m_isWatching` stays unset, so the queries answer that anything
// may have changed.
FolderWatcher::FolderWatcher(const String& folder, unsigned depth, Handler handler, std::chrono::milliseconds settle)
    : m_state(std::make_shared<State>())
{
    FileSystem::createDirectory(folder);
    m_state->depth = depth;
    m_state->settle = settle;
    m_state->handler = std::move(handler);
    m_state->inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    m_state->wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    m_state->kick = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_state->inotify < 0 || m_state->wake < 0 || m_state->kick < 0) {
        Log::write("Unable to watch \"%@\" for changes", { folder });
        return;
    }
    m_state->addWatch(folder.utf8(), 0);
    if (m_state->folders.empty()) {
        Log::write("Unable to watch \"%@\" for changes", { folder });
        return;
    }
    m_isWatching = true;
    m_thread = std::make_unique<Thread>("FolderWatcher " + folder, [state = m_state] { state->run(); });
}

uint64_t FolderWatcher::changeCount() const
{
    return m_state->changes.load();
}

bool FolderWatcher::hasChangedSince(uint64_t count) const
{
    // The count is compared again after the poll, because a drain in between could have emptied
    // the queue. A failed poll also counts as a change.
    if (!m_isWatching || m_state->changes.load() != count)
        return true;
    pollfd descriptor { m_state->inotify, POLLIN, 0 };
    return ::poll(&descriptor, 1, 0) != 0 || m_state->changes.load() != count;
}

// Null means the changes are unknown and any folder may be affected; an empty set means none was
// noted since the last call.
std::optional<std::set<std::string>> FolderWatcher::takeChangedFolders()
{
    if (!m_isWatching)
        return std::nullopt;
    std::lock_guard guard(m_state->lock);
    pollfd descriptor { m_state->inotify, POLLIN, 0 };
    if (::poll(&descriptor, 1, 0) > 0) {
        m_state->drain();
        // With the queue now empty, the thread's poll might never see these events.
        uint64_t one = 1;
        (void)!::write(m_state->kick, &one, sizeof(one));
    }
    std::set<std::string> changed = std::move(m_state->changedFolders);
    m_state->changedFolders.clear();
    if (std::exchange(m_state->overflowed, false))
        return std::nullopt;
    return changed;
}

// Waits for a handler call under way; a burst still settling is dropped unreported.
FolderWatcher::~FolderWatcher()
{
    if (m_thread) {
        uint64_t one = 1;
        (void)!::write(m_state->wake, &one, sizeof(one));
        m_thread->join();
    }
}

} // namespace Orvex
