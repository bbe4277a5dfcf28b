#pragma once

#include "runtime/Value.h"

// Type-checked key-value assignment on any value, for assignments built by users (a dotted variable
// name such as "contact.firstName"). The value must suit the declared type of the property; an unknown
// key is accepted only by dictionaries and dictionary-like objects.
namespace NSObjectSafeSetValue {

bool canSafeSetValue(const Orvex::Value& object, const Orvex::Value& value, const Orvex::String& key);
// Assigns the value when the check passes and answers the null String; otherwise assigns nothing and
// answers the error text for the run log. An assignment the object itself still rejects raises.
Orvex::String safeSetValue(const Orvex::Value& object, const Orvex::Value& value, const Orvex::String& key);

} // namespace NSObjectSafeSetValue
