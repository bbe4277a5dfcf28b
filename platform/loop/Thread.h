#pragma once

#include "core/RefPtr.h"
#include "runtime/String.h"
#include <functional>
#include <thread>

namespace Orvex {

class ThreadState;

// A named thread that runs one body. The full name is kept for logs and currentName(); the system
// name, which Linux limits to 15 bytes, is the truncated form debuggers show. Cancelling only raises
// a flag that the body checks (Thread::isCurrentCancelled()). Destroying the object cancels and
// joins the thread.
class Thread {
public:
    Thread(String name, std::function<void()> body);
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    ~Thread();

    const String& name() const;
    void cancel();
    bool isCancelled() const;
    bool isFinished() const;
    void join();

    // The full name of the calling thread: the one given to Thread or setCurrentName, else the
    // system name.
    static String currentName();
    static void setCurrentName(const String&);
    // The cancel flag of the Thread running the caller; NO on threads not made by Thread.
    static bool isCurrentCancelled();

private:
    RefPtr<ThreadState> m_state;
    std::thread m_thread;
};

} // namespace Orvex
