#pragma once

#include "runtime/Object.h"

// The presenter of one kind of value in lists and viewers.
//
// It gives the one-line title: every type titles a value by its description.
class KPDataDescriptor : public Orvex::Object {
    ORVEX_OBJECT(KPDataDescriptor, Orvex::Object)
public:
    KPDataDescriptor() = default;

    // The presenter of a data type (3: locations).
    static Orvex::RefPtr<KPDataDescriptor> obtainDataDescriptorForType(int64_t dataType);
    // The display name of a data-type number (0 "Autodetect" to 35 "Choice"), null for 23 and other numbers.
    static Orvex::String dataDescriptorTypeName(int64_t dataType);

    virtual Orvex::String titleForData(const Orvex::Value&) const;
};
