#pragma once

#include "utilities/KPValueHolder.h"

class KPContact;

// Holds a contact of the contacts store by its identifier (`valueID`, a text), or by the record number
// of the older address book (a number) in values saved long ago. Stored as the base record alone; the
// contact is made on first use, with its names and organisation fetched, and kept until `reset`.
class KPContactValueHolder final : public KPValueHolder {
    ORVEX_OBJECT(KPContactValueHolder, KPValueHolder)
public:
    KPContactValueHolder() = default;

    Orvex::RefPtr<KPContact> contactValue() const;
    // The loaded contact, else a new one filled from the store. A contact that cannot be fetched stays
    // empty (the failure is logged) and is not fetched again until `reset`.
    Orvex::Value value() const override;
    void reset() override;
    // The contact's display text.
    Orvex::String description() const override;
};
