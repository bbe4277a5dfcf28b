#include "ActionOrvexSupport.h"

#include "../common/HostApplicationLink.h"
#include "ActionViewController.h"
#include "runtime/ClassBuilder.h"

ORVEX_DEFINE_CLASS(ActionOrvexSupport)

bool ActionOrvexSupport::openURL(const Orvex::URL* url)
{
    return url && openInHostApplication(*url);
}

Orvex::RefPtr<Orvex::ViewController> ActionOrvexSupport::rootViewController() const
{
    return Orvex::RefPtr<Orvex::ViewController>(ActionViewController::actionViewController());
}
