#include "MessagesOrvexSupport.h"

#include "../common/HostApplicationLink.h"
#include "runtime/ClassBuilder.h"

ORVEX_DEFINE_CLASS(MessagesOrvexSupport)

bool MessagesOrvexSupport::openURL(const Orvex::URL* url)
{
    return url && openInHostApplication(*url);
}
