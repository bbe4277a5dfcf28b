/*
 * Keeps what a job last reported under one mutex per object, so a getter on another thread reads a
 * whole value, though two getters in a row may straddle a change. The base show, hide, done and
 * failed all end in setState. The lower half holds one process-wide pair, a shared display and a
 * factory, which install replaces as a unit. sharedInstance and create read that pair and answer
 * null when there is none.
 */
#include "engine/KPProgressDisplay.h"

#include "core/InstalledInstance.h"
#include "core/RefCounted.h"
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

namespace {

// The shared display and the factory are installed together, so that no reader sees one without the
// other.
class InstalledDisplays final : public RefCounted<InstalledDisplays> {
public:
    InstalledDisplays(RefPtr<KPProgressDisplay> shared, KPProgressDisplay::Factory factory)
        : shared(std::move(shared))
        , factory(std::move(factory))
    {
    }

    // Const after construction: a change means a new pair, not an edit to one that a reader may be
    // using.
    const RefPtr<KPProgressDisplay> shared;
    const KPProgressDisplay::Factory factory;
};

constinit InstalledInstance<InstalledDisplays> s_displays;

} // namespace

RefPtr<KPProgressDisplay> KPProgressDisplay::sharedInstance()
{
    // One get serves both the test and the read, so an install in between cannot mix two pairs.
    auto displays = s_displays.get();
    return displays ? displays->shared : nullptr;
}

RefPtr<KPProgressDisplay> KPProgressDisplay::create()
{
    auto displays = s_displays.get();
    // A pair may hold a shared display and no factory; calling an empty std::function would throw.
    return displays && displays->factory ? displays->factory() : nullptr;
}

void KPProgressDisplay::install(RefPtr<KPProgressDisplay> shared, Factory factory)
{
    // Either half alone makes a pair. With both null the slot is emptied.
    s_displays.install(shared || factory ? make<InstalledDisplays>(std::move(shared), std::move(factory)) : nullptr);
}
