#pragma once

// Helpers shared by the KPActionContext source files; not part of the context's interface.

#include "runtime/Array.h"
#include "runtime/String.h"
#include "runtime/Value.h"
#include <string_view>
#include <vector>

class KPActionContext;

namespace KPActionContextSupport {

// "$in" and "input" are "$current"; "$action_in" is "action_in"; "$out" is "$current".
Orvex::String canonicalName(const Orvex::String&);
// A name that ends in "]" and holds "[" before it.
bool hasIndex(const Orvex::String&);
// Whether the value's class, or one of its superclasses, has that runtime name.
bool isOfClassNamed(const Orvex::Value&, const char* className);
// The position of the first of the units that stands outside double quotes and square brackets, or -1:
// the "=" of a list index (people[name="Bob"]) belongs to the path, not to what follows it.
int32_t findOutsideBrackets(const Orvex::String&, std::u16string_view units);
// The text split at every "=" outside quotes and brackets.
std::vector<Orvex::String> splitOutsideBrackets(const Orvex::String&, char16_t separator);
bool containsName(const Orvex::Array& callStack, const Orvex::String& name);

// Puts a name on the call stack for the time of one resolution.
class CallStackEntry {
public:
    CallStackEntry(Orvex::Array& callStack, Orvex::Value entry);
    ~CallStackEntry();
    CallStackEntry(const CallStackEntry&) = delete;
    CallStackEntry& operator=(const CallStackEntry&) = delete;

private:
    Orvex::Array& m_callStack;
    Orvex::Value m_entry;
};

[[noreturn]] void raiseCircularReference(const Orvex::String& reference);

} // namespace KPActionContextSupport
