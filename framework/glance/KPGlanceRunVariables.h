#pragma once

#include "core/RefPtr.h"

namespace Orvex {
class Array;
}

class KPAction;
class KPActionContext;
class KPGlance;
class KPGlanceGroup;

// The run variables through which the glance tasks cooperate: "$glance" (the root being built),
// "$glanceGroup" (the current container) and "$parentGlanceGroup" (the stack of enclosing containers,
// top first). They are ordinary variables a workflow may also set: a value of another kind reads as
// unset, and a container that is not part of the current root (left over from a glance since replaced
// or cleared) reads as the root.
namespace KPGlanceRunVariables {

constexpr const char* glance = "$glance";
constexpr const char* glanceGroup = "$glanceGroup";
constexpr const char* parentGlanceGroup = "$parentGlanceGroup";

// The glance in "$glance", or null.
Orvex::RefPtr<KPGlance> currentGlance(KPActionContext&);
// The glance in "$glance"; when there is none, a new one linked to the action (when given) is stored
// there first.
Orvex::RefPtr<KPGlance> obtainGlance(KPActionContext&, KPAction*);
// The container that tasks add to: "$glanceGroup" when it is a group of the root, else the root.
Orvex::RefPtr<KPGlanceGroup> currentContainer(KPActionContext&, KPGlance& root);
// The stack in "$parentGlanceGroup", or null.
Orvex::RefPtr<Orvex::Array> parentStack(KPActionContext&);
// Unsets "$glanceGroup" and "$parentGlanceGroup": the next tasks add to the root.
void resetContainers(KPActionContext&);

} // namespace KPGlanceRunVariables
