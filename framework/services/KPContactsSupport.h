#pragma once

#include "runtime/Object.h"

namespace Orvex {
class AddressBook;
}

// The process's access to the contacts store's older, record-number interface.
//
// Only the address book is here so far; the host-support issue completes this class in place.
class KPContactsSupport final : public Orvex::Object {
    ORVEX_OBJECT(KPContactsSupport, Orvex::Object)
public:
    // The address book of the current data root. It keeps no state of its own, so every thread may
    // share it.
    static Orvex::RefPtr<Orvex::AddressBook> addressBook();
};
