/*
 * Takes the lock in the constructor and keeps the descriptor open only on success, so that closing
 * it in the destructor releases the lock.
 */
#include "engine/KPSchedulerOwnerLock.h"

#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "runtime/Log.h"
#include "runtime/Value.h"
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace Orvex;

KPSchedulerOwnerLock::KPSchedulerOwnerLock()
{
    String path = lockFilePath();
    FileSystem::createDirectory(Paths::dataRoot());
    // O_CLOEXEC keeps a program started through exec from inheriting the descriptor, which would
    // hold the lock beyond this process.
    m_descriptor = ::open(path.utf8().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_descriptor < 0) {
        Log::write("Unable to open the scheduler lock '%@': %@", { path, String(std::strerror(errno)) });
        return;
    }
    int result;
    // A signal is not a refusal, so only EINTR repeats the attempt.
    do
        result = ::flock(m_descriptor, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    m_owner = result == 0;
    if (!m_owner) {
        ::close(m_descriptor);
        m_descriptor = -1;
    }
}

KPSchedulerOwnerLock::~KPSchedulerOwnerLock()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

String KPSchedulerOwnerLock::lockFilePath()
{
    return Paths::join(Paths::dataRoot(), "Scheduler.lock");
}
