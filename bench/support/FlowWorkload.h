#pragma once

// The workflow of the dispatch benchmark, shared by the benchmarks of the bare run loop and of the
// performer around it: a For Each over the run variable "items" whose body of nine Comment tasks does
// no work of its own, ten steps a pass with the loop's block end.

#include "engine/KPTask.h"
#include "runtime/Array.h"
#include "tasks/flow/KPTask_Comment.h"
#include "tasks/flow/KPTask_ForEach.h"
#include <vector>

namespace OrvexBench {

inline Orvex::RefPtr<KPTask> commentTask()
{
    auto task = KPTask::newTask<KPTask_Comment>(1);
    task->setDefaultValue(Orvex::Value("note"));
    return task;
}

inline Orvex::RefPtr<Orvex::Array> numberList(int64_t count)
{
    auto list = Orvex::Array::create();
    for (int64_t i = 0; i < count; ++i)
        list->append(Orvex::Value(i));
    return list;
}

inline std::vector<Orvex::RefPtr<KPTask>> dispatchLoopTasks()
{
    std::vector<Orvex::RefPtr<KPTask>> body;
    for (int i = 0; i < 9; ++i)
        body.push_back(commentTask());
    return { KPTask_ForEach::forEachWithLoopVariable("item", "items", body) };
}

} // namespace OrvexBench
