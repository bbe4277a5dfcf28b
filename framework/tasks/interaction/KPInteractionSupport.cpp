#include "tasks/interaction/KPInteractionSupport.h"

#include "engine/KPTask.h"
#include "ui/Presenter.h"

using namespace Orvex;

namespace KPInteractionSupport {

bool canAsk(const KPTask& task)
{
    return task.canShowMessage() && Presenter::current()->canPresent();
}

} // namespace KPInteractionSupport
