/*
 * Passes taps on the progress display to the task it belongs to, giving the feedback for the tap
 * first and even when there is no task.
 */
#include "engine/KPTaskProgress.h"

#include "engine/KPTask.h"
#include "runtime/ClassBuilder.h"
#include "services/KPFeedbackSupport.h"
#include "ui/ProgressOverlay.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTaskProgress)

namespace {

constexpr int64_t continuedFeedback = 10;
constexpr int64_t cancelledFeedback = 11;

} // namespace

KPTaskProgress::KPTaskProgress(int64_t userInterfaceStyle, RefPtr<KPTask> task)
    : KPProgress(userInterfaceStyle)
    , m_task(std::move(task))
{
}

KPTaskProgress::~KPTaskProgress() = default;

RefPtr<KPTaskProgress> KPTaskProgress::progressWithUserInterfaceStyle(int64_t style, RefPtr<KPTask> task)
{
    return make<KPTaskProgress>(style, std::move(task));
}

void KPTaskProgress::showImpl(int64_t style)
{
    KPProgress::showImpl(style);
    // Set after the base has shown the display and asked again on each show, so the button follows
    // what the task allows at that time; without a task it stays hidden.
    setCancelButtonHidden(!m_task || !m_task->canCancel());
}

void KPTaskProgress::progressContinued()
{
    KPFeedbackSupport::feedback(continuedFeedback);
    if (m_task)
        m_task->progressContinued();
}

void KPTaskProgress::progressCancelled()
{
    KPFeedbackSupport::feedback(cancelledFeedback);
    if (m_task)
        m_task->progressCancelled();
}
