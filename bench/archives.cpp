// Compress Files packs 100 MB of mixed files (text, random bytes, long runs, in folders) into one ZIP
// archive, beside `zip -r -6` of the same folder; Uncompress Files unpacks that archive into its own
// folder and answers the paths, beside `unzip`. Both peers run as the programs a user would start, on
// the one CPU the program keeps to; an unpacking is timed alone on both sides, the removal of what it
// unpacked left out. Targets: within 1.3 times the peer. Before anything is timed, both archives must
// hold the same entries and both unpackings the same files and bytes.

#include "fs/Paths.h"
#include "runtime/Array.h"
#include "support/BenchSupport.h"
#include "support/OneTaskRun.h"
#include "support/TemporaryFolder.h"
#include "tasks/textweb/KPTask_Compress.h"
#include "tasks/textweb/KPTask_Uncompress.h"
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

using namespace Orvex;
using OrvexBench::OneTaskRun;
namespace fs = std::filesystem;

namespace {

constexpr size_t totalBytes = 100 * 1024 * 1024;

OrvexBench::TemporaryFolder& root()
{
    static OrvexBench::TemporaryFolder folder("orvex-bench-archives");
    return folder;
}

// The data root of the runs, set before anything reads it.
void useDataRoot()
{
    static const bool set = [] { return setenv("ORVEX_HOME", (root().path() / "home").c_str(), 1) == 0; }();
    (void)set;
}

// The files lie in the documents folder: a text names a file to read only there, and anywhere else
// becomes a file of its own that holds the text.
fs::path sourceFolder()
{
    useDataRoot();
    return fs::path(Paths::documentsFolder().utf8()) / "Bench source";
}

fs::path workFolder(const char* name)
{
    fs::path path = root().path() / "work" / name;
    fs::remove_all(path);
    fs::create_directories(path.parent_path());
    return path;
}

// The files, made once: a third prose-like text, a third random bytes (as photos and archives are to a
// compressor), a third long runs with some noise, in sizes from 4 KB to 4 MB spread over ten folders.
std::vector<std::string> sourceFiles()
{
    static const std::vector<std::string> files = [] {
        std::vector<std::string> made;
        std::mt19937_64 random(42);
        const std::string words[] = { "the ", "workflow ", "runs ", "every ", "morning ", "and ", "sends ", "a ", "note ", "to ", "Anna\n" };
        size_t written = 0;
        for (int index = 0; written < totalBytes; ++index) {
            size_t size = size_t(4096) << (random() % 11);
            size = std::min(size, totalBytes - written);
            fs::path folder = sourceFolder() / ("folder" + std::to_string(index % 10));
            fs::create_directories(folder);
            std::string bytes;
            bytes.reserve(size);
            switch (index % 3) {
            case 0:
                while (bytes.size() < size)
                    bytes += words[random() % std::size(words)];
                break;
            case 1:
                while (bytes.size() < size)
                    bytes.push_back(char(random()));
                break;
            default:
                while (bytes.size() < size)
                    bytes.append(size_t(random() % 64), char('a' + random() % 4));
                break;
            }
            bytes.resize(size);
            fs::path file = folder / ("file" + std::to_string(index) + ".bin");
            std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
            made.push_back(file.string());
            written += size;
        }
        return made;
    }();
    return files;
}

OneTaskRun& compressRun()
{
    static OneTaskRun prepared = [] {
        auto task = KPTask::newTask<KPTask_Compress>(1);
        task->setBaseFolder(String(sourceFolder().string()));
        task->setShowProgress(false);
        auto list = Array::create();
        for (const auto& file : sourceFiles())
            list->append(Value(String(file)));
        return OneTaskRun(task, "files", Value(list));
    }();
    return prepared;
}

// The archive Compress Files made, moved out of the run's folder.
bool orvexCompress(const fs::path& archive)
{
    Value answer = compressRun().run();
    if (!answer.isString())
        return false;
    fs::rename(answer.string().utf8(), archive);
    return true;
}

bool zipCompress(const fs::path& archive)
{
    return OrvexBench::runProgram({ "zip", "-q", "-r", "-6", archive.string(), "." }, sourceFolder().string());
}

// The entries of an archive with their sizes, as zipinfo lists them.
std::map<std::string, uint64_t> entriesOf(const fs::path& archive)
{
    std::map<std::string, uint64_t> entries;
    std::string listing;
    if (FILE* pipe = popen(("zipinfo -l '" + archive.string() + "' 2>/dev/null").c_str(), "r")) {
        char buffer[4096];
        while (size_t count = fread(buffer, 1, sizeof buffer, pipe))
            listing.append(buffer, count);
        pclose(pipe);
    }
    std::istringstream in(listing);
    for (std::string line; std::getline(in, line);) {
        // "-rw-r--r--  3.0 unx   123456 bx    45678 defN 24-Jan-01 12:00 folder0/file0.bin"
        std::istringstream fields(line);
        std::string mode, version, system;
        uint64_t size = 0;
        if (!(fields >> mode >> version >> system >> size) || mode.size() != 10)
            continue;
        std::string name = line.substr(line.rfind(' ') + 1);
        if (!name.empty() && name.back() != '/')
            entries[name] = size;
    }
    return entries;
}

void compress(benchmark::State& state, bool (*write)(const fs::path&))
{
    sourceFiles();
    fs::path archive = workFolder("timed.zip");
    double started = OrvexBench::cpuSeconds();
    for (auto _ : state) {
        fs::remove(archive);
        if (!write(archive))
            state.SkipWithError("the archive was not made");
    }
    OrvexBench::reportCPUTime(state, started);
}
BENCHMARK_CAPTURE(compress, orvex, orvexCompress)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK_CAPTURE(compress, zip, zipCompress)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The archive both sides unpack: zip's, so that neither reads its own writing. It lies in the documents
// folder, as the files do, for the task to take its path.
const fs::path& archiveToUnpack()
{
    static const fs::path archive = [] {
        sourceFiles();
        fs::path made = sourceFolder().parent_path() / "unpack.zip";
        zipCompress(made);
        return made;
    }();
    return archive;
}

OneTaskRun& uncompressRun()
{
    static OneTaskRun prepared = [] {
        auto task = KPTask::newTask<KPTask_Uncompress>(1);
        task->setShowProgress(false);
        return OneTaskRun(task, "archive", Value(String(archiveToUnpack().string())));
    }();
    return prepared;
}

// The unpacked files' paths; the folder they are in goes after the check or the iteration.
size_t orvexUncompress(std::vector<std::string>* paths)
{
    Value answer = uncompressRun().run();
    auto* list = answer.asArray();
    if (!list)
        return 0;
    for (const Value& path : *list) {
        if (paths)
            paths->push_back(path.string().utf8());
    }
    return list->count();
}

fs::path unzipDestination()
{
    return root().path() / "unzipped";
}

size_t unzipUncompress(std::vector<std::string>* paths)
{
    if (!OrvexBench::runProgram({ "unzip", "-q", "-o", archiveToUnpack().string(), "-d", unzipDestination().string() }))
        return 0;
    size_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(unzipDestination())) {
        if (!entry.is_regular_file())
            continue;
        if (paths)
            paths->push_back(entry.path().string());
        ++count;
    }
    return count;
}

// What both sides unpacked (leaving the runs' own folders), removed between the timed unpackings.
void removeUnpackedFiles()
{
    std::error_code error;
    fs::remove_all(unzipDestination(), error);
    fs::path temp = fs::path(Paths::documentsFolder().utf8()) / "Temp";
    for (const auto& run : fs::directory_iterator(temp, error)) {
        for (const auto& made : fs::directory_iterator(run.path(), error))
            fs::remove_all(made.path(), error);
    }
}

// Each side's timing is the unpacking alone: what it unpacked goes while the clock is stopped.
void uncompress(benchmark::State& state, size_t (*unpack)(std::vector<std::string>*))
{
    archiveToUnpack();
    removeUnpackedFiles();
    double started = OrvexBench::cpuSeconds();
    for (auto _ : state) {
        if (unpack(nullptr) != sourceFiles().size())
            state.SkipWithError("the archive was not unpacked");
        state.PauseTiming();
        removeUnpackedFiles();
        state.ResumeTiming();
    }
    OrvexBench::reportCPUTime(state, started);
}
BENCHMARK_CAPTURE(uncompress, orvex, orvexUncompress)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK_CAPTURE(uncompress, unzip, unzipUncompress)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// A file's size and bytes' digest, keyed by its path below `folder`'s archive root.
std::map<std::string, std::pair<uint64_t, size_t>> contentsBelow(const std::vector<std::string>& paths, const std::string& marker)
{
    std::map<std::string, std::pair<uint64_t, size_t>> contents;
    for (const auto& path : paths) {
        size_t at = path.find(marker);
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        contents[at == std::string::npos ? path : path.substr(at)] = { bytes.size(), std::hash<std::string>()(bytes) };
    }
    return contents;
}

void expectSameWork()
{
    fs::path ours = workFolder("check-ours.zip");
    fs::path theirs = workFolder("check-zip.zip");
    OrvexBench::expectSame("compress", orvexCompress(ours) && zipCompress(theirs));
    auto ourEntries = entriesOf(ours);
    auto theirEntries = entriesOf(theirs);
    std::printf("compress: %zu files; our archive %ju bytes with %zu entries, zip's %ju bytes with %zu\n", sourceFiles().size(),
        uintmax_t(fs::file_size(ours)), ourEntries.size(), uintmax_t(fs::file_size(theirs)), theirEntries.size());
    OrvexBench::expectSame("the archives' entries", ourEntries == theirEntries && ourEntries.size() == sourceFiles().size());
    OrvexBench::expectSame("our archive passes unzip -t", OrvexBench::runProgram({ "unzip", "-tq", ours.string() }));

    std::vector<std::string> ourFiles;
    std::vector<std::string> theirFiles;
    orvexUncompress(&ourFiles);
    unzipUncompress(&theirFiles);
    auto ourContents = contentsBelow(ourFiles, "folder");
    OrvexBench::expectSame("the unpacked files", ourContents.size() == sourceFiles().size() && ourContents == contentsBelow(theirFiles, "folder"));
    removeUnpackedFiles();
}

} // namespace

int main(int argc, char** argv)
{
    expectSameWork();
    OrvexBench::RatioTable table;
    table.comparePeer("Compress Files of 100 MB of mixed files, against zip -r -6", "compress/orvex", "compress/zip", 1.3);
    table.reportPeerCounter("the same compression, CPU time", "compress/orvex", "compress/zip", OrvexBench::cpuTimeCounter);
    table.comparePeer("Uncompress Files of that archive, against unzip", "uncompress/orvex", "uncompress/unzip", 1.3);
    table.reportPeerCounter("the same unpacking, CPU time", "uncompress/orvex", "uncompress/unzip", OrvexBench::cpuTimeCounter);
    return table.run(argc, argv);
}
