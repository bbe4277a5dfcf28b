#pragma once

#include "core/RefPtr.h"
#include "runtime/String.h"
#include <functional>
#include <thread>

namespace Orvex {

class CancelFlag;
class ThreadState;

// A named thread that runs one body. The full name is kept for logs and currentName(); the system
// name, which Linux limits to 15 bytes, is the truncated form debuggers show. Cancelling only raises
// a flag that the body checks (Thread::isCurrentCancelled()). Destroying the object cancels and
// joins the thread. A body that runs many pieces of work may give each a cancel flag of its own.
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
    // The cancel flag of the Thread running the caller, or of the piece of work it runs now; NO on
    // threads not made by Thread and running no such piece.
    static bool isCurrentCancelled();
    // The flag of the piece of work the calling thread runs from now on; null when it runs none.
    static void setCurrentCancelFlag(RefPtr<CancelFlag>);

    // What isCurrentCancelled reads, taken once for a piece of work that asks at every step: it answers
    // as isCurrentCancelled does on the same thread until that piece's flag is set again.
    class Cancellation {
    public:
        Cancellation();
        Cancellation(Cancellation&&) noexcept;
        Cancellation& operator=(Cancellation&&) noexcept;
        ~Cancellation();
        bool isCancelled() const;

    private:
        friend class Thread;
        RefPtr<ThreadState> m_thread;
        RefPtr<CancelFlag> m_work;
    };
    static Cancellation currentCancellation();

private:
    RefPtr<ThreadState> m_state;
    std::thread m_thread;
};

} // namespace Orvex
