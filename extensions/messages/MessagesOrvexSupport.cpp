#include "MessagesOrvexSupport.h"

#include "../common/HostApplicationLink.h"
#include "runtime/ClassBuilder.h"
#include "ui/ViewController.h"

ORVEX_DEFINE_CLASS(MessagesOrvexSupport)

bool MessagesOrvexSupport::openURL(const Orvex::URL* url)
{
    // Handed to the host application without waiting for its answer, as the extension context takes it.
    if (url)
        openInHostApplication(*url);
    return url != nullptr;
}

Orvex::RefPtr<Orvex::ViewController> MessagesOrvexSupport::rootViewController() const
{
    Orvex::RefPtr<Orvex::ViewController> controller = m_rootViewController ? m_rootViewController() : nullptr;
    return controller ? controller : KPOrvexSupport::rootViewController();
}
