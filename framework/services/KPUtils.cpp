#include "services/KPUtils.h"

#include "crypto/UUID.h"
#include "ui/Pasteboard.h"

using namespace Orvex;

void KPUtils::copyURL(const String& link)
{
    Pasteboard::generalPasteboard()->setString(link);
}

String KPUtils::nextUIDAsString()
{
    return UUID::createString();
}
