/*
 * Lets several delegates follow a run through a single delegate object. The factory sorts out the
 * objects that adopt the interface and fills two parallel lists, one that owns the objects and one
 * with their interface pointers; the callbacks then walk the second list on the calling thread.
 * The pointers stay valid because the owning list lives as long as they do. Callbacks without an
 * override here, such as accessGranted, are not passed on and give the interface's default answer.
 */
#include "engine/KPActionPerformerDelegateBroadcaster.h"

#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPActionPerformerDelegateBroadcaster, b.conforms(KPActionPerformerDelegate::protocolName))

namespace {

template<typename Call> void forEachDelegate(const std::vector<KPActionPerformerDelegate*>& delegates, const Call& call)
{
    for (auto* delegate : delegates)
        call(*delegate);
}

} // namespace

RefPtr<KPActionPerformerDelegateBroadcaster> KPActionPerformerDelegateBroadcaster::broadcasterWithDelegates(
    const std::vector<RefPtr<Object>>& delegates)
{
    auto broadcaster = make<KPActionPerformerDelegateBroadcaster>();
    for (const auto& object : delegates) {
        // The cast also yields null for a null entry, so empty references are dropped along with
        // objects of other kinds.
        if (auto* callbacks = dynamic_cast<KPActionPerformerDelegate*>(object.get())) {
            // Both lists grow together, so no interface pointer is kept without a reference that
            // owns its object.
            broadcaster->m_delegates.push_back(object);
            broadcaster->m_callbacks.push_back(callbacks);
        }
    }
    return broadcaster;
}

void KPActionPerformerDelegateBroadcaster::performStarted(KPRuntimeActionContext* context)
{
    forEachDelegate(m_callbacks, [&](KPActionPerformerDelegate& delegate) { delegate.performStarted(context); });
}

void KPActionPerformerDelegateBroadcaster::performEnded(KPRuntimeActionContext* context, int64_t result)
{
    forEachDelegate(m_callbacks, [&](KPActionPerformerDelegate& delegate) { delegate.performEnded(context, result); });
}

void KPActionPerformerDelegateBroadcaster::performStartedForTask(KPRuntimeActionContext* context, KPTask* task)
{
    forEachDelegate(
        m_callbacks, [&](KPActionPerformerDelegate& delegate) { delegate.performStartedForTask(context, task); });
}

void KPActionPerformerDelegateBroadcaster::performEndedForTask(
    KPRuntimeActionContext* context, KPTask* task, int64_t result)
{
    forEachDelegate(
        m_callbacks, [&](KPActionPerformerDelegate& delegate) { delegate.performEndedForTask(context, task, result); });
}
