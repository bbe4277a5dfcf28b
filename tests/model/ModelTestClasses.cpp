/*
 * Looks up a runtime class by name and, under a lock, registers a lasting substitute if there is
 * none.
 */
#include "ModelTestClasses.h"

#include "runtime/Object.h"
#include <deque>
#include <mutex>

using namespace Orvex;

namespace ModelTest {

const ClassInfo* classNamed(const char* name, const ClassInfo* superclass)
{
    static std::mutex lock;
    // Growing a deque at its end leaves existing elements in place, so registered pointers stay
    // valid.
    static std::deque<ClassInfo> standIns;
    std::lock_guard guard(lock);
    if (const ClassInfo* registered = ClassInfo::named(name))
        return registered;
    ClassInfo& standIn = standIns.emplace_back(name, superclass ? superclass : &Object::staticClass());
    ClassInfo::registerClass(standIn);
    return &standIn;
}

} // namespace ModelTest
