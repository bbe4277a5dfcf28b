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

#include "loop/RunLoop.h"
#include "loop/Thread.h"
#include "support/TestSupport.h"
#include <atomic>

namespace OrvexTest {

// A run on a thread of its own, as the performer's run thread, while the test serves the main loop and
// answers what the run shows.
class ThreadedRun {
public:
    explicit ThreadedRun(std::function<std::unique_ptr<RunResult>()> body)
        : m_thread(std::make_unique<Orvex::Thread>("orvex.ActionPerformer", [this, body = std::move(body)] {
            m_result = body();
            m_finished = true;
            Orvex::RunLoop::main().wake();
        }))
    {
    }
    ~ThreadedRun() { finish(); }

    bool finished() const { return m_finished.load(); }
    // Serves the main loop until the run has ended; answers whether it ended in time.
    bool finish()
    {
        if (!m_thread)
            return m_finished.load();
        bool ended = joinRunWithin(*m_thread, [this] { return m_finished.load(); }, std::chrono::seconds(90));
        m_thread.reset();
        return ended;
    }
    RunResult& result() { return *m_result; }

private:
    std::unique_ptr<RunResult> m_result;
    std::atomic<bool> m_finished { false };
    std::unique_ptr<Orvex::Thread> m_thread;
};

} // namespace OrvexTest
