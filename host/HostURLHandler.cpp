/*
 * Sends a link to this process's own router or to the desktop's opener and keeps the reason when
 * that fails. The checks run in order, and the first that applies decides; the lock guards only
 * the stored text, not the opening.
 */
#include "HostURLHandler.h"

#include "DesktopOpener.h"
#include "net/URL.h"
#include "services/KPOrvexSupport.h"

using namespace Orvex;

void HostURLHandler::openURL(const String& link, KPTask*, const String& errorTitle)
{
    RefPtr<URL> url = URL::create(link);
    std::string failure;
    if (!url) {
        failure = "'" + link.utf8() + "' is not a link";
    } else if (url->scheme().equalsIgnoringCase("orvex")) {
        // Our own links (a launched action, a reply that resumes a run) are routed in this process.
        if (!KPOrvexSupport::orvexSupport()->handleOpenURL(url.get()))
            failure = "the link " + link.utf8() + " was not taken";
    } else if (!DesktopOpener::openerPath()) {
        failure = "no program opens links here (xdg-open is not installed): " + link.utf8();
    } else if (!KPOrvexSupport::orvexSupport()->openURL(url.get())) {
        failure = "the desktop's opener could not open " + link.utf8();
    }
    // Success leaves m_failure as it is, so an earlier failure outlasts later links that open.
    if (failure.empty())
        return;
    // With the title "Help" and the link "x", an unparsable link gives "Help: 'x' is not a link".
    if (!errorTitle.isEmpty())
        failure = errorTitle.utf8() + ": " + failure;
    std::lock_guard lock(m_lock);
    m_failure = std::move(failure);
}

std::string HostURLHandler::failure() const
{
    std::lock_guard lock(m_lock);
    return m_failure;
}
