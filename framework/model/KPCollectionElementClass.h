#pragma once

#include "runtime/Object.h"

// Stands, in the variable-property table, for the element class of the collection being walked: the
// result of "@firstObject" on a list is whatever the list holds. Never made.
class KPCollectionElementClass final : public Orvex::Object {
    ORVEX_OBJECT(KPCollectionElementClass, Orvex::Object)
public:
    KPCollectionElementClass() = delete;
};
