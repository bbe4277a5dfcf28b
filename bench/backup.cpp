// A backup of a store of 2,000 actions with 500 images held in their variables and 1,000 saved files,
// beside `zip -r` of the same backup folder; and the restore of that archive (unpacked into a staging
// folder, every record read back, the current state set aside, the staged files swapped in and imported)
// beside `unzip` of the same archive. Both peers run as the programs a user would start; a backup or a
// restore is timed alone on both sides, the removal of what it left behind outside the timing. Target: within
// 1.5 times the peer in wall time on the same thread count: the program keeps to one CPU, so our archive
// is written and read by one thread, as zip and unzip work. The CPU time of both sides (threads and
// child processes) is reported beside it, and so is our backup with the threads it starts where CPUs are
// free, what a person waits for.

#include "archive/ZipReader.h"
#include "crypto/UUID.h"
#include "defaults/UserDefaults.h"
#include "engine/KPFamilyActionContext.h"
#include "engine/KPLocalActionContext.h"
#include "engine/KPSystemActionContext.h"
#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "image/Bitmap.h"
#include "image/Image.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPActionEntry.h"
#include "model/KPActionIcon.h"
#include "runtime/Format.h"
#include "services/KPBackupSupport.h"
#include "services/KPStagedRestore.h"
#include "support/BenchSupport.h"
#include "support/TemporaryFolder.h"
#include "utilities/KPImageValueHolder.h"
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <set>

using namespace Orvex;
namespace fs = std::filesystem;

namespace {

constexpr int backupActionCount = 2000;
constexpr int backupImageCount = 500;
constexpr int savedFileCount = 1000;

OrvexBench::TemporaryFolder s_backupRoot("backup");

RefPtr<Image> photo(int seed)
{
    auto bitmap = Bitmap::create(160, 120);
    for (int y = 0; y < 120; ++y) {
        for (int x = 0; x < 160; ++x)
            bitmap->setPixel(x, y, { uint8_t(x + seed), uint8_t(y * 2), uint8_t((x ^ y) + seed), 255 });
    }
    return Image::create(bitmap);
}

fs::path documents()
{
    return fs::path(Paths::documentsFolder().utf8());
}

// The data root with its store, images and saved files, made once.
void prepareBackupStore()
{
    static const bool prepared = [] {
        setenv("ORVEX_HOME", s_backupRoot.path().c_str(), 1);
        auto store = KPActionDataSource::dataSource();
        KPActionDataSource::userDefaults()->performTransaction([&] {
            for (int index = 0; index < backupActionCount; ++index) {
                auto action = KPAction::actionWithUid(UUID::createString(), format("Action %d", { index }), nullptr, index);
                action->setShortUID(format("b%d", { index }));
                for (int variable = 0; variable < 5; ++variable)
                    action->actionContext()->setValueForVariable(format("a:value%d", { variable }), String("some stored text"));
                if (index % (backupActionCount / backupImageCount) == 0)
                    action->actionContext()->setValueForVariable("a:photo", KPImageValueHolder::holderWithImage(photo(index), 0));
                store->storeActionToUserDefaults(action);
                store->actionEntries()->append(KPActionEntry::entryWithAction(action, nullptr, store.get()));
            }
            store->storeActionIndexToUserDefaults();
        });
        store->loadActionIndex(true);
        std::string text;
        for (int line = 0; line < 100; ++line)
            text += "A line of a saved note, as people keep them: lists, addresses, recipes.\n";
        for (int index = 0; index < savedFileCount; ++index) {
            fs::path file = documents() / "Saved Data" / ("Folder " + std::to_string(index % 20)) / ("note " + std::to_string(index) + ".txt");
            fs::create_directories(file.parent_path());
            std::ofstream(file) << text << index << "\n";
        }
        return true;
    }();
    (void)prepared;
}

fs::path workFolder(const char* name)
{
    fs::path folder = s_backupRoot.path() / "work" / name;
    fs::create_directories(folder.parent_path());
    return folder;
}

// Our backup: the stores written into a fresh folder in the backup layout, the saved files linked in,
// and the archive made of it; the folder then goes on idle time, as the backup's own run leaves it.
bool orvexBackup(const fs::path& archive)
{
    String folder = KPActionDataSource::newTemporaryFolder(true);
    bool complete = KPBackupSupport::exportAllActionsAndData(folder).empty() && KPBackupSupport::exportSavedData(folder).empty()
        && KPBackupSupport::writeArchive(folder, String(archive.string()));
    FileSystem::removeItemInBackground(folder);
    return complete;
}

// The folder the peer zips: the same layout, made once.
const fs::path& peerFolder()
{
    static const fs::path folder = [] {
        fs::path made = workFolder("peer-source");
        fs::create_directories(made);
        KPBackupSupport::exportAllActionsAndData(String(made.string()));
        KPBackupSupport::exportSavedData(String(made.string()));
        return made;
    }();
    return folder;
}

bool zipBackup(const fs::path& archive)
{
    return OrvexBench::runProgram({ "zip", "-q", "-r", archive.string(), "." }, peerFolder().string());
}

// While it lives, the calling thread, and the threads it starts, may run on every CPU of the machine.
class OnEveryCPU final {
public:
    OnEveryCPU()
    {
        sched_getaffinity(0, sizeof m_kept, &m_kept);
        cpu_set_t every;
        CPU_ZERO(&every);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            CPU_SET(cpu, &every);
        sched_setaffinity(0, sizeof every, &every);
    }
    ~OnEveryCPU() { sched_setaffinity(0, sizeof m_kept, &m_kept); }
    OnEveryCPU(const OnEveryCPU&) = delete;
    OnEveryCPU& operator=(const OnEveryCPU&) = delete;

private:
    cpu_set_t m_kept;
};

bool orvexBackupOnEveryCPU(const fs::path& archive)
{
    OnEveryCPU everyCPU;
    return orvexBackup(archive);
}

void writeBackup(benchmark::State& state, bool (*write)(const fs::path&))
{
    prepareBackupStore();
    peerFolder();
    fs::path archive = workFolder("timed.zip");
    double cpu = OrvexBench::cpuSeconds();
    for (auto _ : state) {
        fs::remove(archive);
        if (!write(archive)) {
            state.SkipWithError("the backup failed");
            return;
        }
        // What a backup left to remove goes while the clock is stopped, on both sides.
        state.PauseTiming();
        FileSystem::finishBackgroundRemovals();
        state.ResumeTiming();
    }
    OrvexBench::reportCPUTime(state, cpu);
    fs::remove(archive);
}
BENCHMARK_CAPTURE(writeBackup, orvex, orvexBackup)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(writeBackup, zip, zipBackup)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(writeBackup, orvexOnEveryCPU, orvexBackupOnEveryCPU)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

const fs::path& restoreArchive()
{
    static const fs::path archive = [] {
        fs::path made = workFolder("restore.zip");
        orvexBackup(made);
        return made;
    }();
    return archive;
}

// Our restore without its question: staged, checked, swapped in and imported.
bool orvexRestore()
{
    String error;
    auto staged = KPStagedRestore::stage(String(restoreArchive().string()), {}, &error);
    if (!staged)
        return false;
    String documentsFolder = Paths::documentsFolder();
    return KPBackupSupport::doRestore([&](String* stepError) { return staged->moveIn(documentsFolder, stepError); });
}

fs::path unzipDestination()
{
    return workFolder("unzipped");
}

bool unzipRestore()
{
    return OrvexBench::runProgram({ "unzip", "-q", "-o", restoreArchive().string(), "-d", unzipDestination().string() });
}

// What a restore left to remove: the scratch folders ours removes on idle time, the folder unzip filled.
void removeRestoredScratch()
{
    FileSystem::finishBackgroundRemovals();
    std::error_code error;
    fs::remove_all(unzipDestination(), error);
}

// Each side's timing is the restore alone; what it leaves to remove goes while the clock is stopped, so
// that neither side's removals fall into the other's time.
void restoreBackup(benchmark::State& state, bool (*restore)())
{
    prepareBackupStore();
    restoreArchive();
    removeRestoredScratch();
    double cpu = OrvexBench::cpuSeconds();
    for (auto _ : state) {
        if (!restore()) {
            state.SkipWithError("the restore failed");
            return;
        }
        state.PauseTiming();
        removeRestoredScratch();
        state.ResumeTiming();
    }
    OrvexBench::reportCPUTime(state, cpu);
}
BENCHMARK_CAPTURE(restoreBackup, orvex, orvexRestore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(restoreBackup, unzip, unzipRestore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

std::set<std::string> archivedFiles(const fs::path& archive)
{
    std::set<std::string> names;
    ZipReader reader(String(archive.string()));
    if (!reader.open())
        return names;
    for (const auto& entry : reader.entries()) {
        if (!entry.isFolder)
            names.insert(entry.name.utf8());
    }
    return names;
}

// Both sides archive the same files, and our restore gives back every action.
void expectSameWork()
{
    prepareBackupStore();
    fs::path ours = workFolder("check-ours.zip");
    fs::path theirs = workFolder("check-zip.zip");
    OrvexBench::expectSame("backup", orvexBackup(ours) && zipBackup(theirs));
    auto files = archivedFiles(ours);
    std::printf("backup: %zu files in our archive, %zu in zip's\n", files.size(), archivedFiles(theirs).size());
    OrvexBench::expectSame("archived files", files == archivedFiles(theirs)
            && files.size() > size_t(backupActionCount + backupImageCount + savedFileCount));
    fs::remove(ours);
    fs::remove(theirs);
    OrvexBench::expectSame("restore", orvexRestore() && unzipRestore());
    removeRestoredScratch();
    auto entries = KPActionDataSource::dataSource()->allActionEntries(true);
    OrvexBench::expectSame("restored actions", entries && entries->count() == size_t(backupActionCount));
}

} // namespace

int main(int argc, char** argv)
{
    expectSameWork();
    OrvexBench::RatioTable table;
    table.comparePeer("backup of 2,000 actions, 500 images, 1,000 saved files", "writeBackup/orvex",
        "writeBackup/zip", 1.5);
    table.reportPeerCounter("the same backup, CPU time", "writeBackup/orvex", "writeBackup/zip", OrvexBench::cpuTimeCounter);
    table.reportPeer("the same backup on every CPU, against zip on one", "writeBackup/orvexOnEveryCPU", "writeBackup/zip");
    table.comparePeer("restore of that backup", "restoreBackup/orvex",
        "restoreBackup/unzip", 1.5);
    table.reportPeerCounter("the same restore, CPU time", "restoreBackup/orvex", "restoreBackup/unzip", OrvexBench::cpuTimeCounter);
    return table.run(argc, argv);
}
