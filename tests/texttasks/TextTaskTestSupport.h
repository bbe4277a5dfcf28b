#pragma once

#include "support/FlowTestSupport.h"
#include "runtime/Array.h"
#include "model/KPAction.h"
#include "runtime/Dictionary.h"
#include <vector>

namespace OrvexTest {

// What one task run left: its output variable "result" and the task's result code.
struct TaskOutcome {
    Orvex::Value value;
    int64_t result { -1 };
    bool written { false };
};

// Runs the task alone with its input in the variable "source" (and any further variables) and its
// output in "result". With `onThread`, the run goes on a thread of its own while this thread serves the main loop, as for
// tasks that wait for the main thread.
inline TaskOutcome runTextTask(const Orvex::RefPtr<KPTask>& task, Orvex::Value input, Orvex::RefPtr<Orvex::Dictionary> more = nullptr, bool onThread = false)
{
    task->setLocalInVariable("source");
    task->setLocalOutVariable("result");
    auto arguments = more ? more : Orvex::Dictionary::create();
    arguments->set(Orvex::Value(Orvex::String("source")), input);
    auto action = FlowTest::makeAction({ task });
    std::unique_ptr<RunResult> run;
    if (onThread)
        run = FlowTest::runOnThread([action, arguments] { return FlowTest::run(action, arguments.get()); });
    else
        run = FlowTest::run(action, arguments.get());
    TaskOutcome outcome;
    outcome.value = run->variable("result");
    outcome.written = bool(outcome.value);
    outcome.result = run->recorder.ended.empty() ? -1 : run->recorder.ended.back().second;
    return outcome;
}

// The text forms of a list's elements; none for anything else.
inline std::vector<Orvex::String> textsOf(const Orvex::Value& value)
{
    std::vector<Orvex::String> out;
    if (auto* list = value.asArray())
        for (const Orvex::Value& element : *list)
            out.push_back(element.description());
    return out;
}

} // namespace OrvexTest
