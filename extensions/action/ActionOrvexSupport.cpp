#include "ActionOrvexSupport.h"

#include "../common/HostApplicationLink.h"
#include "ActionViewController.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Exception.h"
#include "runtime/Log.h"

ORVEX_DEFINE_CLASS(ActionOrvexSupport)

bool ActionOrvexSupport::openURL(const Orvex::URL* url)
{
    if (!url)
        return false;
    // As the extension context hands a link over: YES at once. A link the host application could not
    // take goes to what opens links for the whole machine.
    try {
        if (!openInHostApplication(*url))
            openWithDesktop(*url);
    } catch (const Orvex::Exception& exception) {
        Orvex::Log::write("Exception occurred: %@, %@", { exception.name(), exception.reason() });
    }
    return true;
}

Orvex::RefPtr<Orvex::ViewController> ActionOrvexSupport::rootViewController() const
{
    return Orvex::RefPtr<Orvex::ViewController>(ActionViewController::actionViewController());
}
