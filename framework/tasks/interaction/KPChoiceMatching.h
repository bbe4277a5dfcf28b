#pragma once

#include "runtime/Value.h"

namespace Orvex {
class Array;
class Dictionary;
}
class KPChoice;

// How both Choice tasks find items among their display choices and hand picked items on.
namespace KPChoiceMatching {

enum class ValueTests : uint8_t {
    // The value, or its text, equals the given value.
    Two,
    // Also against the given value's text.
    Four,
};

// The first item whose value matches; -1 when none.
int32_t indexForValue(const Orvex::Array& choices, const Orvex::Value&, ValueTests);
// The first item whose name, cut before its first "|" and trimmed, equals the trimmed text; -1 when none.
int32_t indexForName(const Orvex::Array& choices, const Orvex::String&);
// What a picked item hands on: its value, else its name when the value is missing or empty.
Orvex::Value pickedValue(const KPChoice&);
bool isEmptyValue(const Orvex::Value&);
// Counts one more use, now, of each written value (each element of a list) under its text.
void recordUsage(Orvex::Dictionary& history, const Orvex::Value& written);

} // namespace KPChoiceMatching
