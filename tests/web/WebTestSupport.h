#pragma once

#include "tasks/FlowTestSupport.h"
#include "runtime/Dictionary.h"

namespace OrvexTest {

// One task run alone in an action of its own, with the run's variables given.
inline std::unique_ptr<RunResult> runTask(const Orvex::RefPtr<KPTask>& task, const Orvex::RefPtr<Orvex::Dictionary>& variables = nullptr)
{
    return FlowTest::run(FlowTest::makeAction({ task }), variables.get());
}

// The result the run's last task ended with.
inline int64_t lastResult(const RunResult& run)
{
    return run.recorder.ended.empty() ? -1 : run.recorder.ended.back().second;
}

} // namespace OrvexTest
