/*
 * Registers the data source protocol by name when static initialization runs.
 */
#include "engine/KPActionContextDataSource.h"

#include "runtime/ClassInfo.h"

namespace {
const bool s_registeredKPActionContextDataSource = [] {
    Orvex::Protocols::registerProtocol(KPActionContextDataSource::protocolName);
    return true;
}();
}
