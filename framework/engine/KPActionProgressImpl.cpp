/*
 * Passes a run's titles, text and progress on to its panel from whichever thread reports them. A
 * setter stores the value under the mutex, then posts a main-loop step that applies it to the
 * panel. A getter reads the stored value, so it can be ahead of what the panel shows. The posted
 * steps use the panel without a null check, so the adapter must be created with one.
 */
#include "engine/KPActionProgressImpl.h"

#include "engine/KPActionPerformerPlaceholder_Progress.h"
#include "loop/RunLoop.h"
#include "runtime/ClassBuilder.h"
#include "ui/Label.h"
#include "ui/ProgressView.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPActionProgressImpl, b.conforms(KPBasicProgress::protocolName))

KPActionProgressImpl::KPActionProgressImpl(RefPtr<KPActionPerformerPlaceholder_Progress> panel)
    : m_panel(std::move(panel))
{
}

KPActionProgressImpl::~KPActionProgressImpl() = default;

RefPtr<KPActionProgressImpl> KPActionProgressImpl::progressWithProgressViewController(
    RefPtr<KPActionPerformerPlaceholder_Progress> panel)
{
    return make<KPActionProgressImpl>(std::move(panel));
}

RefPtr<KPActionPerformerPlaceholder_Progress> KPActionProgressImpl::actionPerformerPlaceholderProgress() const
{
    // Read without the mutex, since no method here replaces the panel after construction.
    return m_panel;
}

String KPActionProgressImpl::title() const
{
    std::lock_guard lock(m_lock);
    return m_title;
}

void KPActionProgressImpl::setTitle(const String& title)
{
    {
        std::lock_guard lock(m_lock);
        m_title = title;
    }
    // Posted after the lock is released. The step captures its own panel reference and a copy of
    // the title, so it does not depend on the adapter still existing.
    RunLoop::main().post([panel = m_panel, title] { panel->setProgressTitle(title); });
}

String KPActionProgressImpl::subTitle() const
{
    std::lock_guard lock(m_lock);
    return m_subTitle;
}

void KPActionProgressImpl::setSubTitle(const String& subTitle)
{
    {
        std::lock_guard lock(m_lock);
        m_subTitle = subTitle;
    }
    RunLoop::main().post([panel = m_panel, subTitle] { panel->setProgressSubTitle(subTitle); });
}

String KPActionProgressImpl::progressText() const
{
    std::lock_guard lock(m_lock);
    return m_progressText;
}

void KPActionProgressImpl::setProgressText(const String& text)
{
    {
        std::lock_guard lock(m_lock);
        m_progressText = text;
    }
    RunLoop::main().post([panel = m_panel, text] { panel->setProgressText(text); });
}

float KPActionProgressImpl::progress() const
{
    std::lock_guard lock(m_lock);
    return m_progress;
}

void KPActionProgressImpl::setProgress(float progress)
{
    {
        std::lock_guard lock(m_lock);
        m_progress = progress;
    }
    RunLoop::main().post([panel = m_panel, progress] { panel->setProgress(progress); });
}
