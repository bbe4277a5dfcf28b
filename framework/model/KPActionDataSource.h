#pragma once

#include "runtime/Object.h"

class KPActionBase;

// The action store. Only what its index entries use is here so far: loading one action or folder by
// uid. The store itself (index, records, lookups, editing) comes with the store issue and completes
// this class in place.
class KPActionDataSource : public Orvex::Object {
    ORVEX_OBJECT(KPActionDataSource, Orvex::Object)
public:
    KPActionDataSource() = default;

    // The action or folder stored under the uid, or null when there is no such record.
    virtual Orvex::RefPtr<KPActionBase> loadAction(const Orvex::String& uid);
};
