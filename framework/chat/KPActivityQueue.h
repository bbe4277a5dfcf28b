#pragma once

#include "chat/KPActivity.h"
#include "runtime/WeakPtr.h"
#include <mutex>
#include <vector>

class KPActivityQueue;

// What an activity queue tells as its activities start and finish; both optional.
class KPActivityQueueDelegate {
public:
    virtual ~KPActivityQueueDelegate() = default;
    virtual void activityQueueActivityStarted(KPActivityQueue&, KPActivity&) { }
    virtual void activityQueueActivityFinished(KPActivityQueue&, KPActivity&) { }
};

// Activities strictly one after another, first in, first out: only the first queued activity runs, and
// the next starts only when `finishActivity` ends the one before, which may be much later (a chat turn
// ends when the workflow has answered, a scroll when its animation is over). Blocks run on the thread
// that queued the activity or finished the one before, under the queue's recursive lock, so a block may
// queue or finish activities of the same queue. An activity without a perform block never starts: the
// queue waits at it until it is finished.
//
// The queue holds its target weakly (its owner holds the queue, and the target is usually the owner)
// and the delegate weakly.
class KPActivityQueue final : public Orvex::Object {
    ORVEX_OBJECT(KPActivityQueue, Orvex::Object)
public:
    explicit KPActivityQueue(Orvex::Object* target = nullptr);
    static Orvex::RefPtr<KPActivityQueue> queueWithTarget(Orvex::Object* target);

    Orvex::RefPtr<Orvex::Object> target() const { return m_target.strongRef(); }
    KPActivityQueueDelegate* delegate() const;
    void setDelegate(KPActivityQueueDelegate*);

    // Appends the activity; when it is then the only one it starts at once.
    void queueActivity(const Orvex::RefPtr<KPActivity>&);
    // Ends the first activity (its finish block, then the delegate) and starts the next; with nothing
    // queued it does nothing.
    void finishActivity();
    // The same for that activity only: nothing when it is not the one running, so that a late or
    // repeated finish of a turn never ends the turn after it. Answers whether it finished it.
    bool finishActivity(const KPActivity&);
    // Tells the delegate and calls the perform block with the target.
    void performActivity(KPActivity&);

    size_t count() const;
    Orvex::RefPtr<KPActivity> currentActivity() const;

private:
    void startNext();

    mutable std::recursive_mutex m_lock;
    std::vector<Orvex::RefPtr<KPActivity>> m_activities;
    // The first activity once its perform block was called.
    Orvex::RefPtr<KPActivity> m_started;
    Orvex::WeakPtr<Orvex::Object> m_target;
    KPActivityQueueDelegate* m_delegate { nullptr };
    Orvex::WeakPtr<Orvex::Object> m_delegateObject;
};
