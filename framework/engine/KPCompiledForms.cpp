/*
 * Fills the slots of a shared set of compiled forms without a lock. Threads may compile the same
 * form at once; the first to offer it wins, and the others use the winner's.
 */
#include "engine/KPCompiledForms.h"

#include "engine/KPTaskReferences.h"

using namespace Orvex;

namespace {

template<typename Form>
const Form& adoptCompiledForm(std::atomic<Form*>& slot, RefPtr<Form> made)
{
    Form* expected = nullptr;
    // The slot is a raw pointer, so it takes over this reference, which the destructor gives back.
    Form* offered = made.leakRef();
    if (slot.compare_exchange_strong(expected, offered, std::memory_order_acq_rel))
        return *offered;
    // On failure the exchange has put the winner into `expected`, so the losing form can be
    // released.
    offered->deref();
    return *expected;
}

} // namespace

KPCompiledForms::~KPCompiledForms()
{
    if (auto* references = m_references.load(std::memory_order_acquire))
        references->deref();
    if (auto* own = m_own.load(std::memory_order_acquire))
        own->deref();
}

const KPTaskReferences& KPCompiledForms::adoptReferences(RefPtr<KPTaskReferences> references)
{
    return adoptCompiledForm(m_references, std::move(references));
}

const KPCompiledForm& KPCompiledForms::adoptOwn(RefPtr<KPCompiledForm> own)
{
    return adoptCompiledForm(m_own, std::move(own));
}
