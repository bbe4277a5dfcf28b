/*
 * Keeps the activities in a vector whose front is the current one. Queueing and finishing both end
 * in startNext, which records the front in m_started before performing it, so it is not started
 * twice. Blocks and delegate calls run with the lock held and may call back into the queue, which
 * is why the lock is recursive.
 */
#include "chat/KPActivityQueue.h"

#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPActivityQueue)

KPActivityQueue::KPActivityQueue(Object* target) : m_target(target) { }

RefPtr<KPActivityQueue> KPActivityQueue::queueWithTarget(Object* target)
{
    return make<KPActivityQueue>(target);
}

KPActivityQueueDelegate* KPActivityQueue::delegate() const
{
    if (!m_delegate || m_delegateObject.isNull())
        return nullptr;
    return m_delegate;
}

void KPActivityQueue::setDelegate(KPActivityQueueDelegate* delegate)
{
    m_delegate = delegate;
    m_delegateObject = dynamic_cast<Object*>(delegate);
    // A delegate that is not an Object cannot be held weakly, so it is not kept at all.
    if (delegate && m_delegateObject.isNull())
        m_delegate = nullptr;
}

void KPActivityQueue::queueActivity(const RefPtr<KPActivity>& activity)
{
    if (!activity)
        return;
    std::lock_guard lock(m_lock);
    m_activities.push_back(activity);
    startNext();
}

void KPActivityQueue::finishActivity()
{
    std::lock_guard lock(m_lock);
    if (RefPtr<KPActivity> running = m_activities.empty() ? nullptr : m_activities.front())
        finishActivity(*running);
}

bool KPActivityQueue::finishActivity(const KPActivity& activity)
{
    // The finish block or the delegate may drop the last reference to the queue. Declared before
    // the lock, this one outlives it, so the mutex still exists when it is unlocked.
    RefPtr<KPActivityQueue> protect(this);
    std::lock_guard lock(m_lock);
    if (m_activities.empty() || m_activities.front().get() != &activity)
        return false;
    RefPtr<KPActivity> finished = m_activities.front();
    // Taken off first, so that a finish block that finishes again finds the next activity, not this one.
    m_activities.erase(m_activities.begin());
    // Without this, the same activity queued twice in a row would look already started the second
    // time.
    m_started = nullptr;
    if (finished->finishBlock())
        finished->finishBlock()(target());
    if (auto* told = delegate())
        told->activityQueueActivityFinished(*this, *finished);
    // If the finish block already caused the next activity to start, this call finds it in
    // m_started and does nothing.
    startNext();
    return true;
}

void KPActivityQueue::startNext()
{
    if (m_activities.empty() || m_started == m_activities.front() || !m_activities.front()->performBlock())
        return;
    RefPtr<KPActivity> next = m_activities.front();
    m_started = next;
    performActivity(*next);
}

void KPActivityQueue::performActivity(KPActivity& activity)
{
    RefPtr<KPActivity> protect(&activity);
    std::lock_guard lock(m_lock);
    if (auto* told = delegate())
        told->activityQueueActivityStarted(*this, activity);
    if (activity.performBlock())
        activity.performBlock()(target());
}

size_t KPActivityQueue::count() const
{
    std::lock_guard lock(m_lock);
    return m_activities.size();
}

RefPtr<KPActivity> KPActivityQueue::currentActivity() const
{
    std::lock_guard lock(m_lock);
    return m_activities.empty() ? nullptr : m_activities.front();
}
