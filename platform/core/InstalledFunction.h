#pragma once

#include <mutex>
#include <utility>

namespace Orvex {

// A function the program or a test installs in place of the default (a factory of recorders, say); any
// thread may read or install it. Kept in a function-local static by its user.
template<typename Function>
class InstalledFunction {
public:
    Function get() const
    {
        std::lock_guard lock(m_lock);
        return m_function;
    }
    void install(Function function)
    {
        std::lock_guard lock(m_lock);
        m_function = std::move(function);
    }

private:
    mutable std::mutex m_lock;
    Function m_function;
};

} // namespace Orvex
