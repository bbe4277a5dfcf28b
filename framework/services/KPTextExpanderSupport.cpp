#include "services/KPTextExpanderSupport.h"

#include "model/KPSettings.h"

bool KPTextExpanderSupport::textExpanderEnabled()
{
    return KPSettings::getInstance().textExpanderEnabled();
}

void KPTextExpanderSupport::setTextExpanderEnabled(bool enabled)
{
    KPSettings::getInstance().setTextExpanderEnabled(enabled);
}
