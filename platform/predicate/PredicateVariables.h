#pragma once

#include "runtime/Value.h"

namespace Orvex {

// Where a predicate's "$name" variables come from when it is evaluated.
class PredicateVariables {
public:
    virtual ~PredicateVariables() = default;
    // Answers YES and sets `value` when the name (written without its "$") is bound; evaluating an
    // unbound variable fails.
    virtual bool lookupVariable(const String& name, Value& value) const = 0;
};

} // namespace Orvex
