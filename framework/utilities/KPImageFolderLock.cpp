/*
 * Holds an advisory `flock` on a file in the shared images container for as long as the object
 * lives. The constructor waits for the lock or, when probing, tries once; closing the descriptor
 * releases it.
 */
#include "utilities/KPImageFolderLock.h"

#include "fs/Paths.h"
#include "runtime/Log.h"
#include "runtime/Value.h"
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace Orvex;

namespace {

constexpr const char* imagesGroup = "group.61lanterns.orvex.images";

int operationFor(KPImageFolderLock::Mode mode)
{
    return mode == KPImageFolderLock::Mode::Exclusive ? LOCK_EX : LOCK_SH;
}

} // namespace

KPImageFolderLock::KPImageFolderLock(Mode mode) : KPImageFolderLock(mode, true)
{
}

KPImageFolderLock::KPImageFolderLock(Mode mode, bool wait)
{
    String path = lockFilePath();
    if (path.isNull())
        return;
    m_descriptor = ::open(path.utf8().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_descriptor < 0) {
        Log::write("Unable to open the images lock '%@': %@", { path, String(std::strerror(errno)) });
        return;
    }
    int operation = operationFor(mode) | (wait ? 0 : LOCK_NB);
    int result;
    // A signal can interrupt the wait, so only that error is retried; with LOCK_NB a conflict ends
    // the loop unlocked.
    do
        result = ::flock(m_descriptor, operation);
    while (result != 0 && errno == EINTR);
    m_locked = result == 0;
}

KPImageFolderLock::~KPImageFolderLock()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

bool KPImageFolderLock::isHeldElsewhere(Mode mode)
{
    KPImageFolderLock probe(mode, false);
    // A probe that could not open the file reports false. One that gets the lock drops it on
    // return, so the answer may be outdated at once.
    return probe.m_descriptor >= 0 && !probe.m_locked;
}

String KPImageFolderLock::lockFilePath()
{
    String container = Paths::containerForGroup(imagesGroup);
    return container.isNull() ? String() : Paths::join(container, "Images.lock");
}
