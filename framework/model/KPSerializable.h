#pragma once

#include "core/RefPtr.h"
#include "runtime/Value.h"

namespace Orvex {
class Dictionary;
}

// The copy contract of every stored object.
class KPCloneable {
public:
    virtual ~KPCloneable() = default;
    // An independent copy of the object.
    virtual Orvex::RefPtr<Orvex::Object> clone() const = 0;
};

// The persistence contract of every stored object. A record is a dictionary whose "$class$" entry names
// the object's own class, with one entry per persistent property, each already in stored form; absent
// values are simply missing. Reading a record makes a plain instance by class name, calls loadStarted,
// assigns the entries by key (each checked against the property's declared type), then loadCompleted.
class KPSerializable : public KPCloneable {
public:
    virtual Orvex::RefPtr<Orvex::Dictionary> store(const Orvex::Value& context) const = 0;

    virtual void loadStarted() { }
    // Fallback for one entry that could not be assigned; the result is not used.
    virtual bool loadValue(const Orvex::Value& value, const Orvex::String& key) { return false; }
    virtual void loadCompleted() { }
    // Classes whose state cannot be assigned key by key take the whole record here instead.
    virtual bool loadsWholeRecord() const { return false; }
    virtual void load(const Orvex::Dictionary& record) { }
};

// Registers "KPCloneable" and "KPSerializable" (which adopts it) with the runtime.
namespace KPSerializableProtocols {
constexpr const char* cloneable = "KPCloneable";
constexpr const char* serializable = "KPSerializable";
} // namespace KPSerializableProtocols
