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
    // What the tasks come from (an action, not its title): an include among tasks from the same source is
    // a cycle. By default the title.
    virtual Orvex::String includeTasksSource(KPRuntimeActionContext& context) { return includeTasksTitle(context); }
};
