// Listing a share inbox of 1,000 items (links, photos and text files) must take under 100 ms: what a
// person waits for before the question about shared data appears.

#include "runtime/Array.h"
#include "services/KPSharedData.h"
#include "services/KPSharedDataItem.h"
#include "support/BenchSupport.h"
#include "support/TemporaryFolder.h"
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace Orvex;

namespace {

// Fills a temporary share inbox with links, photos and notes, then times one listing of it: a
// synchronize, the items and the display title. The inbox is written and its count and title are
// checked once before the table runs the benchmark.
constexpr int itemCount = 1000;

OrvexBench::TemporaryFolder& dataRoot()
{
    static OrvexBench::TemporaryFolder folder("sharedinbox");
    return folder;
}

void fillInbox()
{
    std::filesystem::path inbox(KPSharedData::sharedDataFolder().utf8());
    std::string photo(20 * 1024, '\xFF');
    for (int index = 0; index < itemCount; ++index) {
        std::string name = "item-" + std::to_string(index);
        // Index 0 is a link, 1 a photo, 2 a note and 3 a link again, which gives 334 links, 333
        // photos and 333 notes.
        switch (index % 3) {
        case 0:
            std::ofstream(inbox / (name + ".url")) << "https://example.com/articles/" << index << "?ref=share\n";
            break;
        case 1:
            std::ofstream(inbox / (name + ".jpg"), std::ios::binary) << photo;
            break;
        default:
            std::ofstream(inbox / (name + ".txt")) << "Shared note number " << index << "\n";
            break;
        }
    }
    // File number 1,001: main expects it to supply the title and not to be counted among the 1,000
    // items.
    std::ofstream(inbox / "description.txt") << "A thousand things";
}

void listInbox(benchmark::State& state)
{
    auto reader = KPSharedData::sharedData();
    for (auto _ : state) {
        reader->synchronize();
        benchmark::DoNotOptimize(reader->sharedItems());
        benchmark::DoNotOptimize(reader->shareDisplayTitle());
    }
}
BENCHMARK(listInbox)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Comes before the first KPSharedData call, so that the inbox is looked for under the
    // temporary folder; the 1 replaces any inherited value.
    setenv("ORVEX_HOME", dataRoot().path().c_str(), 1);
    fillInbox();
    auto reader = KPSharedData::sharedData();
    OrvexBench::expectSame("the items listed", reader->sharedItems()->count() == itemCount);
    OrvexBench::expectSame("the title", reader->shareDisplayTitle() == "\"A thousand things\" link");

    OrvexBench::RatioTable table;
    table.compareLimit("listing a share inbox of 1,000 items", "listInbox", 100e-3);
    return table.run(argc, argv);
}
