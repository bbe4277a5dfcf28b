#include "runtime/Object.h"

#include "core/NeverDestroyed.h"
#include "runtime/ClassInfo.h"
#include "runtime/Format.h"
#include "runtime/Value.h"
#include "runtime/WeakPtr.h"

namespace Orvex {

Object::~Object()
{
    // A link made while the object was being destroyed was not cleared by deref().
    if (WeakLink* link = m_weakLink.load(std::memory_order_acquire)) {
        link->clear();
        link->deref();
    }
}

void Object::deref() const
{
    // The only holder of an object without weak references frees it without a locked instruction:
    // nobody else can take a reference meanwhile. The count still reads zero while it is destroyed.
    if (m_refCount.load(std::memory_order_acquire) == 1 && !m_weakLink.load(std::memory_order_acquire)) {
        m_refCount.store(0, std::memory_order_relaxed);
        delete this;
        return;
    }
    if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Weak references must not hand the object out once the count has reached zero.
    if (WeakLink* link = m_weakLink.load(std::memory_order_acquire))
        link->clear();
    delete this;
}

bool Object::tryRef() const
{
    uint32_t count = m_refCount.load(std::memory_order_relaxed);
    while (count) {
        if (m_refCount.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel))
            return true;
    }
    return false;
}

WeakLink& Object::weakLink() const
{
    WeakLink* link = m_weakLink.load(std::memory_order_acquire);
    if (link)
        return *link;
    // Once the count has reached zero the object is being destroyed: its references start out cleared.
    RefPtr<WeakLink> fresh = make<WeakLink>(refCount() ? const_cast<Object*>(this) : nullptr);
    WeakLink* expected = nullptr;
    if (m_weakLink.compare_exchange_strong(expected, fresh.get(), std::memory_order_acq_rel))
        return *fresh.leakRef();
    return *expected;
}

ClassInfo& Object::staticClass()
{
    static NeverDestroyed<ClassInfo> info("NSObject", nullptr);
    return info;
}

static const bool s_objectClassRegistered = ClassInfo::registerClass("NSObject", &Object::staticClass);

const String& Object::className() const { return classInfo().name(); }

bool Object::isKindOf(const ClassInfo& info) const { return classInfo().isSubclassOf(info); }

bool Object::conformsTo(const String& protocolName) const { return classInfo().conformsTo(protocolName); }

String Object::description() const
{
    return format("<%@: %p>", { className(), Value(static_cast<int64_t>(reinterpret_cast<uintptr_t>(this))) });
}

Value Object::valueForUndefinedKey(const String& key) const { raiseUndefinedKey(Value(const_cast<Object*>(this)), key); }

void Object::setValueForUndefinedKey(const Value&, const String& key) { raiseUndefinedKey(Value(this), key); }

} // namespace Orvex
