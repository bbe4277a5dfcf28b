#pragma once

#include "core/RefPtr.h"
#include "runtime/Value.h"

namespace Orvex {
class Dictionary;
}

// A store of variables that keeps modification times and can save and load itself; offered for
// components that want a variable store of their own.
class KPActionContextDataSource {
public:
    static constexpr const char* protocolName = "KPActionContextDataSource";

    virtual ~KPActionContextDataSource() = default;
    // Nil removes the entry.
    virtual void setValue(const Orvex::Value& value, const Orvex::String& key) = 0;
    virtual Orvex::Value valueForKey(const Orvex::String& key) const = 0;
    // Whole seconds since 1970, 0 when not recorded.
    virtual int64_t timestampForVariable(const Orvex::String& name) const = 0;
    virtual void store() = 0;
    virtual void load() = 0;
    virtual Orvex::RefPtr<Orvex::Dictionary> variables() const = 0;
    virtual bool dirty() const = 0;
    virtual bool trackVariableModifications() const = 0;
};
