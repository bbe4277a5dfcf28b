#include "ActionOrvexSupport.h"

#include "../common/HostApplicationLink.h"
#include "runtime/ClassBuilder.h"

ORVEX_DEFINE_CLASS(ActionOrvexSupport)

bool ActionOrvexSupport::openURL(const Orvex::URL* url)
{
    return url && openInHostApplication(*url);
}
