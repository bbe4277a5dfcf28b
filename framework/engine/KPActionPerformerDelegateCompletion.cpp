/*
 * Turns the end of a run into a call of a plain function on the main loop, so the run's thread
 * does not wait for it.
 */
#include "engine/KPActionPerformerDelegateCompletion.h"

#include "loop/RunLoop.h"
#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPActionPerformerDelegateCompletion, b.conforms(KPActionPerformerDelegate::protocolName))

RefPtr<KPActionPerformerDelegateCompletion> KPActionPerformerDelegateCompletion::completion(Completion completion)
{
    auto adapter = make<KPActionPerformerDelegateCompletion>();
    adapter->setCompletion(std::move(completion));
    return adapter;
}

void KPActionPerformerDelegateCompletion::performEnded(KPRuntimeActionContext*, int64_t result)
{
    if (!m_completion)
        return;
    // The block takes a copy of the function, so it still works if the adapter is released or
    // given another completion before the main loop gets to it.
    RunLoop::main().post([completion = m_completion, result] { completion(result); });
}
