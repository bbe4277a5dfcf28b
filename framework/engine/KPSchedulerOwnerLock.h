#pragma once

#include "runtime/String.h"

// Ownership of the background scheduler of one data root: of all the processes that share the data
// root (the widget, the messages extension, `orvex` windows), only the one that holds this lock runs
// background workflows, so a workflow that is due runs once. It is an advisory lock (flock) on
// "Scheduler.lock" in the data root, taken without waiting and held for the life of the object; the
// kernel lets it go when the owner ends, however it ends, and the next pass of another process takes it.
class KPSchedulerOwnerLock final {
public:
    // Tries once; `isOwner` tells whether it was taken.
    KPSchedulerOwnerLock();
    ~KPSchedulerOwnerLock();
    KPSchedulerOwnerLock(const KPSchedulerOwnerLock&) = delete;
    KPSchedulerOwnerLock& operator=(const KPSchedulerOwnerLock&) = delete;

    bool isOwner() const { return m_owner; }

    static Orvex::String lockFilePath();

private:
    int m_descriptor { -1 };
    bool m_owner { false };
};
