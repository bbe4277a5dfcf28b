#pragma once

#include "core/RefPtr.h"
#include "runtime/String.h"

class KPRuntimeActionContext;
class KPTasks;

// A task that stands for other tasks: before a run the performer replaces it by the tasks it answers.
class KPIncludeTasks {
public:
    static constexpr const char* protocolName = "KPIncludeTasks";
    virtual ~KPIncludeTasks() = default;

    // The tasks to put in place of the task, or null when they cannot be found.
    virtual Orvex::RefPtr<KPTasks> includeTasks(KPRuntimeActionContext&) = 0;
    // What the failure names when includeTasks finds nothing.
    virtual Orvex::String includeTasksTitle(KPRuntimeActionContext&) = 0;
};
