// The launcher's favorites: ranking every action's usage records against now, with the place, the time
// of day and the weekday of each record, as the favorites screen, the widget and the chooser do. The
// launcher grid: a page of 24 tiles with glances laid out and drawn at scale 2 within one 60 Hz frame,
// and the frame of a grid scrolled between two such pages (reported).

#include "glance/KPGlance.h"
#include "glance/KPGlanceGroup.h"
#include "glance/KPGlanceText.h"
#include "image/GraphicsContext.h"
#include "image/Screen.h"
#include "launcher/KPActionCellBase.h"
#include "launcher/KPActionUsage.h"
#include "launcher/KPActionsView.h"
#include "launcher/KPFavoritesDataSource.h"
#include "launcher/KPFavoritesDataSourceResult.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPActionIcon.h"
#include "runtime/Array.h"
#include "runtime/Format.h"
#include "support/BenchSupport.h"
#include "support/TemporaryFolder.h"
#include "ui/DeviceProfile.h"
#include "ui/Label.h"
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

constexpr double gridScale = 2;
constexpr int tileCount = 24;

RefPtr<KPGlance> tileGlance(int index)
{
    auto glance = make<KPGlance>();
    glance->setAvailableForGlanceSizes(0xF);
    auto group = make<KPGlanceGroup>();
    group->setAvailableForGlanceSizes(0xF);
    auto title = KPGlanceText::textWithText(format("Berlin %d", { index }));
    title->setStyle(KPGlanceText::Title);
    group->addGlanceObject(title);
    auto body = KPGlanceText::textWithText("Rain, 14°");
    body->setStyle(KPGlanceText::Body);
    group->addGlanceObject(body);
    glance->addGlanceObject(group);
    return glance;
}

// Two pages of the store's grid on a phone (24 places a page), every action with a glance; made once.
struct LauncherPage {
    RefPtr<KPActionDataSource> store;
    RefPtr<KPActionsView> grid;

    LauncherPage()
    {
        // A store of its own: the favorites' data root holds 2,000 actions in these slots.
        static const OrvexBench::TemporaryFolder root("launcher-page");
        std::string favoritesRoot = dataRoot().string();
        setenv("ORVEX_HOME", root.path().c_str(), 1);
        DeviceProfile::setCurrent("phone-375");
        store = make<KPActionDataSource>();
        store->load();
        for (int index = 0; index < 2 * tileCount; ++index) {
            auto action = KPAction::actionWithUid(format("tile-%d", { index }), format("Tile %d", { index }), nullptr, index);
            action->setGlance(tileGlance(index));
            store->addAction(action, nullptr);
        }
        grid = make<KPActionsView>(Rect { {}, { 375, 4 + 6 * 84 } });
        grid->setBackgroundColor(Color::create(1, 1, 1, 1));
        grid->setActionDataSource(store.get());
        grid->layoutIfNeeded();
        setenv("ORVEX_HOME", favoritesRoot.c_str(), 1);
    }
};

LauncherPage& launcherPage()
{
    static LauncherPage page;
    return page;
}

void drawLauncherPage(benchmark::State& state)
{
    auto& grid = *launcherPage().grid;
    grid.setContentOffset({ 0, 0 });
    GraphicsContext frame(grid.bounds().size, gridScale);
    for (auto _ : state) {
        grid.reloadData();
        grid.layoutIfNeeded();
        grid.drawHierarchy(frame);
        benchmark::DoNotOptimize(frame.pixels());
    }
}
BENCHMARK(drawLauncherPage)->Unit(benchmark::kMillisecond);

// A finger scrolling from the first page to the second and back, a frame every 1/16 of the page.
void drawScrollingLauncherFrame(benchmark::State& state)
{
    auto& grid = *launcherPage().grid;
    double width = grid.bounds().size.width;
    GraphicsContext frame(grid.bounds().size, gridScale);
    int step = 0;
    for (auto _ : state) {
        step = (step + 1) % 32;
        grid.setContentOffset({ width * (step < 16 ? step : 32 - step) / 16, 0 });
        grid.layoutIfNeeded();
        grid.drawHierarchy(frame);
        benchmark::DoNotOptimize(frame.pixels());
    }
}
BENCHMARK(drawScrollingLauncherFrame)->Unit(benchmark::kMillisecond);

// The first page shows the first 24 actions by name, each on a tile of its own.
bool pageShowsItsActions()
{
    auto& grid = *launcherPage().grid;
    grid.setContentOffset({ 0, 0 });
    grid.reloadData();
    grid.layoutIfNeeded();
    GraphicsContext frame(grid.bounds().size, gridScale);
    grid.drawHierarchy(frame);
    int shown = 0;
    for (int slot = 0; slot < tileCount; ++slot) {
        auto* cell = dynamic_cast<KPActionCellBase*>(grid.cellForItemAtIndexPath({ 0, size_t(slot) }).get());
        // A new action's caption starts with a dot.
        std::string caption = cell ? cell->caption().text().utf8() : std::string();
        std::string name = format("Tile %d", { slot }).utf8();
        shown += caption.size() >= name.size() && caption.compare(caption.size() - name.size(), name.size(), name) == 0;
    }
    return shown == tileCount;
}

} // namespace

int main(int argc, char** argv)
{
    auto result = favorites().getFavorites(true);
    auto weights = result->favoriteWeights();
    bool ordered = result->favorites().size() == actionCount;
    for (size_t index = 1; ordered && index < result->favorites().size(); ++index)
        ordered = weights[result->favorites()[index - 1]->uid()] >= weights[result->favorites()[index]->uid()];
    OrvexBench::expectSame("every action ranked, best first", ordered);
    Screen::setMainScale(gridScale);
    OrvexBench::expectSame("a launcher page shows its 24 actions on their tiles", pageShowsItsActions());
    OrvexBench::RatioTable table;
    table.compareLimit("favorites ranked over 2,000 actions with 50 usage records each", "rankFavorites", 0.005);
    table.compareLimit("a launcher page of 24 tiles with glances laid out and drawn at scale 2", "drawLauncherPage", 1.0 / 60);
    table.report("a frame of the launcher grid while scrolling a page, at scale 2", "drawScrollingLauncherFrame");
    return table.run(argc, argv);
}
