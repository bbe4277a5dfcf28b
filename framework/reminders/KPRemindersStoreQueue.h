#pragma once

#include <functional>
#include <memory>
#include <thread>

// The thread on which the reminders store answers listings ("orvex.reminders.store"): work runs there
// one piece after another, in the order it was posted. The thread starts with the first piece and
// ends with the queue, after what was posted has run; a queue that ends on its own thread (its owner
// let go in a completion) lets the thread finish on its own. The process's exit stops every queue before
// its objects are torn down: work not yet started is dropped, later posts are refused, and the exit waits a
// few seconds at most for the piece under way.
class KPRemindersStoreQueue final {
public:
    KPRemindersStoreQueue();
    KPRemindersStoreQueue(const KPRemindersStoreQueue&) = delete;
    KPRemindersStoreQueue& operator=(const KPRemindersStoreQueue&) = delete;
    ~KPRemindersStoreQueue();

    // NO, and the work is not run, once the queue has finished or the process is exiting.
    bool post(std::function<void()>);
    // Drops the work not yet started and waits for the work under way, so that nothing of it runs on
    // after its owner let its resources go (or after the process began to exit); later posts are refused.
    void finish();
    bool isCurrent() const;

    // Shared with the thread, which may outlive the queue.
    struct State;

private:
    std::shared_ptr<State> m_state;
};
