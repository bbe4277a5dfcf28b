/*
 * Runs a program's benchmarks through Google Benchmark, then judges the recorded times against
 * peers or limits. Callers first compare outputs with expectSame or expectSameText, which end the
 * process on a difference, then add rows to a RatioTable and call run. There a Recorder gathers
 * seconds and counters by benchmark name, and each row looks its sides up by that name, reduces
 * them to medians and sets the verdict. The counters written by reportCPUTime and measureInTurn
 * reach the table the same way. Exit code 1 stands for a failed row, 2 for differing outputs or
 * unrecognized arguments.
 */
#include "support/BenchSupport.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace OrvexBench {

namespace {

// Since this never returns, code after a check can rely on both sides having agreed.
[[noreturn]] void failCheck(std::string_view what, const std::string& detail)
{
    std::fprintf(stderr, "bench: %.*s: ours and the peer give different output%s%s; no ratio is measured\n",
        static_cast<int>(what.size()), what.data(), detail.empty() ? "" : ": ", detail.c_str());
    std::exit(2);
}

// One template serves both UTF-8 and UTF-16 texts, so lengths and positions count code units, not
// characters. For "abcd" and "abXd" the reported position is 2. Where one text is a prefix of the
// other, std::mismatch stops at the shorter end, and the position equals the shorter length.
template<typename Char>
void compareTexts(std::string_view what, std::basic_string_view<Char> ours, std::basic_string_view<Char> peer)
{
    if (ours == peer)
        return;
    auto [left, right] = std::mismatch(ours.begin(), ours.end(), peer.begin(), peer.end());
    failCheck(what,
        "lengths " + std::to_string(ours.size()) + " and " + std::to_string(peer.size()) + ", first difference at "
            + std::to_string(left - ours.begin()));
}

// Index k in `seconds` and in each counter's list belongs to the same successful repetition, as
// long as every such run reports that counter. The paired ratios depend on this order.
struct Measurement {
    std::vector<double> seconds;
    // The counters of every repetition, by name.
    std::map<std::string, std::vector<double>> counters;
    // Empty unless a repetition failed; one failure is enough to fail the rows that use this
    // benchmark, even if other repetitions succeeded.
    std::string error;
};

// Keeps Google Benchmark's console output and the real time per iteration of every run.
class Recorder final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // With repetitions, Google Benchmark also reports aggregate runs such as the mean and
            // the standard deviation. Counting those as repetitions would distort the medians.
            if (run.run_type != Run::RT_Iteration)
                continue;
            // Built from the function name and arguments alone, without suffixes such as the
            // repetition count, so that rows can name a benchmark as "name/arg".
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty())
                name += "/" + run.run_name.args;
            Measurement& measurement = m_measurements[name];
            if (run.error_occurred)
                measurement.error = run.error_message.empty() ? "failed" : run.error_message;
            else {
                // The adjusted time is per iteration but in the benchmark's own unit. Dividing by
                // the unit's multiplier gives seconds, so rows may mix units: 250 ms / 1000 = 0.25
                // s.
                measurement.seconds.push_back(run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit));
                for (const auto& [counterName, counter] : run.counters)
                    measurement.counters[counterName].push_back(counter.value);
            }
        }
    }

    // The pointer refers into the recorder's map, so it must not outlive the recorder. Null means
    // that no run of that name was reported.
    const Measurement* find(const std::string& name) const
    {
        auto found = m_measurements.find(name);
        return found == m_measurements.end() ? nullptr : &found->second;
    }

private:
    std::map<std::string, Measurement> m_measurements;
};

// The median of the repetitions (a single run without --benchmark_repetitions).
double typical(std::vector<double> seconds)
{
    // The vector is taken by value, so sorting leaves the caller's repetition order, which pairing
    // needs, untouched.
    std::sort(seconds.begin(), seconds.end());
    // Needs at least one figure. {3, 1, 2} gives 2; {4, 1, 2, 3} sorts to 1, 2, 3, 4 and gives (2
    // + 3) / 2 = 2.5.
    size_t middle = seconds.size() / 2;
    return seconds.size() % 2 ? seconds[middle] : (seconds[middle - 1] + seconds[middle]) / 2;
}

// ours / peer as the median of the ratios of each side's k-th repetition to the other's k-th, of two sides
// with as many repetitions. A shared machine's speed drifts by up to 2x within minutes: the medians of
// either side alone may come from different speeds, a pair taken at the same time from one.
double pairedRatio(const std::vector<double>& ours, const std::vector<double>& peer)
{
    // Ours {1, 2, 2} against peer {1, 1, 2} gives the ratios 1, 2 and 1, so the median is 1, while
    // the separate medians 2 and 1 would have given 2. `peer` is indexed by the size of `ours`, so
    // run checks that the sizes match before calling.
    std::vector<double> ratios;
    ratios.reserve(ours.size());
    for (size_t index = 0; index < ours.size(); ++index)
        ratios.push_back(ours[index] / peer[index]);
    return typical(std::move(ratios));
}

// Picks the largest unit in which the figure is at least 1: 0.0025 s fails as seconds and becomes
// "2.5 ms". Nanoseconds take whatever is left, zero included, so the loop always returns.
std::string formatSeconds(double seconds)
{
    static const struct {
        double factor;
        const char* unit;
    } units[] = { { 1, "s" }, { 1e3, "ms" }, { 1e6, "us" }, { 1e9, "ns" } };
    for (const auto& unit : units) {
        if (seconds * unit.factor >= 1 || unit.factor == 1e9) {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%.3g %s", seconds * unit.factor, unit.unit);
            return buffer;
        }
    }
    return {};
}

// Only the text is rounded; the verdict uses the exact ratio. With a target of 1.5, a ratio of
// 1.501 prints as "1.50x" and is still OVER.
std::string formatRatio(double ratio)
{
    if (ratio < 0.01)
        return "<0.01x";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2fx", ratio);
    return buffer;
}

std::string formatTarget(double target)
{
    // Zero marks a row without a target; other values print in short form, 1.5 as "1.5x" and 2 as
    // "2x".
    if (!target)
        return "-";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%gx", target);
    return buffer;
}

std::string programName(const char* argv0)
{
    std::string_view name(argv0);
    // Without a slash find_last_of answers npos, and npos + 1 wraps to 0, which keeps the whole
    // name. "build/bench_texttasks" becomes "texttasks".
    name = name.substr(name.find_last_of('/') + 1);
    if (name.starts_with("bench_"))
        name.remove_prefix(6);
    return std::string(name);
}

// Keeps the program, and the threads it starts from now on, on the CPU it runs on. The CPUs of a shared
// virtual machine are not alike (one in four ran the JSON reads 1.3-1.5x slower), and a program that
// moved between them would compare the two sides of a row on different machines.
void stayOnThisCPU()
{
    // Child processes inherit the affinity too, so programs started by runProgram run on the same
    // CPU. A failure only warns, and the measuring goes on.
    int cpu = sched_getcpu();
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    if (cpu < 0 || sched_setaffinity(0, sizeof set, &set) != 0)
        std::fprintf(stderr, "bench: could not keep to one CPU; the sides may run on different ones\n");
}

bool hasFilter(int argc, char** argv)
{
    // Matches by prefix, because the option carries its value in the same argument, as in
    // "--benchmark_filter=sort".
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]).starts_with("--benchmark_filter"))
            return true;
    }
    return false;
}

} // namespace

double cpuSeconds()
{
    timespec process {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &process);
    rusage children {};
    // Children count only once they have been waited for, as runProgram does before it returns. A
    // child still running would be missing from the difference of two readings.
    getrusage(RUSAGE_CHILDREN, &children);
    auto seconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) * 1e-6; };
    return double(process.tv_sec) + double(process.tv_nsec) * 1e-9 + seconds(children.ru_utime) + seconds(children.ru_stime);
}

void reportCPUTime(benchmark::State& state, double startedSeconds)
{
    // kAvgIterations makes the library divide the total by the iteration count, so the counter is
    // in seconds per iteration, the unit the table expects.
    state.counters[cpuTimeCounter] = benchmark::Counter(cpuSeconds() - startedSeconds, benchmark::Counter::kAvgIterations);
}

void measureInTurn(benchmark::State& state, const std::function<bool()>& ours, const std::function<bool()>& peer)
{
    std::chrono::duration<double> oursTime {}, peerTime {};
    // The time is added even when the side fails; the answer is passed on for the loop to act on.
    auto timed = [](const std::function<bool()>& side, std::chrono::duration<double>& total) {
        auto began = std::chrono::steady_clock::now();
        bool succeeded = side();
        total += std::chrono::steady_clock::now() - began;
        return succeeded;
    };
    // Ours, the peer, the peer again and ours again: neither side goes first more often, however many
    // iterations there are.
    for (auto _ : state) {
        // The && chain stops at the first side that answers false, so the remaining runs of that
        // round are skipped.
        if (!(timed(ours, oursTime) && timed(peer, peerTime) && timed(peer, peerTime) && timed(ours, oursTime))) {
            state.SkipWithError("a side failed or gave another result");
            break;
        }
    }
    // Each iteration runs a side twice, hence the half: 4 s over 10 iterations is 4 / 2 / 10 = 0.2
    // s a run.
    state.counters[oursInTurnCounter] = benchmark::Counter(oursTime.count() / 2, benchmark::Counter::kAvgIterations);
    state.counters[peerInTurnCounter] = benchmark::Counter(peerTime.count() / 2, benchmark::Counter::kAvgIterations);
}

void keepOpenMPToOneThread(char** argv)
{
    auto isOne = [](const char* name) {
        const char* value = std::getenv(name);
        return value && std::string_view(value) == "1";
    };
    // This also ends the restart: the new process inherits both variables as "1" and returns here
    // instead of starting itself again.
    if (isOne("OMP_THREAD_LIMIT") && isOne("OMP_NUM_THREADS"))
        return;
    // Both: the limit caps every team, the count is what a library asks for when it sizes its buffers.
    setenv("OMP_THREAD_LIMIT", "1", 1);
    setenv("OMP_NUM_THREADS", "1", 1);
    // On success execv does not return, and whatever the program did before is lost, so call this
    // first in main. On failure the program carries on with the warning below.
    execv("/proc/self/exe", argv);
    std::fprintf(stderr, "bench: could not start again with one OpenMP thread; a peer's workers share one CPU\n");
}

// The strings must outlive the list and stay unchanged and unmoved, since short strings keep their
// characters inside the object itself.
std::vector<char*> cStrings(const std::vector<std::string>& texts)
{
    std::vector<char*> list;
    list.reserve(texts.size() + 1);
    for (const auto& text : texts)
        list.push_back(const_cast<char*>(text.c_str()));
    list.push_back(nullptr);
    return list;
}

bool runProgram(const std::vector<std::string>& arguments, const std::string& folder)
{
    if (arguments.empty())
        return false;
    std::vector<char*> argv = cStrings(arguments);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (!folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t child = 0;
    // posix_spawnp answers an error number rather than setting errno, so 0 means started.
    bool started = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // The && order keeps waitpid from running when no child was started. A child ended by a signal
    // fails WIFEXITED and counts as a failure, like a nonzero exit code.
    return started && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void expectSame(std::string_view what, bool same)
{
    if (!same)
        failCheck(what, {});
}

void expectSameText(std::string_view what, std::u16string_view ours, std::u16string_view peer)
{
    compareTexts(what, ours, peer);
}

void expectSameText(std::string_view what, std::string_view ours, std::string_view peer)
{
    compareTexts(what, ours, peer);
}

void RatioTable::comparePeer(std::string label, std::string ours, std::string peer, double target)
{
    m_comparisons.push_back({ std::move(label), std::move(ours), std::move(peer), 0, target, {} });
}

void RatioTable::comparePaired(std::string label, std::string ours, std::string peer, double target)
{
    Comparison comparison { std::move(label), std::move(ours), std::move(peer), 0, target };
    comparison.paired = true;
    m_comparisons.push_back(std::move(comparison));
}

void RatioTable::compareLimit(std::string label, std::string ours, double limitSeconds)
{
    // The limit is the divisor and the target is 1, so with a limit of 0.1 s a median of 0.08 s
    // gives 0.80x and passes.
    m_comparisons.push_back({ std::move(label), std::move(ours), {}, limitSeconds, 1, {} });
}

void RatioTable::reportPeer(std::string label, std::string ours, std::string peer)
{
    m_comparisons.push_back({ std::move(label), std::move(ours), std::move(peer), 0, 0, {} });
}

void RatioTable::compareInTurn(std::string label, std::string benchmark, double target)
{
    // Both sides are the same benchmark and differ only in the counter read. The copy must come
    // before `benchmark` is moved from below.
    std::string peer = benchmark;
    m_comparisons.push_back(
        { std::move(label), std::move(benchmark), std::move(peer), 0, target, oursInTurnCounter, peerInTurnCounter, false, true });
}

void RatioTable::report(std::string label, std::string ours)
{
    m_comparisons.push_back({ std::move(label), std::move(ours), {}, 0, 0, {}, {}, true });
}

void RatioTable::reportPeerCounter(std::string label, std::string ours, std::string peer, std::string counter)
{
    m_comparisons.push_back({ std::move(label), std::move(ours), std::move(peer), 0, 0, std::move(counter) });
}

int RatioTable::run(int argc, char** argv)
{
    std::string program = programName(argv[0]);
    // Read before Initialize, which takes the options it recognizes out of the argument list.
    bool filtered = hasFilter(argc, argv);
    stayOnThisCPU();
    // Several repetitions of every benchmark, interleaved, each row judged by medians: load that comes
    // and goes then falls on both sides alike. Options given on the command line come later and
    // take precedence, and a benchmark that sets its own repetitions keeps them.
    std::vector<char*> arguments(argv, argv + argc);
    char interleaving[] = "--benchmark_enable_random_interleaving=true";
    char repetitions[] = "--benchmark_repetitions=5";
    // Inserted right after the program name, so that options from the command line follow them.
    arguments.insert(arguments.begin() + 1, { interleaving, repetitions });
    argc = static_cast<int>(arguments.size());
    argv = arguments.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    benchmark::Shutdown();

    FILE* shared = nullptr;
    // An empty value counts as unset. If the file can't be opened, `shared` stays null and the
    // table is only printed.
    if (const char* path = std::getenv("ORVEX_BENCH_RATIOS"); path && *path)
        shared = std::fopen(path, "a");
    int exitCode = 0;
    std::printf("\n%-44s %11s %16s %8s %7s  %s\n", "benchmark", "ours", "peer or limit", "ratio", "target", "verdict");
    for (const Comparison& comparison : m_comparisons) {
        const Measurement* ours = recorder.find(comparison.ours);
        const Measurement* peer = comparison.peer.empty() ? nullptr : recorder.find(comparison.peer);
        std::string oursText = "-", peerText = "-", ratioText = "-", verdict;
        // An empty peerCounter means both sides use the same counter name; only in-turn rows name
        // two.
        const std::string& peerCounter = comparison.peerCounter.empty() ? comparison.counter : comparison.peerCounter;
        auto counterOf = [&](const Measurement& measurement, const std::string& name) -> const std::vector<double>* {
            auto found = measurement.counters.find(name);
            return found == measurement.counters.end() ? nullptr : &found->second;
        };
        // The order of these branches matters: the later ones dereference `ours`, the peer and the
        // counters that the earlier ones have found present. A missing benchmark is an error only
        // without a filter, since a filter leaves rows out on purpose.
        if (!ours || (!comparison.peer.empty() && !peer)) {
            verdict = "not run";
            if (!filtered)
                exitCode = 1;
        } else if (!comparison.counter.empty() && (!counterOf(*ours, comparison.counter) || (peer && !counterOf(*peer, peerCounter)))) {
            verdict = "no counter " + (counterOf(*ours, comparison.counter) ? peerCounter : comparison.counter);
            exitCode = 1;
        } else if (!ours->error.empty() || (peer && !peer->error.empty())) {
            verdict = "failed: " + (ours->error.empty() ? peer->error : ours->error);
            exitCode = 1;
        } else if (comparison.paired && peer
            && (comparison.counter.empty() ? ours->seconds.size() != peer->seconds.size()
                                           : counterOf(*ours, comparison.counter)->size() != counterOf(*peer, peerCounter)->size())) {
            verdict = "failed: the sides have unequal repetitions";
            exitCode = 1;
        } else if (comparison.alone) {
            oursText = formatSeconds(typical(ours->seconds));
            verdict = "no target";
        } else {
            bool byCounter = !comparison.counter.empty();
            const std::vector<double>& oursFigures = byCounter ? *counterOf(*ours, comparison.counter) : ours->seconds;
            double oursSeconds = typical(oursFigures);
            double peerSeconds = comparison.limitSeconds;
            // Final for a limit row only. With a peer, limitSeconds is 0 and this value is
            // replaced below.
            double ratio = oursSeconds / peerSeconds;
            if (peer) {
                const std::vector<double>& peerFigures = byCounter ? *counterOf(*peer, peerCounter) : peer->seconds;
                peerSeconds = typical(peerFigures);
                ratio = comparison.paired ? pairedRatio(oursFigures, peerFigures) : oursSeconds / peerSeconds;
            }
            oursText = formatSeconds(oursSeconds);
            peerText = (peer ? "" : "limit ") + formatSeconds(peerSeconds);
            ratioText = formatRatio(ratio);
            if (!comparison.target)
                verdict = "no target";
            else if (ratio <= comparison.target)
                verdict = "ok";
            else {
                verdict = "OVER";
                exitCode = 1;
            }
        }
        std::string target = formatTarget(comparison.target);
        std::printf("%-44s %11s %16s %8s %7s  %s\n", comparison.label.c_str(), oursText.c_str(), peerText.c_str(),
            ratioText.c_str(), target.c_str(), verdict.c_str());
        if (shared) {
            std::fprintf(shared, "%s\t%s\t%s\t%s\t%s\t%s\t%s\n", program.c_str(), comparison.label.c_str(),
                oursText.c_str(), peerText.c_str(), ratioText.c_str(), target.c_str(), verdict.c_str());
        }
    }
    if (shared)
        std::fclose(shared);
    std::fflush(stdout);
    return exitCode;
}

} // namespace OrvexBench
