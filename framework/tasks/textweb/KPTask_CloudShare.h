#pragma once

#include "runtime/String.h"

// The share types of the Cloud Share task.
class KPTask_CloudShare final {
public:
    static size_t shareTypeCount();
    // Null for a number outside the table.
    static Orvex::String shareTypeName(int64_t shareType);
};
