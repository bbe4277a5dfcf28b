/*
 * Sorts out how an editor screen went away: two flags tell a button's close from Back and let a
 * single report through until the next reset.
 */
#include "viewers/KPCloseReport.h"

#include "viewers/KPViewerScreens.h"
#include "ui/ViewController.h"

using namespace Orvex;

bool KPCloseReport::leftByBack(const ViewController& screen) const
{
    return !m_closing && !screen.parentViewController();
}

void KPCloseReport::report(const std::function<void()>& call)
{
    if (m_reported)
        return;
    // Set before the call, so a report made from inside it is dropped too.
    m_reported = true;
    if (call)
        call();
}

void KPCloseReport::closeThen(ViewController& screen, std::function<void()> call)
{
    m_closing = true;
    // The captured keep holds the screen alive until the call has run.
    KPViewerScreens::close(screen, [keep = RefPtr<ViewController>(&screen), call = std::move(call)] {
        if (call)
            call();
    });
}
