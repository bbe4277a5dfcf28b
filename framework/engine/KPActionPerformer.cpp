#include "engine/KPActionPerformer.h"

#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPActionPerformer, b.conforms(KPActionPerformerDelegate::protocolName))

RefPtr<KPActionPerformer> KPActionPerformer::actionPerformer()
{
    static const RefPtr<KPActionPerformer> performer = make<KPActionPerformer>();
    return performer;
}

bool KPActionPerformer::queueAction(const RefPtr<Object>& action, RefPtr<Dictionary> arguments,
    const RefPtr<Object>& parent, const RefPtr<Object>& delegate)
{
    if (!action)
        return false;
    std::lock_guard lock(m_queueLock);
    m_queuedRuns.push_back({ action, std::move(arguments), parent, delegate });
    return true;
}

std::vector<KPActionPerformer::QueuedRun> KPActionPerformer::takeQueuedRuns()
{
    std::lock_guard lock(m_queueLock);
    return std::exchange(m_queuedRuns, {});
}
