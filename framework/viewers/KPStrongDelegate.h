#pragma once

#include "core/RefPtr.h"
#include "runtime/Object.h"

// A delegate held strongly when it is an object, so that a presenter that opened a screen and was then
// dropped by its opener still receives the screen's report. Interfaces of plain C++ objects are kept by
// pointer: their owner outlives the screen or clears itself first.
template<typename Delegate>
class KPStrongDelegate {
public:
    Delegate* get() const { return m_delegate; }
    void set(Delegate* delegate)
    {
        m_delegate = delegate;
        m_keeper = dynamic_cast<Orvex::Object*>(delegate);
    }
    explicit operator bool() const { return m_delegate; }
    Delegate* operator->() const { return m_delegate; }

private:
    Delegate* m_delegate { nullptr };
    Orvex::RefPtr<Orvex::Object> m_keeper;
};
