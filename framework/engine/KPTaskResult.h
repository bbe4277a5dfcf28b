#pragma once

#include <cstdint>

// The outcome of a task, as `KPTask::perform` answers it and the run context keeps it. The numbers are
// what run logs, delegates and callers see, so they never change.
enum class KPTaskResult : int32_t {
    Success = 0,
    Failed = 1,
    Cancelled = 2,
    // The task left work for after the run (a link to open, a parked run to resume).
    Suspended = 3,
    // Ends the run as a success.
    StoppedAsSuccess = 4,
};

// The number of a result, for logs, delegates and outside callers.
constexpr int64_t resultCode(KPTaskResult result)
{
    return static_cast<int64_t>(result);
}
