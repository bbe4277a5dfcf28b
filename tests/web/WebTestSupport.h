#pragma once

#include "support/FlowTestSupport.h"
#include "model/KPAction.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"

namespace OrvexTest {

// An action of the tasks that the user allowed to reach the web (access kind 5).
inline Orvex::RefPtr<KPAction> webAction(const std::vector<Orvex::RefPtr<KPTask>>& tasks)
{
    auto action = FlowTest::makeAction(tasks);
    action->setAccessGranted(Orvex::Array::create({ Orvex::Value(5) }));
    return action;
}

// One task run alone in such an action, with the run's variables given.
inline std::unique_ptr<RunResult> runTask(const Orvex::RefPtr<KPTask>& task, const Orvex::RefPtr<Orvex::Dictionary>& variables = nullptr)
{
    return FlowTest::run(webAction({ task }), variables.get());
}

// The result the run's last task ended with.
inline int64_t lastResult(const RunResult& run)
{
    return run.recorder.ended.empty() ? -1 : run.recorder.ended.back().second;
}

} // namespace OrvexTest
