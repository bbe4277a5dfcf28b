// A folder of 10,000 files must list, sort and search in the file browser in under 100 ms: what a
// person waits for when the folder opens and again on each change of the search text.

#include "services/KPFileTableViewController.h"
#include "services/KPLocalFileViewDataSource.h"
#include "support/BenchSupport.h"
#include "support/TemporaryFolder.h"
#include <benchmark/benchmark.h>
#include <fstream>
#include <string>
#include <sys/time.h>

using namespace Orvex;

namespace {

constexpr int fileCount = 10000;

OrvexBench::TemporaryFolder& folder()
{
    static OrvexBench::TemporaryFolder made("filebrowser");
    return made;
}

void fillFolder()
{
    const char* extensions[] = { "txt", "jpg", "pdf", "csv" };
    for (int index = 0; index < fileCount; ++index) {
        // The extensions take turns by index, 2,500 files of each: report-12 is a txt and
        // report-9999 a csv, which the checks in main count on.
        std::filesystem::path file
            = folder().path() / ("report-" + std::to_string(index) + "." + extensions[index % 4]);
        // The unnamed stream closes at the end of this statement. Were it still open, its late
        // write would replace the modification time set below.
        std::ofstream(file) << index;
        // Only 977 different times are given out, so ten or eleven files share each one (0, 977,
        // 1954 and so on) and the sort by date has ties to deal with.
        struct timeval times[2] = { { 1700000000 + index % 977, 0 }, { 1700000000 + index % 977, 0 } };
        ::utimes(file.c_str(), times);
    }
    for (int index = 0; index < 20; ++index)
        std::filesystem::create_directory(folder().path() / ("folder-" + std::to_string(index)));
}

RefPtr<KPLocalFileViewDataSource> source(bool byDate)
{
    auto made = KPLocalFileViewDataSource::sourceWithRootPath(String(folder().path().string()));
    made->setSortByDate(byDate);
    return made;
}

void listAndSort(benchmark::State& state)
{
    // The benchmark's argument picks the order, 0 for name and 1 for date. The source is made
    // once, outside the timed loop, and lists the folder anew in each iteration.
    auto files = source(state.range(0));
    for (auto _ : state) {
        bool async = false;
        benchmark::DoNotOptimize(files->list({}, async));
    }
}
BENCHMARK(listAndSort)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A browser level opening on the folder, then the person typing a search of two parts.
void openAndSearch(benchmark::State& state)
{
    for (auto _ : state) {
        // Each iteration makes its own controller and source, so opening the level is timed along
        // with the search.
        auto level = make<KPFileTableViewController>();
        level->setDataSource(source(false));
        level->viewWillAppear(false);
        level->viewDidAppear(false);
        level->setSearchText("report-12+txt");
        benchmark::DoNotOptimize(level->files().size());
    }
}
BENCHMARK(openAndSearch)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The folder must be filled before the first listing; the checks and both benchmarks read the
    // same files and change none.
    fillFolder();
    bool async = false;
    std::vector<String> byName = source(false)->list({}, async);
    OrvexBench::expectSame("every entry listed", byName.size() == fileCount + 20);
    OrvexBench::expectSame(
        "folders first", byName.front().endsWith("/folder-0") && byName.back().endsWith("/report-9999.csv"));
    auto level = make<KPFileTableViewController>();
    level->setDataSource(source(false));
    level->viewWillAppear(false);
    level->viewDidAppear(false);
    level->setSearchText("report-12+txt");
    // report-12.txt, report-12NN.txt, report-12NNN.txt with index % 4 == 0.
    size_t expected = 0;
    // Counts the matches without the browser: 12 itself, then 120, 124 and 128, then 25 from 1200
    // to 1299, which makes 29.
    for (int index = 0; index < fileCount; ++index)
        expected += index % 4 == 0 && std::to_string(index).starts_with("12");
    OrvexBench::expectSame("the search's matches", level->files().size() == expected);

    OrvexBench::RatioTable table;
    // The part after the slash is the argument given to the benchmark, so each sort order is held
    // to the limit by itself.
    table.compareLimit("10,000 files listed and sorted by name", "listAndSort/0", 100e-3);
    table.compareLimit("10,000 files listed and sorted by date", "listAndSort/1", 100e-3);
    table.compareLimit("a browser level opened on 10,000 files and searched", "openAndSearch", 100e-3);
    return table.run(argc, argv);
}
