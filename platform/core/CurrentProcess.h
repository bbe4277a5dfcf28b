#pragma once

#include <sys/types.h>

namespace Orvex::CurrentProcess {

// The process id without a system call (the C library no longer caches it); a child made by fork()
// sees its own.
pid_t id();

// Whether the calling thread is the process's main thread, the one whose thread id is the process id;
// after fork() that is the thread that forked.
bool isMainThread();

} // namespace Orvex::CurrentProcess
