/*
 * Keeps the context that a computed-variable provider works in. The reference is strong, so the
 * context lives at least as long as it stays set here.
 */
#include "engine/KPDynamicVariable.h"

#include "engine/KPActionContext.h"
#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDynamicVariable)

KPDynamicVariable::KPDynamicVariable() = default;

KPDynamicVariable::~KPDynamicVariable() = default;

RefPtr<KPActionContext> KPDynamicVariable::context() const
{
    return m_context;
}

void KPDynamicVariable::setContext(RefPtr<KPActionContext> context)
{
    m_context = std::move(context);
}
