#pragma once

#include "runtime/Object.h"

namespace Orvex {
class EventStore;
}

// The process's access to the calendar store, shared by everything that reads or writes events and
// reminders.
//
// Only the shared store is here so far; the host-support issue completes this class in place.
class KPEventStoreSupport final : public Orvex::Object {
    ORVEX_OBJECT(KPEventStoreSupport, Orvex::Object)
public:
    KPEventStoreSupport() = default;

    // The process's one support object, made on first use.
    static Orvex::RefPtr<KPEventStoreSupport> eventStoreSupport();

    // The shared calendar store of the current data root, made on first use. May raise.
    Orvex::RefPtr<Orvex::EventStore> eventStore() const;
};
