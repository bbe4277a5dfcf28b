#pragma once

#include "runtime/ClassInfo.h"

namespace ModelTest {

// The class registered under the runtime name; when this process has none (a value class of a later
// layer), a stand-in derived from the superclass (NSObject by default) is registered for the rest of the
// process and answered. Looked up afresh on every call, since tests swap registrations.
const Orvex::ClassInfo* classNamed(const char* name, const Orvex::ClassInfo* superclass = nullptr);

} // namespace ModelTest
