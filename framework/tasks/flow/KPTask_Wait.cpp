#include "tasks/flow/KPTask_Wait.h"

#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTaskProgress.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Format.h"
#include "tasks/flow/KPFlowSupport.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_Wait,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Wait", .taskFunctionName = "Wait", .isVoidTaskFunction = true, .takesInput = false, .canCancel = true });
    table.hide(KPTaskRows::value);
    table.show(KPTaskRows::showProgress);
    table.group();
    table.field<&KPTask_Wait::m_timeInterval>("timeInterval").form("Time Interval", KPEditors::stepper(0.5, 60, 0.25, "%0.2f")))

void KPTask_Wait::initializeNewTask(int64_t tasksType)
{
    KPTask::initializeNewTask(tasksType);
    setTimeInterval(0.5);
}

void KPTask_Wait::progressCancelled()
{
    if (auto context = runtimeContext())
        context->setTaskResult(KPTaskResult::Cancelled);
    m_continued = true;
}

KPTaskResult KPTask_Wait::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    run->setTaskResult(KPTaskResult::Success);
    const double interval = m_timeInterval;
    if (interval <= 1) {
        if (!KPFlowSupport::sleep(interval))
            return KPTaskResult::Cancelled;
        return KPTaskResult::Success;
    }
    // The bar fills in the interval, in steps of half a second; a tap or a cancel ends it within a step.
    m_continued = false;
    RefPtr<KPTaskProgress> display = progress();
    if (display) {
        display->show();
        display->setTitle(title().isEmpty() ? String("Waiting...") : title());
        display->setSubTitle("tap to continue");
        display->setProgress(0);
    }
    double fraction = 0;
    bool stopped = false;
    while (!m_continued && fraction < 1) {
        if (display)
            display->setProgress(static_cast<float>(fraction));
        if (!KPFlowSupport::sleep(m_timeInterval / (2 * interval))) {
            stopped = true;
            break;
        }
        fraction += 1 / (2 * interval);
    }
    if (display)
        display->hide();
    return stopped ? KPTaskResult::Cancelled : run->taskResult();
}

String KPTask_Wait::descriptionMarkup() const
{
    return format("Wait for %@ seconds", { taggedProp(Value(format("%0.2f", { Value(m_timeInterval) }))) });
}
