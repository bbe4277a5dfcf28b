#pragma once

#include "core/RefPtr.h"
#include <mutex>
#include <type_traits>

namespace Orvex {

// The process-wide instance of a service that a program installs at start and a test swaps for a fake.
// Any thread may read or install it. With a `Default`, reading while nothing is installed makes one
// and keeps it until something is installed, and installing null goes back to a fresh default;
// without one, nothing installed reads as null.
//
// Declared `constinit` at namespace scope, it is ready before any code runs, whatever the order in
// which the program's files are initialised.
template<typename T, typename Default = void>
class InstalledInstance {
public:
    constexpr InstalledInstance() = default;
    InstalledInstance(const InstalledInstance&) = delete;
    InstalledInstance& operator=(const InstalledInstance&) = delete;

    RefPtr<T> get()
    {
        std::lock_guard lock(m_lock);
        if constexpr (!std::is_void_v<Default>) {
            if (!m_instance)
                m_instance = make<Default>();
        }
        return m_instance;
    }

    void install(RefPtr<T> instance)
    {
        {
            std::lock_guard lock(m_lock);
            m_instance.swap(instance);
        }
        // The replaced instance goes here, outside the lock, so that its destructor may read this one.
    }

private:
    std::mutex m_lock;
    RefPtr<T> m_instance;
};

} // namespace Orvex
