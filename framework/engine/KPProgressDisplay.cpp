#include "engine/KPProgressDisplay.h"

#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPProgressDisplay, b.conforms(KPBasicProgress::protocolName))

KPProgressDisplay::~KPProgressDisplay() = default;

String KPProgressDisplay::title() const
{
    std::lock_guard lock(m_lock);
    return m_title;
}

void KPProgressDisplay::setTitle(const String& title)
{
    std::lock_guard lock(m_lock);
    m_title = title;
}

String KPProgressDisplay::subTitle() const
{
    std::lock_guard lock(m_lock);
    return m_subTitle;
}

void KPProgressDisplay::setSubTitle(const String& subTitle)
{
    std::lock_guard lock(m_lock);
    m_subTitle = subTitle;
}

String KPProgressDisplay::progressText() const
{
    std::lock_guard lock(m_lock);
    return m_progressText;
}

void KPProgressDisplay::setProgressText(const String& text)
{
    std::lock_guard lock(m_lock);
    m_progressText = text;
}

float KPProgressDisplay::progress() const
{
    std::lock_guard lock(m_lock);
    return m_progress;
}

void KPProgressDisplay::setProgress(float progress)
{
    std::lock_guard lock(m_lock);
    m_progress = progress;
}

KPProgressDisplay::State KPProgressDisplay::state() const
{
    std::lock_guard lock(m_lock);
    return m_state;
}

void KPProgressDisplay::setState(State state)
{
    std::lock_guard lock(m_lock);
    m_state = state;
}
