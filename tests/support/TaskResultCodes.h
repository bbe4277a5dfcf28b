#pragma once

#include "engine/KPTaskResult.h"
#include <ostream>

// Tests write expected results as the numbers that run logs and delegates show.
inline bool operator==(KPTaskResult result, int64_t code)
{
    return resultCode(result) == code;
}

inline void PrintTo(KPTaskResult result, std::ostream* out)
{
    *out << resultCode(result);
}
