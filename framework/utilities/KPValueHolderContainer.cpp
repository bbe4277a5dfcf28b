/*
 * Registers the container protocol's name during static initialisation, through a constant's
 * initialiser.
 */
#include "utilities/KPValueHolderContainer.h"

#include "runtime/ClassInfo.h"

namespace {
const bool s_registeredKPValueHolderContainer = [] {
    Orvex::Protocols::registerProtocol(KPValueHolderContainer::protocolName);
    return true;
}();
}
