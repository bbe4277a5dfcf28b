#include "engine/KPActionContextDataSource.h"

#include "runtime/ClassInfo.h"

namespace {
const bool s_registered = [] {
    Orvex::Protocols::registerProtocol(KPActionContextDataSource::protocolName);
    return true;
}();
}
