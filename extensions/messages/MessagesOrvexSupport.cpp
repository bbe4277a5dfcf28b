#include "MessagesOrvexSupport.h"

#include "../common/HostApplicationLink.h"
#include "runtime/ClassBuilder.h"
#include "ui/ViewController.h"

ORVEX_DEFINE_CLASS(MessagesOrvexSupport)

bool MessagesOrvexSupport::openURL(const Orvex::URL* url)
{
    return url && openInHostApplication(*url);
}

Orvex::RefPtr<Orvex::ViewController> MessagesOrvexSupport::rootViewController() const
{
    Orvex::RefPtr<Orvex::ViewController> controller = m_rootViewController ? m_rootViewController() : nullptr;
    return controller ? controller : KPOrvexSupport::rootViewController();
}
