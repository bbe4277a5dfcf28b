#include "tasks/interaction/KPInteractionSupport.h"

#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTask.h"
#include "ui/Presenter.h"

using namespace Orvex;

namespace KPInteractionSupport {

bool canAsk(const KPTask& task)
{
    return task.canShowMessage() && Presenter::current()->canPresent();
}

FormCall::FormCall(KPTask& task, KPActionContext& context)
    : m_task(task)
    , m_previous(task.runtimeContext())
{
    task.setRuntimeContext(RefPtr<KPRuntimeActionContext>(dynamic_cast<KPRuntimeActionContext*>(&context)));
}

FormCall::~FormCall()
{
    m_task.setRuntimeContext(m_previous);
}

} // namespace KPInteractionSupport
