#include "engine/KPTaskProgressImpl.h"

#include "engine/KPActionProgressImpl.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTask.h"
#include "loop/RunLoop.h"
#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTaskProgressImpl, b.conforms(KPBasicProgress::protocolName))

KPTaskProgressImpl::KPTaskProgressImpl(RefPtr<KPTask> task) : m_task(std::move(task)) { }

KPTaskProgressImpl::~KPTaskProgressImpl() = default;

RefPtr<KPTaskProgressImpl> KPTaskProgressImpl::progressWithTask(RefPtr<KPTask> task)
{
    return make<KPTaskProgressImpl>(std::move(task));
}

RefPtr<KPActionProgressImpl> KPTaskProgressImpl::actionProgress() const
{
    std::lock_guard lock(m_lock);
    return m_actionProgress;
}

RefPtr<KPActionProgressImpl> KPTaskProgressImpl::basicProgress() const
{
    if (RefPtr<KPActionProgressImpl> own = actionProgress())
        return own;
    RefPtr<KPRuntimeActionContext> context = m_task ? m_task->runtimeContext() : nullptr;
    return context ? context->lastActionProgress() : nullptr;
}

bool KPTaskProgressImpl::isDedicatedProgress() const
{
    RefPtr<KPActionProgressImpl> own = actionProgress();
    return !basicProgress() || basicProgress() == own;
}

void KPTaskProgressImpl::show()
{
    // Inside a placeholder the run's panels show the progress; the display outside comes with the overlay.
}

void KPTaskProgressImpl::showWithProgress()
{
    RunLoop::main().post([self = RefPtr<KPTaskProgressImpl>(this)] {
        RefPtr<KPRuntimeActionContext> context = self->m_task ? self->m_task->runtimeContext() : nullptr;
        if (!context || !context->lastActionProgress() || self->actionProgress())
            return;
        RefPtr<KPActionProgressImpl> panel = context->addActionProgress();
        std::lock_guard lock(self->m_lock);
        self->m_actionProgress = std::move(panel);
    });
}

void KPTaskProgressImpl::hide()
{
    RunLoop::main().post([self = RefPtr<KPTaskProgressImpl>(this)] {
        RefPtr<KPActionProgressImpl> panel;
        {
            std::lock_guard lock(self->m_lock);
            panel = std::exchange(self->m_actionProgress, nullptr);
        }
        RefPtr<KPRuntimeActionContext> context = self->m_task ? self->m_task->runtimeContext() : nullptr;
        if (panel && context)
            context->removeActionProgress(panel);
    });
}

String KPTaskProgressImpl::title() const
{
    RefPtr<KPActionProgressImpl> progress = basicProgress();
    if (!progress)
        return {};
    return isDedicatedProgress() ? progress->title() : progress->subTitle();
}

void KPTaskProgressImpl::setTitle(const String& title)
{
    RefPtr<KPActionProgressImpl> progress = basicProgress();
    if (!progress)
        return;
    if (isDedicatedProgress())
        progress->setTitle(title);
    else
        progress->setSubTitle(title);
}

String KPTaskProgressImpl::subTitle() const
{
    RefPtr<KPActionProgressImpl> progress = basicProgress();
    return progress && isDedicatedProgress() ? progress->subTitle() : String();
}

void KPTaskProgressImpl::setSubTitle(const String& subTitle)
{
    RefPtr<KPActionProgressImpl> progress = basicProgress();
    if (progress && isDedicatedProgress())
        progress->setSubTitle(subTitle);
}

String KPTaskProgressImpl::progressText() const
{
    RefPtr<KPActionProgressImpl> progress = basicProgress();
    return progress ? progress->progressText() : String();
}

void KPTaskProgressImpl::setProgressText(const String& text)
{
    if (RefPtr<KPActionProgressImpl> progress = basicProgress())
        progress->setProgressText(text);
}

float KPTaskProgressImpl::progress() const
{
    RefPtr<KPActionProgressImpl> progress = basicProgress();
    return progress ? progress->progress() : 0;
}

void KPTaskProgressImpl::setProgress(float value)
{
    if (RefPtr<KPActionProgressImpl> progress = basicProgress())
        progress->setProgress(value);
}
