/*
 * Registers the two protocols during static initialisation, the cloneable one before the
 * serializable one that adopts it.
 */
#include "model/KPSerializable.h"

#include "runtime/ClassInfo.h"

namespace {
const bool s_registeredKPSerializable = [] {
    Orvex::Protocols::registerProtocol(KPSerializableProtocols::cloneable);
    Orvex::Protocols::registerProtocol(KPSerializableProtocols::serializable, { KPSerializableProtocols::cloneable });
    return true;
}();
}
