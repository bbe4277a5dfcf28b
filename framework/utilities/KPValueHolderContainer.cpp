#include "utilities/KPValueHolderContainer.h"

#include "runtime/ClassInfo.h"

namespace {
const bool s_registered = [] {
    Orvex::Protocols::registerProtocol(KPValueHolderContainer::protocolName);
    return true;
}();
}
