/*
 * Registers the protocol's name during static initialization and gives resolvers without an own
 * type their null answer.
 */
#include "engine/KPVariableTypeResolver.h"

#include "model/KPVariableClass.h"
#include "runtime/ClassInfo.h"

namespace {
const bool s_registeredKPVariableTypeResolver = [] {
    Orvex::Protocols::registerProtocol(KPVariableTypeResolver::protocolName);
    return true;
}();
}

Orvex::RefPtr<KPVariableClass> KPVariableTypeResolver::variableType() const
{
    return nullptr;
}
