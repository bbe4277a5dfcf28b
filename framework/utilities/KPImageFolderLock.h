#pragma once

#include "runtime/String.h"

// A lock shared by every process of the user over the images folder, held for the life of the object.
// Image writes take it shared, the clean-up exclusively: a clean-up then sees either none or all of a
// write, and two clean-ups never interleave. It is an advisory lock (flock) on a file in the images
// group's container; each object opens the file anew, so two objects of one process exclude each other
// as two processes do.
class KPImageFolderLock final {
public:
    enum class Mode { Shared, Exclusive };

    // Waits for the lock. When the lock file cannot be opened the object holds nothing (`isLocked` NO)
    // and the caller goes on unguarded.
    explicit KPImageFolderLock(Mode);
    ~KPImageFolderLock();
    KPImageFolderLock(const KPImageFolderLock&) = delete;
    KPImageFolderLock& operator=(const KPImageFolderLock&) = delete;

    bool isLocked() const { return m_locked; }

    // Whether the lock could not be taken in that mode right now (someone else holds it).
    static bool isHeldElsewhere(Mode);
    // "Images.lock" in the container of "group.61lanterns.orvex.images"; null when there is no container.
    static Orvex::String lockFilePath();

private:
    KPImageFolderLock(Mode, bool wait);

    int m_descriptor { -1 };
    bool m_locked { false };
};
