#pragma once

#include "runtime/Value.h"

namespace Orvex {

// The platform's old-style property-list description of containers: "(\n    a,\n    b\n)" for arrays,
// "{\n    key = value;\n}" for dictionaries, "{(\n    a\n)}" for sets, nested levels indented by four
// spaces, and texts quoted unless they are plain words. Containers nested deeper than 64 levels print
// as "(...)", "{...}" or "{(...)}".
String propertyListDescription(const Value&, unsigned level = 0);

} // namespace Orvex
