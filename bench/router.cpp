// Routing an action link to a queued run must take under 50 µs of router work: reading the link,
// finding the action among the user's, unpacking its arguments and queueing the run. The store holds
// 200 actions; the link is an x-callback call with a packed argument that does not ask first.

#include "engine/KPActionPerformer.h"
#include "engine/KPActionPerformerQueue.h"
#include "engine/KPActionPerformerQueueEntry.h"
#include "model/KPAction.h"
#include "model/KPActionIcon.h"
#include "model/KPActionDataSource.h"
#include "net/URL.h"
#include "runtime/Dictionary.h"
#include "support/BenchSupport.h"
#include "support/TemporaryFolder.h"
#include "utilities/NSURLExtended.h"
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace Orvex;

namespace {

constexpr int actionCount = 200;

OrvexBench::TemporaryFolder& dataRoot()
{
    static OrvexBench::TemporaryFolder folder("router");
    return folder;
}

String routedLink()
{
    static const String link = "orvex://x-callback-url/action-150x?orvex-ask=0&x-source=Bench"
                               "&x-success=bench%3A%2F%2Fdone%3Fid%3D7&x-error=bench%3A%2F%2Ffailed&greeting="
        + NSURLExtended::encodeQueryComponent(NSURLExtended::encodeValue("Grüße aus dem Benchmark"));
    return link;
}

String uidText(int index)
{
    char text[40];
    std::snprintf(text, sizeof text, "0000B0C7-0000-4000-8000-%012d", index);
    return String(text);
}

// Short identifiers end in a letter: the store makes one ending in digits unique by dropping them.
void fillStore()
{
    auto store = KPActionDataSource::dataSource();
    for (int index = 0; index < actionCount; ++index) {
        auto action = KPAction::actionWithUid(uidText(index), String("Action ") + String::number(int64_t(index)), nullptr, 0);
        action->setShortUID(String("action-") + String::number(int64_t(index)) + "x");
        store->addAction(action, nullptr);
    }
}

// The queue's hand-out and the router, as the queue thread and the main loop do them; the queued run is
// taken out again so that the next one is not refused as equal.
RefPtr<KPActionPerformerQueueEntry> routeOnce(KPActionPerformer& performer)
{
    performer.queue().setPerformInProgress(true);
    performer.performActionForURL(URL::create(routedLink()));
    auto queued = performer.queue().takeAllQueuedActions();
    return queued.size() == 1 ? queued.front() : nullptr;
}

void routeActionLink(benchmark::State& state)
{
    auto performer = make<KPActionPerformer>();
    for (auto _ : state)
        benchmark::DoNotOptimize(routeOnce(*performer));
}
BENCHMARK(routeActionLink)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    setenv("ORVEX_HOME", dataRoot().path().c_str(), 1);
    fillStore();
    auto performer = make<KPActionPerformer>();
    auto entry = routeOnce(*performer);
    auto* action = entry ? dynamic_cast<KPAction*>(entry->action().get()) : nullptr;
    OrvexBench::expectSame("the action routed to", action && action->name() == "Action 150");
    OrvexBench::expectSame("the unpacked argument",
        entry && entry->arguments()->get("greeting") == Value("Grüße aus dem Benchmark"));
    OrvexBench::expectSame("the queue released", !performer->queue().performInProgress());

    OrvexBench::RatioTable table;
    table.compareLimit("routing an action link to a queued run", "routeActionLink", 50e-6);
    return table.run(argc, argv);
}
