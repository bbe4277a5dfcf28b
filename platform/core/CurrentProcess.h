#pragma once

#include <string>
#include <sys/types.h>

namespace Orvex::CurrentProcess {

// The process id without a system call (the C library no longer caches it); a child made by fork()
// sees its own.
pid_t id();

// Whether the calling thread is the process's main thread, the one whose thread id is the process id;
// after fork() that is the thread that forked.
bool isMainThread();

// How many CPUs the calling thread may run on (its affinity), at least 1: the number of threads worth
// starting for work that computes. A program kept to fewer CPUs than the machine has gains nothing
// from more threads, which would only take turns.
unsigned usableProcessorCount();

// The file of the loaded library (or of the executable) whose memory holds the address, as it was
// loaded; empty when none does. Found from the loaded objects' segments, without walking a symbol
// table as dladdr does.
std::string imageFileHolding(const void* address);

} // namespace Orvex::CurrentProcess
