// The launcher's favorites: ranking every action's usage records against now, with the place, the time
// of day and the weekday of each record, as the favorites screen, the widget and the chooser do.

#include "launcher/KPActionUsage.h"
#include "launcher/KPFavoritesDataSource.h"
#include "launcher/KPFavoritesDataSourceResult.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPActionIcon.h"
#include "runtime/Array.h"
#include "runtime/Format.h"
#include "support/BenchSupport.h"
#include "support/TemporaryFolder.h"
#include "utilities/KPLocation.h"
#include <benchmark/benchmark.h>
#include <cstdlib>

using namespace Orvex;

namespace {

constexpr int actionCount = 2000;
constexpr int recordsPerAction = 50;

const std::filesystem::path& dataRoot()
{
    static const OrvexBench::TemporaryFolder root("favorites");
    return root.path();
}

// A store of 2,000 actions, each with 50 records over the last ten days, half of them made here; made once.
KPFavoritesDataSource& favorites()
{
    static RefPtr<KPFavoritesDataSource> prepared = [] {
        setenv("ORVEX_HOME", dataRoot().c_str(), 1);
        auto store = make<KPActionDataSource>();
        store->load();
        auto actions = Array::create();
        for (int index = 0; index < actionCount; ++index)
            actions->append(Value(KPAction::actionWithUid(format("action-%d", { index }), format("Action %d", { index }), nullptr, index)));
        store->addActions(*actions, nullptr);
        auto source = make<KPFavoritesDataSource>(store);
        auto here = KPLocation::locationWithLatitude(52.52, 13.405, Value(), 0);
        auto elsewhere = KPLocation::locationWithLatitude(48.137, 11.575, Value(), 0);
        source->setPositionReader([here] { return KPFavoritesDataSource::Position { here, 0 }; });
        Date now = Date::now();
        for (int index = 0; index < actionCount; ++index) {
            std::vector<RefPtr<KPActionUsage>> records;
            for (int record = 0; record < recordsPerAction; ++record) {
                double age = double((index * 7919 + record * 104729) % (239 * 3600));
                records.push_back(make<KPActionUsage>(format("action-%d", { index }), now.addingTimeInterval(-age), record % 2 ? here : elsewhere, 0));
            }
            source->storeActionUsages(records, format("action-%d", { index }));
        }
        source->loadActionUsages();
        return source;
    }();
    return *prepared;
}

void rankFavorites(benchmark::State& state)
{
    auto& source = favorites();
    for (auto _ : state) {
        auto result = source.getFavorites(true);
        if (result->favorites().size() != actionCount)
            state.SkipWithError("favorites missing");
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(rankFavorites)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    auto result = favorites().getFavorites(true);
    auto weights = result->favoriteWeights();
    bool ordered = result->favorites().size() == actionCount;
    for (size_t index = 1; ordered && index < result->favorites().size(); ++index)
        ordered = weights[result->favorites()[index - 1]->uid()] >= weights[result->favorites()[index]->uid()];
    OrvexBench::expectSame("every action ranked, best first", ordered);
    OrvexBench::RatioTable table;
    table.compareLimit("favorites ranked over 2,000 actions with 50 usage records each", "rankFavorites", 0.005);
    return table.run(argc, argv);
}
