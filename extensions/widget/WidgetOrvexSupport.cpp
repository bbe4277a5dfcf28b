/*
 * Passes a URL on to the host application and answers true, even for null.
 */
#include "WidgetOrvexSupport.h"

#include "../common/HostApplicationLink.h"
#include "runtime/ClassBuilder.h"

ORVEX_DEFINE_CLASS(WidgetOrvexSupport)

bool WidgetOrvexSupport::openURL(const Orvex::URL* url)
{
    if (url)
        openInHostApplication(*url);
    return true;
}
