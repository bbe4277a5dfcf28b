#pragma once

#include "core/RefPtr.h"
#include "runtime/String.h"
#include <atomic>
#include <cstdint>

namespace Orvex {

class ClassInfo;
class Value;
class WeakLink;

// Declares a framework class to the runtime: its ClassInfo (name, superclass, properties, protocols)
// and the virtual accessor. Pair it with ORVEX_DEFINE_CLASS in the .cpp file.
#define ORVEX_OBJECT(ClassName, BaseName)                                                              \
public:                                                                                                \
    using Base = BaseName;                                                                             \
    static ::Orvex::ClassInfo& staticClass();                                                          \
    const ::Orvex::ClassInfo& classInfo() const override { return staticClass(); }                    \
                                                                                                       \
private:

// The root of every framework object: reference counted (thread-safe, with weak references), classed
// by a runtime ClassInfo for lookup by name and kind tests, and readable and writable by key.
class Object {
public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    void ref() const { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    void deref() const;
    // Takes a reference only while the object is still alive; weak references use it.
    bool tryRef() const;
    uint32_t refCount() const { return m_refCount.load(std::memory_order_relaxed); }
    // Whether exactly `count` references are held, read with acquire order: a thread that dropped its
    // reference is seen to have finished with the object, so the holders left may change it in place.
    bool hasRefCount(uint32_t count) const { return m_refCount.load(std::memory_order_acquire) == count; }

    static ClassInfo& staticClass();
    virtual const ClassInfo& classInfo() const { return staticClass(); }
    const String& className() const;
    bool isKindOf(const ClassInfo&) const;
    bool isMemberOf(const ClassInfo& info) const { return &classInfo() == &info; }
    bool conformsTo(const String& protocolName) const;

    // Equality in two steps: the same object is equal; otherwise the class's own comparison decides.
    // Overrides must answer false for an object of another class and keep hash() consistent.
    virtual bool isEqual(const Object& other) const { return this == &other; }
    virtual size_t hash() const { return reinterpret_cast<uintptr_t>(this) >> 4; }
    virtual String description() const;

    // Key-value fallbacks for keys that name no declared property; the defaults raise
    // "NSUndefinedKeyException" like the platform does.
    virtual Value valueForUndefinedKey(const String& key) const;
    virtual void setValueForUndefinedKey(const Value& value, const String& key);

    WeakLink& weakLink() const;

    // The runtime's own containers, told apart without a walk up the class chain; their classes are
    // final, so this answers the same as the kind tests.
    enum class ContainerKind : uint8_t { None, Array, Dictionary, Set };
    ContainerKind containerKind() const { return m_containerKind; }

protected:
    Object() = default;
    explicit Object(ContainerKind kind)
        : m_containerKind(kind)
    {
    }

private:
    mutable std::atomic<uint32_t> m_refCount { 1 };
    const ContainerKind m_containerKind { ContainerKind::None };
    mutable std::atomic<WeakLink*> m_weakLink { nullptr };
};

} // namespace Orvex
