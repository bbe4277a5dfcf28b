#pragma once

#include "runtime/Value.h"

class KPActionContext;

namespace KPFolderCondition {

// Whether a choice's value is a folder by a choice task's folder condition, with "$in" read as "$inP"
// and macro values entering as literals; NO for an empty condition or one that fails (logged).
bool holds(KPActionContext&, const Orvex::String& condition, const Orvex::Value& value);

} // namespace KPFolderCondition
