#include "fs/FolderWatcher.h"

#include "fs/FileSystem.h"
#include "loop/Thread.h"
#include "runtime/Log.h"
#include "runtime/Value.h"
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <dirent.h>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <unordered_map>

namespace Orvex {

namespace {

constexpr uint32_t watchMask
    = IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_ONLYDIR;

}

struct FolderWatcher::State {
    int inotify { -1 };
    int wake { -1 };
    unsigned depth { 0 };
    std::chrono::milliseconds settle;
    Handler handler;
    // Counted before and after the kernel's queue is read, so that a reader never sees the queue
    // drained with the count unchanged.
    std::atomic<uint64_t> changes { 0 };
    // Watch descriptor to the folder's path and its depth below the watched folder.
    std::unordered_map<int, std::pair<std::string, unsigned>> folders;

    ~State()
    {
        if (inotify >= 0)
            ::close(inotify);
        if (wake >= 0)
            ::close(wake);
    }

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

    // Reads what the kernel queued; answers NO when the watcher is to stop.
    bool drain()
    {
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            ssize_t length = ::read(inotify, buffer, sizeof(buffer));
            if (length <= 0)
                return !(length < 0 && errno != EAGAIN && errno != EINTR);
            for (char* cursor = buffer; cursor < buffer + length;) {
                auto* event = reinterpret_cast<inotify_event*>(cursor);
                cursor += sizeof(inotify_event) + event->len;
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

    void run()
    {
        bool pending = false;
        for (;;) {
            pollfd descriptors[2] = { { wake, POLLIN, 0 }, { inotify, POLLIN, 0 } };
            int timeout = pending ? static_cast<int>(settle.count()) : -1;
            int ready = ::poll(descriptors, 2, timeout);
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
            if (descriptors[1].revents) {
                ++changes;
                bool keepGoing = drain();
                ++changes;
                if (!keepGoing)
                    return;
                pending = true;
            }
        }
    }
};

FolderWatcher::FolderWatcher(const String& folder, unsigned depth, Handler handler, std::chrono::milliseconds settle)
    : m_state(std::make_shared<State>())
{
    FileSystem::createDirectory(folder);
    m_state->depth = depth;
    m_state->settle = settle;
    m_state->handler = std::move(handler);
    m_state->inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    m_state->wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_state->inotify < 0 || m_state->wake < 0) {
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
    if (!m_isWatching || m_state->changes.load() != count)
        return true;
    pollfd descriptor { m_state->inotify, POLLIN, 0 };
    return ::poll(&descriptor, 1, 0) != 0 || m_state->changes.load() != count;
}

FolderWatcher::~FolderWatcher()
{
    if (m_thread) {
        uint64_t one = 1;
        (void)!::write(m_state->wake, &one, sizeof(one));
        m_thread->join();
    }
}

} // namespace Orvex
