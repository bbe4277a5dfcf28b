#include "tasks/flow/KPTask_Wait.h"

#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTaskProgress.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Format.h"
#include "tasks/flow/KPFlowSupport.h"
#include <cmath>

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

void KPTask_Wait::progressContinued()
{
    WaitState waiting = WaitState::Waiting;
    m_state.compare_exchange_strong(waiting, WaitState::Continued);
}

void KPTask_Wait::progressCancelled()
{
    WaitState state = m_state.load();
    while (state == WaitState::Waiting || state == WaitState::Continued) {
        if (m_state.compare_exchange_weak(state, WaitState::Cancelled))
            return;
    }
}

KPTaskResult KPTask_Wait::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    // First of all: a cancel from here on is never overwritten by the start of this perform.
    m_state = WaitState::Waiting;
    auto* run = keepRunContext(context);
    if (!run) {
        m_state = WaitState::Idle;
        return KPTaskResult::Failed;
    }
    // A stored interval that is no number waits for nothing.
    const double interval = std::isnan(m_timeInterval) ? 0 : m_timeInterval;
    bool stopped = false;
    if (interval <= 1) {
        stopped = !KPFlowSupport::sleep(interval);
    } else {
        // The bar fills in the interval, in steps of half a second; a tap or a cancel ends it within a step.
        RefPtr<KPTaskProgress> display = progress();
        if (display) {
            display->show();
            display->setTitle(title().isEmpty() ? String("Waiting...") : title());
            display->setSubTitle("tap to continue");
            display->setProgress(0);
        }
        // Counted in whole steps: fractions added up fall short of 1 (six sixths), which took a step more.
        // Kept as a double: an interval too long for an integer waits until a tap or a cancel.
        const double steps = std::ceil(2 * interval - 1e-9);
        for (double step = 0; m_state.load() == WaitState::Waiting && step < steps; ++step) {
            if (display)
                display->setProgress(static_cast<float>(step / (2 * interval)));
            double pause = m_timeInterval / (2 * interval);
            if (!KPFlowSupport::sleep(std::isfinite(pause) && pause >= 0 ? pause : 0.5)) {
                stopped = true;
                break;
            }
        }
        if (display)
            display->hide();
    }
    bool cancelled = m_state.exchange(WaitState::Idle) == WaitState::Cancelled;
    KPTaskResult result = stopped || cancelled ? KPTaskResult::Cancelled : KPTaskResult::Success;
    run->setTaskResult(result);
    return result;
}

String KPTask_Wait::descriptionMarkup() const
{
    return format("Wait for %@ seconds", { taggedProp(Value(format("%0.2f", { Value(m_timeInterval) }))) });
}
