#pragma once

#include "engine/KPRuntimeActionContext.h"
#include "support/FlowTestSupport.h"
#include <memory>
#include <vector>

namespace OrvexTest {

// Probes that write what they see into one trace: their title, or a text of the test's choosing.
struct FlowTrace {
    std::shared_ptr<std::vector<Orvex::String>> lines = std::make_shared<std::vector<Orvex::String>>();

    Orvex::RefPtr<FlowProbe> mark(const char* title, int32_t result = 0) const
    {
        auto shared = lines;
        return FlowProbe::create(title, [shared, result](KPRuntimeActionContext&, FlowProbe& probe) {
            shared->push_back(probe.displayTitle());
            return result;
        });
    }
    Orvex::RefPtr<FlowProbe> record(const char* title, std::function<Orvex::String(KPRuntimeActionContext&)> what) const
    {
        auto shared = lines;
        return FlowProbe::create(title, [shared, what](KPRuntimeActionContext& context, FlowProbe&) {
            shared->push_back(what(context));
            return 0;
        });
    }
    std::vector<Orvex::String> operator*() const { return *lines; }
};

} // namespace OrvexTest
