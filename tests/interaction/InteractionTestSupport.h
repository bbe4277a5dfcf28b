#pragma once

#include "model/KPAction.h"
#include "runtime/Dictionary.h"
#include "support/FlowTestSupport.h"

namespace OrvexTest {

// A run of one action on a thread of its own with the given variables ("$current" among them), while the
// test serves the main loop and the scripted presenter answers.
inline std::unique_ptr<RunResult> runWithVariables(const Orvex::RefPtr<KPAction>& action,
    std::initializer_list<std::pair<const char*, Orvex::Value>> variables)
{
    auto arguments = Orvex::Dictionary::create();
    for (const auto& [name, value] : variables)
        arguments->set(Orvex::Value(Orvex::String(name)), value);
    return FlowTest::runOnThread([action, arguments] { return FlowTest::run(action, arguments.get()); });
}

} // namespace OrvexTest
