#pragma once

#include "runtime/Value.h"

class KPPropertyDescriptor;

// Told of every change made through a descriptor's notifying setters, after the field holds the new value,
// on the setter's thread.
class KPPropertyDescriptorListener {
public:
    virtual ~KPPropertyDescriptorListener() = default;
    virtual void propertyDescriptorPropertyChanged(KPPropertyDescriptor&, const Orvex::String& key,
        const Orvex::Value& oldValue, const Orvex::Value& newValue)
        = 0;
};
