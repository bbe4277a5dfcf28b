/*
 * Gives a task one progress object and routes its titles, texts and values to the display in use:
 * the panel added for this object, else the action's latest panel, else the task's own display.
 * target() chooses anew on each call, so the answer can change between two calls. Showing and
 * hiding are posted to the main loop with the context and display picked up beforehand, and m_lock
 * guards the panel that those steps store and clear.
 */
#include "engine/KPTaskProgressImpl.h"

#include "engine/KPActionProgressImpl.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTask.h"
#include "engine/KPTaskProgress.h"
#include "loop/RunLoop.h"
#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTaskProgressImpl, b.conforms(KPBasicProgress::protocolName); b.conforms(KPTaskProgressProtocol::protocolName))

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

// The holder keeps the display alive while the raw pointer beside it is used. Dedicated is false
// only for the action's panel, which this object did not add and whose title it must leave alone.
KPTaskProgressImpl::Target KPTaskProgressImpl::target() const
{
    if (RefPtr<KPActionProgressImpl> own = actionProgress())
        return { own, own.get(), true };
    RefPtr<KPRuntimeActionContext> context = m_task ? m_task->runtimeContext() : nullptr;
    if (RefPtr<KPActionProgressImpl> shared = context ? context->lastActionProgress() : nullptr)
        return { shared, shared.get(), false };
    if (RefPtr<KPTaskProgress> display = m_task ? m_task->progress() : nullptr)
        return { display, display.get(), true };
    return {};
}

RefPtr<Object> KPTaskProgressImpl::basicProgress() const
{
    return target().holder;
}

bool KPTaskProgressImpl::isDedicatedProgress() const
{
    return target().dedicated;
}

KPTaskProgressImpl::Owned KPTaskProgressImpl::owned() const
{
    if (!m_task)
        return {};
    return { m_task->runtimeContext(), m_task->progress() };
}

// The steps work on what the task holds when it asks: its perform may end, and let both go, before they
// run, and asking the finished task would give it a display that nothing takes down or lets go.
void KPTaskProgressImpl::show()
{
    RunLoop::main().post([owned = owned()] {
        // The action already has a panel on screen, which target() will use, so the task's own
        // display stays down.
        if (owned.context && owned.context->lastActionProgress())
            return;
        if (owned.display)
            owned.display->show();
    });
}

void KPTaskProgressImpl::showWithProgress()
{
    RunLoop::main().post([self = RefPtr<KPTaskProgressImpl>(this), owned = owned()] {
        // A repeated call finds the panel and adds no second one.
        if (self->actionProgress())
            return;
        if (!owned.context || !owned.context->lastActionProgress()) {
            if (owned.display)
                owned.display->show();
            return;
        }
        // The panel is added before the lock is taken, so m_lock is not held during the call into
        // the context.
        RefPtr<KPActionProgressImpl> panel = owned.context->addActionProgress();
        std::lock_guard lock(self->m_lock);
        self->m_actionProgress = std::move(panel);
    });
}

void KPTaskProgressImpl::hide()
{
    RunLoop::main().post([self = RefPtr<KPTaskProgressImpl>(this), owned = owned()] {
        RefPtr<KPActionProgressImpl> panel;
        {
            std::lock_guard lock(self->m_lock);
            // Taking the panel out under the lock means that only one hide() can get it, so it is
            // removed once, and the removal itself runs outside the lock.
            panel = std::exchange(self->m_actionProgress, nullptr);
        }
        if (panel) {
            if (owned.context)
                owned.context->removeActionProgress(panel);
            return;
        }
        if (owned.display)
            owned.display->hide();
    });
}

String KPTaskProgressImpl::title() const
{
    Target to = target();
    if (!to.progress)
        return {};
    // On the action's panel the task's title is kept in the subtitle; setTitle() writes it to the
    // same place.
    return to.dedicated ? to.progress->title() : to.progress->subTitle();
}

void KPTaskProgressImpl::setTitle(const String& title)
{
    Target to = target();
    if (!to.progress)
        return;
    if (to.dedicated)
        to.progress->setTitle(title);
    else
        to.progress->setSubTitle(title);
}

// On the action's panel the subtitle already carries the task's title, so there is none to report,
// and setSubTitle() drops its text so as not to overwrite that title.
String KPTaskProgressImpl::subTitle() const
{
    Target to = target();
    return to.progress && to.dedicated ? to.progress->subTitle() : String();
}

void KPTaskProgressImpl::setSubTitle(const String& subTitle)
{
    Target to = target();
    if (to.progress && to.dedicated)
        to.progress->setSubTitle(subTitle);
}

String KPTaskProgressImpl::progressText() const
{
    Target to = target();
    return to.progress ? to.progress->progressText() : String();
}

void KPTaskProgressImpl::setProgressText(const String& text)
{
    if (Target to = target(); to.progress)
        to.progress->setProgressText(text);
}

float KPTaskProgressImpl::progress() const
{
    Target to = target();
    return to.progress ? to.progress->progress() : 0;
}

void KPTaskProgressImpl::setProgress(float value)
{
    if (Target to = target(); to.progress)
        to.progress->setProgress(value);
}

RefPtr<KPTask> KPTaskProgressImpl::task() const
{
    return m_task;
}
