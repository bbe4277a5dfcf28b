/*
 * Keeps runs, paths and value sources under ids drawn from one counter, and answers each
 * registration with a move-only handle whose release removes the entry. One mutex guards the maps;
 * the readers copy under it, so callers hold references of their own and can call back into the
 * registry. A path entry may also carry an open descriptor with a shared lock, which a probe
 * detects by trying for an exclusive one.
 */
#include "engine/KPInUseRegistry.h"

#include "engine/KPActionContext.h"
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

using namespace Orvex;

// The source is left with a null registry, so its destructor does nothing and the id is
// unregistered only once.
KPInUseRegistry::Registration::Registration(Registration&& other) noexcept
    : m_registry(std::exchange(other.m_registry, nullptr))
    , m_id(std::exchange(other.m_id, 0))
{
}

KPInUseRegistry::Registration& KPInUseRegistry::Registration::operator=(Registration&& other) noexcept
{
    // Without this test a self-move would release the very registration it should keep.
    if (this != &other) {
        release();
        m_registry = std::exchange(other.m_registry, nullptr);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void KPInUseRegistry::Registration::release()
{
    // The pointer is cleared before the call, so a second release, or the destructor after an
    // explicit one, does nothing.
    if (auto* registry = std::exchange(m_registry, nullptr))
        registry->unregister(m_id);
}

KPInUseRegistry& KPInUseRegistry::shared()
{
    static KPInUseRegistry registry;
    return registry;
}

KPInUseRegistry::Registration KPInUseRegistry::registerRun(RefPtr<KPActionContext> runContext)
{
    if (!runContext)
        return {};
    std::lock_guard lock(m_lock);
    uint64_t id = m_nextID++;
    m_runs.emplace(id, std::move(runContext));
    return Registration(this, id);
}

KPInUseRegistry::Registration KPInUseRegistry::registerPath(const String& path)
{
    if (path.isEmpty())
        return {};
    // A shared lock on the path tells other processes' clean-ups that it is in use; the kernel lets it go
    // with the process, however it ends.
    int descriptor = ::open(path.utf8().c_str(), O_RDONLY | O_CLOEXEC);
    // A path that cannot be opened is still registered below and listed by paths(); it only lacks
    // the lock that other processes can see.
    if (descriptor >= 0) {
        // LOCK_SH waits while someone holds an exclusive lock, and a signal can cut the wait
        // short, hence the retry. It runs before m_lock is taken, so a wait here does not block
        // the other registry calls.
        int result;
        do
            result = ::flock(descriptor, LOCK_SH);
        while (result != 0 && errno == EINTR);
        if (result != 0) {
            ::close(descriptor);
            descriptor = -1;
        }
    }
    std::lock_guard lock(m_lock);
    uint64_t id = m_nextID++;
    m_paths.emplace(id, path);
    if (descriptor >= 0)
        m_pathLocks.emplace(id, descriptor);
    return Registration(this, id);
}

bool KPInUseRegistry::isHeldByAnyProcess(const String& path)
{
    // flock belongs to the open file description, so this separate open conflicts even with a
    // shared lock taken by this same process.
    int descriptor = ::open(path.utf8().c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    int result;
    do
        result = ::flock(descriptor, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    // Only a refused lock counts as held; other errors answer NO. If the probe did get the
    // exclusive lock, closing the descriptor gives it up again.
    bool held = result != 0 && errno == EWOULDBLOCK;
    ::close(descriptor);
    return held;
}

KPInUseRegistry::Registration KPInUseRegistry::registerValueSource(ValueSource source)
{
    if (!source)
        return {};
    std::lock_guard lock(m_lock);
    uint64_t id = m_nextID++;
    m_valueSources.emplace(id, std::move(source));
    return Registration(this, id);
}

std::vector<RefPtr<KPActionContext>> KPInUseRegistry::runs() const
{
    std::lock_guard lock(m_lock);
    std::vector<RefPtr<KPActionContext>> result;
    // Ids only grow and the map is sorted by id, which gives the registration order.
    for (const auto& [id, context] : m_runs)
        result.push_back(context);
    return result;
}

std::vector<String> KPInUseRegistry::paths() const
{
    std::lock_guard lock(m_lock);
    std::vector<String> result;
    for (const auto& [id, path] : m_paths)
        result.push_back(path);
    return result;
}

std::vector<KPInUseRegistry::ValueSource> KPInUseRegistry::valueSources() const
{
    std::lock_guard lock(m_lock);
    std::vector<ValueSource> result;
    for (const auto& [id, source] : m_valueSources)
        result.push_back(source);
    return result;
}

void KPInUseRegistry::unregister(uint64_t id)
{
    // The entry is destroyed outside the lock: dropping the last reference to a context may run code
    // that registers or looks again.
    RefPtr<KPActionContext> context;
    ValueSource source;
    {
        // An id belongs to one kind of registration, so the searches in the other maps simply find
        // nothing.
        std::lock_guard lock(m_lock);
        if (auto found = m_runs.find(id); found != m_runs.end()) {
            context = std::move(found->second);
            m_runs.erase(found);
        }
        m_paths.erase(id);
        // Closing the descriptor drops its lock. Two registrations of one path have separate
        // descriptors, so ending one leaves the other's lock in place.
        if (auto found = m_pathLocks.find(id); found != m_pathLocks.end()) {
            ::close(found->second);
            m_pathLocks.erase(found);
        }
        if (auto found = m_valueSources.find(id); found != m_valueSources.end()) {
            source = std::move(found->second);
            m_valueSources.erase(found);
        }
    }
}
