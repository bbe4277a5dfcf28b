/*
 * Passes each change first to the base display, which keeps the state, and then to a `KPProgress`,
 * which draws it. Because the base is updated first, `show` can read the kept texts back and give
 * them to the overlay.
 */
#include "engine/KPScreenProgressDisplay.h"

#include "engine/KPProgress.h"
#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPScreenProgressDisplay)

KPScreenProgressDisplay::KPScreenProgressDisplay(RefPtr<KPProgress> progress)
    : m_progress(std::move(progress))
{
}

KPScreenProgressDisplay::~KPScreenProgressDisplay() = default;

void KPScreenProgressDisplay::install()
{
    // The shared display wraps the shared overlay, while the factory gives each further display a
    // `KPProgress` of its own, so their updates do not mix.
    KPProgressDisplay::install(make<KPScreenProgressDisplay>(KPProgress::sharedInstance()),
        [] { return RefPtr<KPProgressDisplay>(make<KPScreenProgressDisplay>(make<KPProgress>())); });
}

void KPScreenProgressDisplay::setTitle(const String& title)
{
    KPProgressDisplay::setTitle(title);
    // Used without a null check here and below, so the constructor needs a real overlay.
    m_progress->setTitle(title);
}

void KPScreenProgressDisplay::setSubTitle(const String& subTitle)
{
    KPProgressDisplay::setSubTitle(subTitle);
    m_progress->setSubTitle(subTitle);
}

void KPScreenProgressDisplay::setProgress(float progress)
{
    KPProgressDisplay::setProgress(progress);
    m_progress->setProgress(progress);
}

void KPScreenProgressDisplay::show()
{
    KPProgressDisplay::show();
    // Each show is a new overlay: it gets the texts this display keeps, also those given before it.
    m_progress->show();
    m_progress->setTitle(title());
    m_progress->setSubTitle(subTitle());
}

void KPScreenProgressDisplay::hide()
{
    KPProgressDisplay::hide();
    m_progress->hide();
}

void KPScreenProgressDisplay::done()
{
    KPProgressDisplay::done();
    m_progress->done();
}

void KPScreenProgressDisplay::failed()
{
    KPProgressDisplay::failed();
    m_progress->failed();
}
