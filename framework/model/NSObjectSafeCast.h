#pragma once

#include "runtime/Value.h"

// Checked casts on any value: the value itself when it is of the class or a subclass, else a default.
namespace NSObjectSafeCast {

Orvex::Value castTo(const Orvex::Value& object, const Orvex::ClassInfo& type, const Orvex::Value& defaultValue = {});
// With lookupInArray, an array stands for its first element (nil when it is empty) before the test.
Orvex::Value castTo(const Orvex::Value& object, const Orvex::ClassInfo& type, bool lookupInArray,
    const Orvex::Value& defaultValue = {});
// A pointer would silently convert to the array flag: pass a default as a Value.
template<typename T> Orvex::Value castTo(const Orvex::Value&, const Orvex::ClassInfo&, T*) = delete;

} // namespace NSObjectSafeCast
