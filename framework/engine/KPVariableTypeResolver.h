#pragma once

#include "core/RefPtr.h"
#include "runtime/String.h"

class KPVariableClass;

// An object that knows the types of variables (an action, a task, a map-like provider) and possibly its
// own type when it is the value of a variable.
class KPVariableTypeResolver {
public:
    static constexpr const char* protocolName = "KPVariableTypeResolver";

    virtual ~KPVariableTypeResolver() = default;
    virtual Orvex::RefPtr<KPVariableClass> variableType(const Orvex::String& name) const = 0;
    // None by default.
    virtual Orvex::RefPtr<KPVariableClass> variableType() const;
};
